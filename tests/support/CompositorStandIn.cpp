/*
 * Claims the compositor selection of one screen and asks the server whether the claim took effect.
 * The owner is a tiny window that is never mapped, and neither it nor the selection is released
 * here, so the caller keeps the claim alive by keeping the connection open.
 */
#include "support/CompositorStandIn.h"

#include "Platform/x11/XcbReply.h"

#include <string>

namespace testsupport {

using platform::x11::take;

bool ownCompositorSelection(xcb_connection_t* c, int screenNumber) {
    if (!c || xcb_connection_has_error(c)) return false;
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last screen at the latest: with a single screen rem is 1 and the iterator does
    // not move.
    for (int i = 0; i < screenNumber && screen.rem > 1; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    const auto atom = take<xcb_intern_atom_reply_t>(
        c, xcb_intern_atom_reply, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()));
    if (!atom) return false;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, 0, owner, screen.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    // Setting an owner brings no reply, so only this query shows whether the window really holds
    // the selection.
    const auto now = take<xcb_get_selection_owner_reply_t>(c, xcb_get_selection_owner_reply,
                                                           xcb_get_selection_owner(c, atom->atom));
    return now && now->owner == owner;
}

} // namespace testsupport
