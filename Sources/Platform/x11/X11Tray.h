#pragma once

#include <QObject>
#include <functional>

namespace platform::x11 {

// Calls `appeared` on the main thread whenever a system tray takes the selection "_NET_SYSTEM_TRAY_S<n>" of
// the default screen (it announces that with a MANAGER message on the root window), for as long as `context`
// lives. Off X11 it is never called.
void watchTrayManager(QObject* context, std::function<void()> appeared);

} // namespace platform::x11
