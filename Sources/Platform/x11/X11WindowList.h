#pragma once

#include "Platform/windows/WindowList.h"

#include <functional>
#include <xcb/xcb.h>

namespace platform::x11 {

// How one screen's device pixels relate to the logical pixels that Qt, and so the rest of the program, works
// in. Qt keeps a scaled screen's top-left corner where the X server has it and divides distances from that
// corner by the screen's ratio.
struct ScreenScale {
    QPointF origin;    // the screen's top-left corner, the same in both
    QSizeF deviceSize; // the screen's size in device pixels
    double ratio = 1;  // device pixels per logical pixel
};

// A rectangle of root-window device pixels in logical pixels, mapped by the screen that holds its centre
// (else the first screen). Unchanged without screens or at a ratio of 1.
QRectF deviceToLogical(const QRectF& device, const std::vector<ScreenScale>& screens);

// The application's screens, the primary first; empty without a GUI application.
std::vector<ScreenScale> applicationScreenScales();

// The window list of an X11 display. With an EWMH window manager the managed windows come from
// _NET_CLIENT_LIST_STACKING; without one, the viewable children of the root window stand for them. Frames
// include the decorations that _NET_FRAME_EXTENTS reports. A window the window manager keeps mapped on
// another workspace (_NET_WM_DESKTOP other than _NET_CURRENT_DESKTOP) is not on screen.
//
// Every description is gathered in one pipelined batch of requests for all windows, so a whole list costs two
// round trips (the list itself, then the details). Windows that vanish in between, or whose properties have
// the wrong type or length, are left out or read as absent.
class X11WindowList final : public WindowList {
public:
    // The first screen's rectangle in the desktop's logical pixels (as Qt gives it), which anchors global
    // points.
    using PrimaryScreen = std::function<std::optional<QRectF>()>;
    // The screens' scales, to turn device pixels into logical ones.
    using ScreenScales = std::function<std::vector<ScreenScale>()>;

    // `connection` is not owned and must outlive this object. Without `primary` the application's first
    // screen is used, and the root window's size when there is no screen. Without `scales` the application's
    // screens give them.
    X11WindowList(xcb_connection_t* connection, xcb_window_t root, PrimaryScreen primary = {},
                  ScreenScales scales = {});

    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    std::optional<WindowInfo> describe(quint32 number) override;

    // Round trips to the X server made so far (batches waited on).
    quint64 roundTrips() const { return roundTrips_; }
    // Whether the last list came from a window manager's stacking list.
    bool lastListFromWindowManager() const { return lastFromWm_; }

private:
    struct Atoms;
    struct Pending;

    void internAtoms();
    Pending request(xcb_window_t w, bool childOfRoot) const;
    std::optional<WindowInfo> collect(Pending& p, const QRectF& primary,
                                      const std::vector<ScreenScale>& scales,
                                      std::optional<quint32> currentDesktop) const;
    QRectF primaryRect() const;
    xcb_get_property_cookie_t askCurrentDesktop() const;
    std::optional<quint32> currentDesktop(xcb_get_property_cookie_t cookie) const;

    xcb_connection_t* c_;
    xcb_window_t root_;
    PrimaryScreen primary_;
    ScreenScales scales_;
    std::shared_ptr<Atoms> atoms_;
    quint64 roundTrips_ = 0;
    bool lastFromWm_ = false;
    // The check window of the window manager last seen, asked again in every list's first batch.
    xcb_window_t checkedWm_ = XCB_WINDOW_NONE;
    // Whether that window manager lists _NET_WM_STATE_FULLSCREEN among what it supports.
    bool wmKeepsFullscreen_ = false;
};

} // namespace platform::x11
