#pragma once

#include <QString>

namespace platform {

// The user's desktop folder the XDG way: XDG_DESKTOP_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (a Turkish
// desktop names it "$HOME/Masaüstü"), else ~/Desktop.
QString desktopFolder();

// The same, read from a user-dirs.dirs text with the given home folder; empty when the text names none.
QString desktopFolderIn(const QString& userDirs, const QString& home);

// $XDG_CONFIG_HOME, or ~/.config.
QString configHome();

} // namespace platform
