/*
 * Works out the part of a monitor that panels and docks leave free. readStruts collects the bands
 * that windows reserve along the edges of the X screen, and workAreaOf cuts those that touch one
 * monitor from its rectangle. Bands are measured from the edges of the whole root window, not of a
 * monitor, so workAreaOf needs the root's size as well.
 */
#include "Platform/x11/X11WorkAreas.h"

#include "Platform/x11/XcbReply.h"

#include <algorithm>
#include <cstring>

namespace platform::x11 {

namespace {

// The edges in the order the strut properties list them.
constexpr Strut::Edge kEdges[] = {Strut::Edge::left, Strut::Edge::right, Strut::Edge::top,
                                  Strut::Edge::bottom};

} // namespace

// With two 1920x1080 monitors side by side, a top band of thickness 30 from 1920 to 3839 misses
// the left one (1920 < 1920 fails) and leaves the right one (1920, 30) with size 1920x1050.
QRect workAreaOf(const QRect& monitor, QSize root, const std::vector<Strut>& struts) {
    // Computed from the width because QRect::right() is the last pixel inside, one less than the
    // exclusive end.
    const int mx0 = monitor.left(), mx1 = monitor.left() + monitor.width(); // ends exclusive
    const int my0 = monitor.top(), my1 = monitor.top() + monitor.height();
    int left = mx0, right = mx1, top = my0, bottom = my1;
    // Whether a band of the X screen (ends exclusive) reaches the monitor.
    const auto reaches = [&](int x0, int x1, int y0, int y1) {
        return x0 < mx1 && x1 > mx0 && y0 < my1 && y1 > my0;
    };
    for (const Strut& s : struts) {
        if (s.thickness <= 0 || s.end < s.start) continue;
        // A strut's end is its last pixel, so one is added to match the exclusive ends used here;
        // start equal to end is a band one pixel long.
        const int along0 = s.start, along1 = s.end + 1;
        switch (s.edge) {
        case Strut::Edge::left:
            if (reaches(0, s.thickness, along0, along1)) left = std::max(left, s.thickness);
            break;
        case Strut::Edge::right:
            if (reaches(root.width() - s.thickness, root.width(), along0, along1))
                right = std::min(right, root.width() - s.thickness);
            break;
        case Strut::Edge::top:
            if (reaches(along0, along1, 0, s.thickness)) top = std::max(top, s.thickness);
            break;
        case Strut::Edge::bottom:
            if (reaches(along0, along1, root.height() - s.thickness, root.height()))
                bottom = std::min(bottom, root.height() - s.thickness);
            break;
        }
    }
    if (right <= left || bottom <= top) return monitor; // bands that leave nothing are not believed
    return QRect(left, top, right - left, bottom - top);
}

// Gives nullopt when the connection or the window tree fails, but an empty list when no window
// reserves anything.
std::optional<std::vector<Strut>> readStruts(xcb_connection_t* c, xcb_window_t root) {
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const char* const names[] = {"_NET_CLIENT_LIST", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"};
    xcb_atom_t atoms[3] = {};
    internAtoms(c, names, atoms);
    const xcb_atom_t clientList = atoms[0], partial = atoms[1], whole = atoms[2];

    std::vector<xcb_window_t> windows;
    // The list and the tree are asked for together to save a round trip. The tree's children stand
    // in when there is no usable client list; otherwise its reply is discarded so that it does not
    // stay queued.
    auto listCookie = xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 16);
    auto treeCookie = xcb_query_tree(c, root);
    auto list = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, listCookie);
    quint32 n = 0;
    if (const quint32* v = values32(list.get(), XCB_ATOM_WINDOW, 1, &n)) {
        xcb_discard_reply(c, treeCookie.sequence);
        windows.assign(v, v + n);
    } else {
        auto tree = take<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, treeCookie);
        if (!tree) return std::nullopt;
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        windows.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    }

    struct Asked {
        xcb_get_property_cookie_t partial, whole;
    };
    // Both properties of every window are requested before any reply is read, so the number of
    // windows does not multiply the round trips.
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t w : windows)
        asked.push_back({xcb_get_property(c, 0, w, partial, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(c, 0, w, whole, XCB_ATOM_CARDINAL, 0, 4)});
    std::vector<Strut> out;
    constexpr int kMost = 1 << 20; // a band end past any screen stands for "to the end"
    for (const Asked& a : asked) {
        // Both replies are taken even though at most one is used, so none is left behind.
        auto p = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, a.partial);
        auto w = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, a.whole);
        // A value such as 0xFFFFFFFF would turn negative as an int; capped at 1048576 it stays
        // positive, and workAreaOf can add one to an end without overflow.
        const auto clamp = [](quint32 v) { return int(std::min<quint32>(v, kMost)); };
        // The partial strut wins, so a window that sets both properties is not counted twice. For
        // the top edge (e = 2) the thickness is v[2] and the band runs from v[8] to v[9].
        if (const quint32* v = values32(p.get(), XCB_ATOM_CARDINAL, 12)) {
            // left, right, top, bottom, then each edge's start and end along it.
            for (int e = 0; e < 4; ++e)
                if (v[e] > 0)
                    out.push_back({kEdges[e], clamp(v[e]), clamp(v[4 + 2 * e]), clamp(v[5 + 2 * e])});
        } else if (const quint32* v = values32(w.get(), XCB_ATOM_CARDINAL, 4)) {
            // The plain strut has no start or end, so its band covers the full length of the edge.
            for (int e = 0; e < 4; ++e)
                if (v[e] > 0) out.push_back({kEdges[e], clamp(v[e]), 0, kMost});
        }
    }
    return out;
}

} // namespace platform::x11
