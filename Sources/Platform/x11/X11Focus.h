#pragma once

#include <QtGlobal>
#include <optional>
#include <xcb/xcb.h>

namespace platform::x11 {

// Who holds the keyboard: the X input focus and the window manager's idea of the active window.
struct KeyboardHolder {
    xcb_window_t focus = XCB_WINDOW_NONE;  // none, PointerRoot (1) or a window
    xcb_window_t active = XCB_WINDOW_NONE; // _NET_ACTIVE_WINDOW; none without a window manager that sets it
};

// Asked of connection `c` with root `root` in one round trip; none when the connection cannot answer.
std::optional<KeyboardHolder> keyboardHolder(xcb_connection_t* c, xcb_window_t root);

// The EWMH way to give a window the focus back: a _NET_ACTIVE_WINDOW request sent to the root, with source
// indication 2 (a pager: the user asked for it, so no focus-stealing rule holds it back). `requestor` is our
// window that has the focus now.
void requestActivation(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_window_t requestor);

// Sets the input focus on `window` directly, when it is still viewable; false when it is not (or gone).
bool setInputFocus(xcb_connection_t* c, xcb_window_t window);

} // namespace platform::x11
