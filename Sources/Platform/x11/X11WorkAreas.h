#pragma once

#include <QRect>
#include <QSize>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace platform::x11 {

// A band a panel or dock reserves along one edge of the X screen (_NET_WM_STRUT_PARTIAL), in device pixels:
// `thickness` from that edge, over `start`…`end` (inclusive) along it.
struct Strut {
    enum class Edge { left, right, top, bottom };
    Edge edge = Edge::bottom;
    int thickness = 0;
    int start = 0;
    int end = 0;
};

// The part of `monitor` (device pixels on an X screen of `root` size) that no band covers: each band that
// overlaps the monitor cuts it back from the band's own edge. This is what the window manager's single
// _NET_WORKAREA cannot say when monitors differ in size: a panel at the bottom of a short monitor does not
// lift the floor of a taller one beside it.
QRect workAreaOf(const QRect& monitor, QSize root, const std::vector<Strut>& struts);

// The bands every client reserves: the window manager's clients (_NET_CLIENT_LIST), or the root's children
// without one; _NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT over the whole edge. Three round trips. None when
// the connection is broken.
std::optional<std::vector<Strut>> readStruts(xcb_connection_t* c, xcb_window_t root);

} // namespace platform::x11
