#pragma once

#include <optional>

namespace platform::x11 {

// The DPMS power level of Qt's X display: true when not "on" while DPMS is enabled; none when the
// display has no DPMS or the application does not run on X11.
std::optional<bool> dpmsAsleep();

} // namespace platform::x11
