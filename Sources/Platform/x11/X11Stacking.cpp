/*
 * Puts a given set of windows right over the topmost ordinary window, and reports when other
 * windows may have upset that order. keepAboveOrdinaryWindows compares positions in one reading of
 * the root's children and sends requests only on a mismatch. watchRestacking listens to the root's
 * substructure events and passes configure reports through a RestackFilter, which drops plain
 * moves. The two share no state, and restacking from the callback is left to the caller.
 */
#include "Platform/x11/X11Stacking.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11Events.h"
#include "Platform/x11/XcbReply.h"

#include <algorithm>
#include <memory>

namespace platform::x11 {

bool keepAboveOrdinaryWindows(const std::vector<quint32>& bottomToTop) {
    xcb_connection_t* c = qtConnection();
    const xcb_screen_t* screen = c ? defaultScreen(c) : nullptr;
    if (!screen || bottomToTop.empty()) return false;
    auto tree = take<xcb_query_tree_reply_t>(c, xcb_query_tree_reply, xcb_query_tree(c, screen->root));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get()); // bottom to top
    const int n = xcb_query_tree_children_length(tree.get());

    // All attribute requests go out before the first reply is read, so the whole stack costs about
    // one round trip instead of one per window.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    int topOrdinary = -1;                           // index of the topmost ordinary window on screen
    std::vector<int> where(bottomToTop.size(), -1); // index of each of ours among the children
    for (int i = 0; i < n; ++i) {
        // The reply is taken even for windows of ours, which do not need it, so that none stays
        // queued on the connection. A window destroyed since the tree was read gives none and does
        // not count as ordinary.
        auto a =
            take<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes_reply, cookies[size_t(i)]);
        const auto at = std::find(bottomToTop.begin(), bottomToTop.end(), children[i]);
        if (at != bottomToTop.end()) {
            where[size_t(at - bottomToTop.begin())] = i;
            continue;
        }
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect) topOrdinary = i;
    }

    // Only relative order counts, so a popup lying between two of ours is accepted. With children
    // A, O1, B, O2 (A and B ordinary, O1 and O2 ours), topOrdinary is 2 and where is {1, 3}: 1 < 2
    // means out of order.
    bool inOrder = true;
    int previous = topOrdinary;
    for (int index : where) {
        if (index < 0) continue; // not a child of the root (yet): nothing to stack
        if (index < previous) inOrder = false;
        previous = std::max(previous, index);
    }
    if (inOrder) return false;

    // Each window placed becomes the sibling of the next. In the example above, O1 goes above B
    // and O2 above O1, giving A, B, O1, O2.
    xcb_window_t sibling = topOrdinary >= 0 ? children[topOrdinary] : xcb_window_t(XCB_WINDOW_NONE);
    for (size_t k = 0; k < bottomToTop.size(); ++k) {
        if (where[k] < 0) continue;
        if (sibling == XCB_WINDOW_NONE) {
            const uint32_t mode = XCB_STACK_MODE_BELOW; // nothing ordinary: the bottom of the stack will do
            xcb_configure_window(c, bottomToTop[k], XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        } else {
            const uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, bottomToTop[k], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                 values);
        }
        sibling = bottomToTop[k];
    }
    // Configure requests have no reply to wait for, so without the flush they could sit in the
    // output buffer.
    xcb_flush(c);
    return true;
}

// Only the last report is remembered. Window 7 above 5 gives true and the same again false; after
// window 9 is reported, 7 above 5 gives true once more.
bool RestackFilter::configured(quint32 window, quint32 aboveSibling) {
    if (known_ && window == window_ && aboveSibling == above_) return false;
    known_ = true;
    window_ = window;
    above_ = aboveSibling;
    return true;
}

void RestackFilter::changed() {
    known_ = false;
}

void watchRestacking(QObject* context, std::function<bool(quint32 window)> ours,
                     std::function<void(quint32 window)> changed) {
    if (!selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)) return;
    const xcb_window_t root = defaultScreen(qtConnection())->root;
    // Held by pointer because the lambda's captures are const while the filter must change from
    // event to event.
    auto filter = std::make_shared<RestackFilter>();
    watchEvents(context, [root, filter, ours = std::move(ours),
                          changed = std::move(changed)](const xcb_generic_event_t* event) {
        // The top bit only marks events sent by another client with SendEvent; masking it handles
        // both kinds alike.
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
            // The filter is asked last because asking also updates it: a report about one of our
            // windows must not get that far.
            if (const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                e->event == root && !ours(e->window) && filter->configured(e->window, e->above_sibling))
                changed(e->window);
            break;
        case XCB_MAP_NOTIFY:
            if (const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                e->event == root && !ours(e->window)) {
                filter->changed();
                changed(e->window);
            }
            break;
        case XCB_CIRCULATE_NOTIFY:
            if (const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
                e->event == root && !ours(e->window)) {
                filter->changed();
                changed(e->window);
            }
            break;
        default:
            break;
        }
    });
}

} // namespace platform::x11
