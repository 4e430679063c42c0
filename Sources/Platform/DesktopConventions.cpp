/*
 * Finds the desktop folder by scanning user-dirs.dirs under the configuration home for its first
 * usable entry, and falls back to ~/Desktop when the file cannot be opened or names none.
 */
#include "Platform/DesktopConventions.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace platform {

QString configHome() {
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative value counts as absent.
    return set.startsWith(QLatin1Char('/')) ? set : QDir::homePath() + QStringLiteral("/.config");
}

QString desktopFolderIn(const QString& userDirs, const QString& home) {
    for (QString line : userDirs.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(QStringLiteral("XDG_DESKTOP_DIR="))) continue;
        QString value = line.mid(int(qstrlen("XDG_DESKTOP_DIR=")));
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        // The file's own rule: a path relative to $HOME, or an absolute one.
        if (value.startsWith(QStringLiteral("$HOME"))) value = home + value.mid(5);
        // A relative value is passed over, and the scan goes on to later lines.
        if (!value.startsWith(QLatin1Char('/'))) continue;
        // With home /home/a, `$HOME/` has become /home/a/ and leaves as /home/a; a lone / stays.
        while (value.size() > 1 && value.endsWith(QLatin1Char('/')))
            value.chop(1);
        // "$HOME/" alone means the desktop is switched off and the home folder serves.
        return value;
    }
    return {};
}

QString desktopFolder() {
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString found = desktopFolderIn(QString::fromUtf8(file.readAll()), QDir::homePath());
        if (!found.isEmpty()) return found;
    }
    return QDir::homePath() + QStringLiteral("/Desktop");
}

} // namespace platform
