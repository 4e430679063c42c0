/*
 * Waits for a system tray to announce itself on the root window and calls back each time. The root
 * events are selected first, then the two atoms are interned that the event handler compares with.
 */
#include "Platform/x11/X11Tray.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11Events.h"

#include <QByteArray>

namespace platform::x11 {

void watchTrayManager(QObject* context, std::function<void()> appeared) {
    xcb_connection_t* c = qtConnection();
    if (!c || !selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY)) return;
    // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(defaultScreenNumber());
    const xcb_atom_t manager = internAtom(c, "MANAGER");
    const xcb_atom_t selection = internAtom(c, name.constData());
    if (manager == XCB_ATOM_NONE || selection == XCB_ATOM_NONE) return;
    const xcb_window_t root = defaultScreen(c)->root;
    watchEvents(context, [=, appeared = std::move(appeared)](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // Managers of other selections send MANAGER too; the second data word names the selection
        // taken.
        if (m->window == root && m->type == manager && m->format == 32 && m->data.data32[1] == selection)
            appeared();
    });
}

} // namespace platform::x11
