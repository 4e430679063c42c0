/*
 * Finds out which window holds the keyboard and hands it to another window, over a connection the
 * caller supplies. Reading waits for the server's replies; activation is a message the window
 * manager may or may not act on, while setting the input focus goes straight to the X server. Each
 * of the three entry points gives up first on a null or broken connection.
 */
#include "Platform/x11/X11Focus.h"

#include "Platform/x11/XcbReply.h"

#include <cstring>

namespace platform::x11 {

namespace {

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    auto r = take<xcb_intern_atom_reply_t>(c, xcb_intern_atom_reply,
                                           xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<KeyboardHolder> keyboardHolder(xcb_connection_t* c, xcb_window_t root) {
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    static const char* const kName = "_NET_ACTIVE_WINDOW";
    // Both requests go out before either reply is awaited, so they share one wait. The property
    // read further down cannot join them, because it needs the atom.
    const auto atomCookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(kName)), kName);
    const auto focusCookie = xcb_get_input_focus(c);
    auto atom = take<xcb_intern_atom_reply_t>(c, xcb_intern_atom_reply, atomCookie);
    auto focus = take<xcb_get_input_focus_reply_t>(c, xcb_get_input_focus_reply, focusCookie);
    // The focus must be known; a failed atom or property read just leaves active at
    // XCB_WINDOW_NONE.
    if (!focus) return std::nullopt;
    KeyboardHolder out;
    out.focus = focus->focus;
    if (atom) {
        auto active = take<xcb_get_property_reply_t>(
            c, xcb_get_property_reply, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1));
        if (const quint32* v = values32(active.get(), XCB_ATOM_WINDOW, 1)) out.active = v[0];
    }
    return out;
}

void requestActivation(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_window_t requestor) {
    if (!c || xcb_connection_has_error(c) || window == XCB_WINDOW_NONE) return;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atomNamed(c, "_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2; // source indication: a pager, on the user's behalf
    ev.data.data32[1] = XCB_CURRENT_TIME;
    ev.data.data32[2] = requestor;
    // The window manager holds the substructure redirect on the root, so this mask brings the
    // message to it. The target is named in ev.window.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

bool setInputFocus(xcb_connection_t* c, xcb_window_t window) {
    if (!c || xcb_connection_has_error(c) || window == XCB_WINDOW_NONE) return false;
    auto attrs = take<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes_reply,
                                                         xcb_get_window_attributes(c, window));
    // The server answers a focus request for an unviewable window with a Match error; a vanished
    // window yields no attributes at all.
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    // Checked, so that a window that goes away meanwhile costs an error we read here, not a warning later.
    std::free(xcb_request_check(
        c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
    return true;
}

} // namespace platform::x11
