#pragma once

#include "Platform/WindowList.h"

#include <functional>
#include <xcb/xcb.h>

namespace platform::x11 {

// The window list of an X11 display. With an EWMH window manager the managed windows come from
// _NET_CLIENT_LIST_STACKING; without one, the viewable children of the root window stand for them. Frames
// include the decorations that _NET_FRAME_EXTENTS reports.
//
// Every description is gathered in one pipelined batch of requests for all windows, so a whole list costs two
// round trips (the list itself, then the details). Windows that vanish in between, or whose properties have
// the wrong type or length, are left out or read as absent.
class X11WindowList final : public WindowList {
public:
    // The first screen's rectangle in root-window pixels, which anchors global points.
    using PrimaryScreen = std::function<std::optional<QRectF>()>;

    // `connection` is not owned and must outlive this object. Without `primary` the application's first
    // screen is used, and the root window's size when there is no screen.
    X11WindowList(xcb_connection_t* connection, xcb_window_t root, PrimaryScreen primary = {});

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
    std::optional<WindowInfo> collect(Pending& p, const QRectF& primary) const;
    QRectF primaryRect() const;
    bool windowManagerValid(xcb_window_t check);

    xcb_connection_t* c_;
    xcb_window_t root_;
    PrimaryScreen primary_;
    std::shared_ptr<Atoms> atoms_;
    quint64 roundTrips_ = 0;
    bool lastFromWm_ = false;
    xcb_window_t checkedWm_ = XCB_WINDOW_NONE;
    bool checkedWmValid_ = false;
};

} // namespace platform::x11
