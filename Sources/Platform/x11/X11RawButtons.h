#pragma once

#include <QObject>
#include <functional>

namespace platform::x11 {

// Calls `pressed` on the main thread for every mouse-button press on the display, in any program's window,
// for as long as `context` lives: the X Input extension's raw button events on the root window. Wheel turns
// are not presses. False when they cannot be had (off X11, no X Input 2.1).
bool watchRawButtonPresses(QObject* context, std::function<void()> pressed);

} // namespace platform::x11
