#pragma once

#include <xcb/xcb.h>

namespace testsupport {

// Tells the programs on an X display that a compositing manager runs there, the way a real one does: by
// owning the selection "_NET_WM_CM_S<screen>", here through a window of connection `c` made for it on that
// screen, for as long as that connection stays open. It composites nothing (Xvfb draws clear pixels black
// anyway); the application only has to believe its panels can be transparent. Returns whether the selection
// is owned.
bool ownCompositorSelection(xcb_connection_t* c, int screenNumber);

} // namespace testsupport
