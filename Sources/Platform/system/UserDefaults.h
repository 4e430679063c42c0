#pragma once

#include <QSettings>

namespace platform {

// The user defaults: one QSettings in $XDG_CONFIG_HOME/Tamsel/Tamsel.conf (main thread only).
// Keys are the application's own ("karDuzeyi", "dil", ...), stored flat at the top level.
QSettings& userDefaults();

} // namespace platform
