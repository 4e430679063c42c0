#pragma once

#include <QRectF>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// One top-level window of any application, as the window system describes it.
struct WindowInfo {
    quint32 number = 0;             // the window system's window number (X window id of the client window)
    std::optional<qint32> ownerPid; // owning process, when the window says
    int layer = 0;                  // 0 for ordinary application windows; docks, menus, tooltips and other
                                    // windows that live outside the normal stack have a positive layer
    std::optional<double> alpha;    // window opacity 0...1, when the window sets one
    QRectF frame;                   // outer bounds including decorations, global points (y up)
    bool fullscreen = false;        // the window asked to be full-screen
    // A window manager keeps the windows' states and knows full-screen: `fullscreen` is then the whole
    // truth, and a window that merely covers the screen (maximised without a panel) is not full-screen.
    bool fullscreenKnown = false;
    bool onScreen = false; // mapped, viewable and not minimised
};

// The list of windows on the desktop. Desktop elements (the desktop window itself) are never listed.
class WindowList {
public:
    virtual ~WindowList() = default;

    // The windows that are on screen, front to back. None when the list cannot be had at all.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;

    // The current description of one window, asked for that window alone. None when it does not exist (any
    // more) or cannot be described.
    virtual std::optional<WindowInfo> describe(quint32 number) = 0;
};

// The window list of the running session: the X11 one when the application runs on X11, otherwise a list that
// is always empty (no window system to ask, e.g. the offscreen platform).
std::shared_ptr<WindowList> systemWindowList();

} // namespace platform
