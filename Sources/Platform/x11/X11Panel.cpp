/*
 * Writes window properties and input shapes for overlay windows on the toolkit's own X connection.
 * Both setters queue their requests without checking for errors and then flush, and both return
 * early when there is no connection or the window is 0.
 */
#include "Platform/x11/X11Panel.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/XcbReply.h"

#include <cstdlib>
#include <cstring>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform::x11 {

namespace {

struct PanelAtoms {
    xcb_atom_t state = XCB_ATOM_NONE, skipTaskbar = XCB_ATOM_NONE, skipPager = XCB_ATOM_NONE,
               desktop = XCB_ATOM_NONE;
};

const PanelAtoms& atoms(xcb_connection_t* c) {
    static PanelAtoms a;
    static bool done = false;
    if (done) return a;
    // The order here must match the indices read below. The names are looked up on the first call
    // alone; later calls return the stored atoms.
    const char* names[] = {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                           "_NET_WM_DESKTOP"};
    xcb_atom_t atoms[4] = {};
    internAtoms(c, names, atoms);
    a.state = atoms[0];
    a.skipTaskbar = atoms[1];
    a.skipPager = atoms[2];
    a.desktop = atoms[3];
    done = true;
    return a;
}

} // namespace

bool available() {
    return qtConnection() != nullptr;
}

void prepareOverlayWindow(quint32 window) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return;
    const PanelAtoms& a = atoms(c);
    // The toolkit adds its own states (above) to this list when it maps the window.
    const xcb_atom_t states[] = {a.skipTaskbar, a.skipPager};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.state, XCB_ATOM_ATOM, 32, 2, states);
    // All bits set is the EWMH value for a window shown on every desktop.
    const quint32 allDesktops = 0xFFFFFFFFu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(c);
}

void setInputPassesThrough(quint32 window, bool through) {
    xcb_connection_t* c = qtConnection();
    if (!c || window == 0) return;
    // Zero rectangles set an empty region, which takes no pointer input; XCB_NONE below removes
    // the region instead.
    if (through)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                             0, 0, nullptr);
    else // no input shape of its own: the window's bounding shape, whatever size it has now or later
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    xcb_flush(c);
}

} // namespace platform::x11
