#pragma once

#include <optional>

namespace platform {

// The desktop's "reduce motion" wish: GNOME's org.gnome.desktop.interface enable-animations set to false.
// False where the setting does not exist. The first call asks gsettings (waiting at most a short moment);
// later calls answer at once with the last value read and refresh it in the background, so a change made in
// the desktop's settings is seen within about a second without blocking the main thread.
bool reduceMotion();

// Tests: a fixed answer instead of the desktop's (nullopt = read the desktop again).
void setReduceMotionOverride(std::optional<bool> value);

} // namespace platform
