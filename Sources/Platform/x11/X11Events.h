#pragma once

#include <QObject>
#include <functional>
#include <xcb/xcb.h>

namespace platform::x11 {

// The atom of `name` on connection `c`, made when missing; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// Adds `mask` to the events this application selects on the default screen's root window, keeping those the
// toolkit selected there. False off X11.
bool selectRootEvents(uint32_t mask);

// Calls `handler` on the main thread with every X event Qt's connection receives, before the toolkit handles
// it, for as long as `context` lives. The handler only looks: the toolkit still gets every event but the
// root's reports of its children's configures, which it would take for screen changes.
void watchEvents(QObject* context, std::function<void(const xcb_generic_event_t*)> handler);

} // namespace platform::x11
