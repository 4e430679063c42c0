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

// Tells the root's reports that may have changed the stacking order from those that cannot have: a window
// configured again right above the sibling it lay above at its last report, with no other window reported in
// between, has only been moved or resized. A window dragged across the screen reports dozens of such moves a
// second.
class RestackFilter {
public:
    // A window configured to lie right above `aboveSibling` (none: at the bottom). True unless it stayed in
    // its place in the stack.
    bool configured(quint32 window, quint32 aboveSibling);
    // Any other change of the stack (a window mapped or circulated): the next configure counts again.
    void changed();

private:
    bool known_ = false;
    quint32 window_ = 0;
    quint32 above_ = 0;
};

// Calls `changed` with the window on the main thread whenever a top-level window of the display is mapped or
// restacked, or configured with its place in the stack unknown, for as long as `context` lives; a window
// that moves while it keeps its place is not reported. The reports of windows that `ours` names (windows
// this application keeps in place itself) are left out, and leave the knowledge of the others' places as it
// is. Off X11 it is never called.
void watchRestacking(QObject* context, std::function<bool(quint32 window)> ours,
                     std::function<void(quint32 window)> changed);

} // namespace platform::x11
