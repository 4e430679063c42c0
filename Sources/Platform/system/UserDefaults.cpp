/*
 * Opens the INI file on the first call and returns that same object afterwards; it is never
 * deleted.
 */
#include "Platform/system/UserDefaults.h"

#include "Platform/system/DataFolder.h"

#include <QDir>

namespace platform {

QSettings& userDefaults() {
    static QSettings* settings = [] {
        return new QSettings(QDir(configFolder()).filePath(QStringLiteral("Tamsel.conf")),
                             QSettings::IniFormat);
    }();
    return *settings;
}

} // namespace platform
