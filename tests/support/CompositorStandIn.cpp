#include "support/CompositorStandIn.h"

#include <cstdlib>
#include <string>

namespace testsupport {

bool ownCompositorSelection(xcb_connection_t* c, xcb_window_t root, int screenNumber) {
    if (!c || xcb_connection_has_error(c)) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, 0, owner, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      0, nullptr);
    xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* now =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owns = now && now->owner == owner;
    std::free(now);
    return owns;
}

} // namespace testsupport
