#pragma once

#include <xcb/xcb.h>

namespace platform::x11 {

// Qt's own X connection; null when the application does not run on X11 or the connection has broken.
xcb_connection_t* qtConnection();

// The number of the screen the display name selects (":0.1" → 1; 0 when it names none).
int defaultScreenNumber();

// That screen of connection `c` (the last one when the number is past it), or null without any.
const xcb_screen_t* defaultScreen(xcb_connection_t* c);

} // namespace platform::x11
