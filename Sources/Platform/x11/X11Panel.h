#pragma once

#include <QtGlobal>

namespace platform::x11 {

// Whether the application runs on X11 (the xcb platform with a live connection).
bool available();

// Marks a window that is about to be mapped as an overlay: no taskbar or pager entry, on every workspace.
// Window managers read these properties when the window is mapped, and drop them when it is withdrawn, so
// this is written before every map. Does nothing off X11 or for window 0.
void prepareOverlayWindow(quint32 window);

// Lets the pointer pass through the window to whatever lies below it (an empty input shape), or gives the
// window its whole area back. Only the input shape changes: the window keeps every event it selected, so the
// keyboard still reaches it. Does nothing off X11 or for window 0.
void setInputPassesThrough(quint32 window, bool through);

} // namespace platform::x11
