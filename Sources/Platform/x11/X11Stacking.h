#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace platform::x11 {

// Our overlay windows are never managed by the window manager (override-redirect), so nothing but this
// application keeps them in place: `bottomToTop` (window ids) go right above the topmost ordinary window on
// screen, the one the window manager stacks (a frame, or a client without a window manager), in this order.
// Windows that are themselves unmanaged and already above them (menus, tooltips, other programs' popups) keep
// their place. Nothing is sent when the order already holds. Returns whether anything was restacked.
bool keepAboveOrdinaryWindows(const std::vector<quint32>& bottomToTop);

// Calls `changed` with the window on the main thread whenever a top-level window of the display is mapped,
// moved or restacked, for as long as `context` lives. Off X11 it is never called.
void watchRestacking(QObject* context, std::function<void(quint32 window)> changed);

} // namespace platform::x11
