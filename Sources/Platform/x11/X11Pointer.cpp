/*
 * Asks the X server for the held mouse buttons and the current desktop number, through the
 * toolkit's connection and the default screen's root window. Each call waits for its reply, and a
 * failure on the way gives an empty result.
 */
#include "Platform/x11/X11Pointer.h"

#include "Platform/x11/X11Display.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace platform::x11 {

namespace {

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_screen_t* screen = defaultScreen(c);
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

std::optional<quint32> pointerButtons() {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_window_t root = rootOf(c);
    if (root == XCB_WINDOW_NONE) return std::nullopt;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!r) return std::nullopt;
    const quint32 mask = r->mask;
    std::free(r);
    quint32 buttons = 0;
    // The mask also carries modifier keys, so the buttons are picked out one by one: left and
    // right held together give 1 | 4 = 5.
    if (mask & XCB_BUTTON_MASK_1) buttons |= 1;
    if (mask & XCB_BUTTON_MASK_2) buttons |= 2;
    if (mask & XCB_BUTTON_MASK_3) buttons |= 4;
    return buttons;
}

std::optional<quint32> currentDesktop() {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_window_t root = rootOf(c);
    static const char name[] = "_NET_CURRENT_DESKTOP";
    static xcb_atom_t atom = XCB_ATOM_NONE;
    // The lookup does not create the atom. Until some client has, it comes back as none and is not
    // kept, so the next call asks again.
    if (atom == XCB_ATOM_NONE) {
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
        if (!a) return std::nullopt;
        atom = a->atom;
        std::free(a);
        if (atom == XCB_ATOM_NONE) return std::nullopt;
    }
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (!r) return std::nullopt;
    std::optional<quint32> out;
    // An unset property comes back with format 0 and leaves the result empty.
    if (r->format == 32 && xcb_get_property_value_length(r) >= 4)
        out = *static_cast<const quint32*>(xcb_get_property_value(r));
    std::free(r);
    return out;
}

} // namespace platform::x11
