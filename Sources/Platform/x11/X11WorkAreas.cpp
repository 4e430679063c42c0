#include "Platform/x11/X11WorkAreas.h"

#include "Platform/x11/XcbReply.h"

#include <algorithm>
#include <cstring>

namespace platform::x11 {

namespace {

// The edges in the order the strut properties list them.
constexpr Strut::Edge kEdges[] = {Strut::Edge::left, Strut::Edge::right, Strut::Edge::top,
                                  Strut::Edge::bottom};

// The CARDINAL values of a property reply, at least `count` of them; null otherwise.
const quint32* cardinals(const xcb_get_property_reply_t* r, int count) {
    if (!r || r->type != XCB_ATOM_CARDINAL || r->format != 32) return nullptr;
    if (xcb_get_property_value_length(r) < count * 4) return nullptr;
    return static_cast<const quint32*>(xcb_get_property_value(r));
}

} // namespace

QRect workAreaOf(const QRect& monitor, QSize root, const std::vector<Strut>& struts) {
    int left = monitor.left(), top = monitor.top();
    int right = monitor.left() + monitor.width(), bottom = monitor.top() + monitor.height(); // exclusive
    for (const Strut& s : struts) {
        if (s.thickness <= 0 || s.end < s.start) continue;
        // The band as a rectangle of the X screen (ends exclusive).
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        switch (s.edge) {
        case Strut::Edge::left:
            x0 = 0, x1 = s.thickness, y0 = s.start, y1 = s.end + 1;
            break;
        case Strut::Edge::right:
            x0 = root.width() - s.thickness, x1 = root.width(), y0 = s.start, y1 = s.end + 1;
            break;
        case Strut::Edge::top:
            y0 = 0, y1 = s.thickness, x0 = s.start, x1 = s.end + 1;
            break;
        case Strut::Edge::bottom:
            y0 = root.height() - s.thickness, y1 = root.height(), x0 = s.start, x1 = s.end + 1;
            break;
        }
        const bool overlaps = x0 < monitor.left() + monitor.width() && x1 > monitor.left() &&
                              y0 < monitor.top() + monitor.height() && y1 > monitor.top();
        if (!overlaps) continue;
        switch (s.edge) {
        case Strut::Edge::left:
            left = std::max(left, x1);
            break;
        case Strut::Edge::right:
            right = std::min(right, x0);
            break;
        case Strut::Edge::top:
            top = std::max(top, y1);
            break;
        case Strut::Edge::bottom:
            bottom = std::min(bottom, y0);
            break;
        }
    }
    if (right <= left || bottom <= top) return monitor; // bands that leave nothing are not believed
    return QRect(left, top, right - left, bottom - top);
}

std::optional<std::vector<Strut>> readStruts(xcb_connection_t* c, xcb_window_t root) {
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const char* const names[] = {"_NET_CLIENT_LIST", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[3] = {};
    for (int i = 0; i < 3; ++i)
        if (auto r = take<xcb_intern_atom_reply_t>(c, xcb_intern_atom_reply, cookies[i])) atoms[i] = r->atom;
    const xcb_atom_t clientList = atoms[0], partial = atoms[1], whole = atoms[2];

    std::vector<xcb_window_t> windows;
    auto listCookie = xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 16);
    auto treeCookie = xcb_query_tree(c, root);
    auto list = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, listCookie);
    if (list && list->type == XCB_ATOM_WINDOW && list->format == 32 &&
        xcb_get_property_value_length(list.get()) > 0) {
        xcb_discard_reply(c, treeCookie.sequence);
        const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        windows.assign(v, v + xcb_get_property_value_length(list.get()) / 4);
    } else {
        auto tree = take<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, treeCookie);
        if (!tree) return std::nullopt;
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        windows.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    }

    struct Asked {
        xcb_get_property_cookie_t partial, whole;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t w : windows)
        asked.push_back({xcb_get_property(c, 0, w, partial, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(c, 0, w, whole, XCB_ATOM_CARDINAL, 0, 4)});
    std::vector<Strut> out;
    constexpr int kMost = 1 << 20; // a band end past any screen stands for "to the end"
    for (const Asked& a : asked) {
        auto p = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, a.partial);
        auto w = take<xcb_get_property_reply_t>(c, xcb_get_property_reply, a.whole);
        const auto clamp = [](quint32 v) { return int(std::min<quint32>(v, kMost)); };
        if (const quint32* v = cardinals(p.get(), 12)) {
            // left, right, top, bottom, then each edge's start and end along it.
            for (int e = 0; e < 4; ++e)
                if (v[e] > 0)
                    out.push_back({kEdges[e], clamp(v[e]), clamp(v[4 + 2 * e]), clamp(v[5 + 2 * e])});
        } else if (const quint32* v = cardinals(w.get(), 4)) {
            for (int e = 0; e < 4; ++e)
                if (v[e] > 0) out.push_back({kEdges[e], clamp(v[e]), 0, kMost});
        }
    }
    return out;
}

} // namespace platform::x11
