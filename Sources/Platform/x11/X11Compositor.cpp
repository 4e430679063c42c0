/*
 * Detects a compositing manager by looking up the selection atom for the default screen and then
 * asking who owns it, two round trips to the server on each call.
 */
#include "Platform/x11/X11Compositor.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/XcbReply.h"

#include <QByteArray>

namespace platform::x11 {

std::optional<bool> compositorRunning() {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber());
    // The 1 means only-if-exists, so asking never creates the atom.
    const auto atom = take<xcb_intern_atom_reply_t>(
        c, xcb_intern_atom_reply, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()));
    if (!atom || atom->atom == XCB_ATOM_NONE) return false; // nobody ever asked for it: no owner
    const auto owner = take<xcb_get_selection_owner_reply_t>(c, xcb_get_selection_owner_reply,
                                                             xcb_get_selection_owner(c, atom->atom));
    // A failed owner query counts as no compositor.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace platform::x11
