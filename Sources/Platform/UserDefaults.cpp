/*
 * Hands out one settings object for the whole process, created on the first call and never
 * deleted, so references stay valid.
 */
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QSettings& userDefaults() {
    static QSettings* settings = [] {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return new QSettings(QDir(dir).filePath(QStringLiteral("Tamsel/Tamsel.conf")), QSettings::IniFormat);
    }();
    return *settings;
}

} // namespace platform
