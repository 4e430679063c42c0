#pragma once

#include <QtGlobal>
#include <optional>

namespace platform::x11 {

// The mouse buttons held anywhere on the display right now (bit 0 left, 1 middle, 2 right); none off X11.
std::optional<quint32> pointerButtons();

// The root window's _NET_CURRENT_DESKTOP; none off X11 or without a window manager that sets it.
std::optional<quint32> currentDesktop();

} // namespace platform::x11
