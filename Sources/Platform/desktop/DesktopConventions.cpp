#include "Platform/desktop/DesktopConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace platform {

QString configHome() {
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    return set.startsWith(QLatin1Char('/')) ? set : QDir::homePath() + QStringLiteral("/.config");
}

QString userDirIn(const QString& userDirs, QStringView name, const QString& home) {
    const QString key = name.toString() + QLatin1Char('=');
    for (QString line : userDirs.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(key)) continue;
        QString value = line.mid(key.size());
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        // The file's own rule: a path relative to $HOME, or an absolute one.
        if (value.startsWith(QStringLiteral("$HOME"))) value = home + value.mid(5);
        if (!value.startsWith(QLatin1Char('/'))) continue;
        while (value.size() > 1 && value.endsWith(QLatin1Char('/')))
            value.chop(1);
        // "$HOME/" alone means the folder is switched off and the home folder serves.
        return value;
    }
    return {};
}

QString desktopFolderIn(const QString& userDirs, const QString& home) {
    return userDirIn(userDirs, u"XDG_DESKTOP_DIR", home);
}

namespace {

// The folder named `name` in the user's user-dirs.dirs; empty when the file names none.
QString userDir(QStringView name) {
    QFile file(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return userDirIn(QString::fromUtf8(file.readAll()), name, QDir::homePath());
}

} // namespace

QString desktopFolder() {
    const QString found = userDir(u"XDG_DESKTOP_DIR");
    return found.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : found;
}

QString picturesFolder() {
    const QString found = userDir(u"XDG_PICTURES_DIR");
    return !found.isEmpty() && QFileInfo(found).isDir() ? found : QDir::homePath();
}

} // namespace platform
