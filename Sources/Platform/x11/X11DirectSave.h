#pragma once

#include <QByteArray>
#include <optional>
#include <xcb/xcb.h>

namespace platform::x11 {

// The X side of the XDND direct-save protocol on the drop target: which window a drag over this
// application comes from, and the "XdndDirectSave0" property of that window, through which the source
// suggests a file name and the target names the file to write.

// Starts noting the source window of every XDND drag that reaches this application's windows (each
// XdndEnter, XdndPosition and XdndDrop names it). Off X11 nothing happens; a second call changes nothing.
void followXdndSources();

// The source window of the drag seen last; none before any.
std::optional<xcb_window_t> lastXdndSource();

// The source's "XdndDirectSave0" property (a file name, as text); none when the window has none.
std::optional<QByteArray> directSaveProperty(xcb_window_t source);

// Replaces the source's "XdndDirectSave0" property with `uri`, typed "text/plain", and sends it off.
bool setDirectSaveProperty(xcb_window_t source, const QByteArray& uri);

} // namespace platform::x11
