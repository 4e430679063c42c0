#pragma once

#include <QString>
#include <QStringView>

namespace platform {

// The user's desktop folder the XDG way: XDG_DESKTOP_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (a Turkish
// desktop names it "$HOME/Masaüstü"), else ~/Desktop.
QString desktopFolder();

// The same, read from a user-dirs.dirs text with the given home folder; empty when the text names none.
QString desktopFolderIn(const QString& userDirs, const QString& home);

// One folder of user-dirs.dirs by its name ("XDG_PICTURES_DIR"), read from the file's text with the given
// home folder; empty when the text names none.
QString userDirIn(const QString& userDirs, QStringView name, const QString& home);

// The user's pictures folder, XDG_PICTURES_DIR in user-dirs.dirs, when it exists; else the home folder.
QString picturesFolder();

// $XDG_CONFIG_HOME, or ~/.config.
QString configHome();

} // namespace platform
