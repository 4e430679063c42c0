#include "Platform/x11/X11RawButtons.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11Events.h"
#include "Platform/x11/XcbReply.h"

#include <xcb/xinput.h>

namespace platform::x11 {

namespace {

// The extension's major opcode once raw presses are selected on the root; 0 when they cannot be.
uint8_t selectRawPressesOnce(xcb_connection_t* c) {
    static const uint8_t opcode = [c]() -> uint8_t {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
        if (!ext || !ext->present) return 0;
        // Raw events reach a client that asked for version 2.1 or later (the toolkit asks for more).
        auto version = take<xcb_input_xi_query_version_reply_t>(c, xcb_input_xi_query_version_reply,
                                                                xcb_input_xi_query_version(c, 2, 2));
        if (!version || (version->major_version == 2 && version->minor_version < 1)) return 0;
        const xcb_screen_t* screen = defaultScreen(c);
        if (!screen) return 0;
        // The master devices only, so that one press is one event; the toolkit's own selections on the root
        // are made for all devices and stay as they are.
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        xcb_generic_error_t* err =
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, screen->root, 1, &select.head));
        if (err) {
            std::free(err);
            return 0;
        }
        return ext->major_opcode;
    }();
    return opcode;
}

} // namespace

bool watchRawButtonPresses(QObject* context, std::function<void()> pressed) {
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    const uint8_t opcode = selectRawPressesOnce(c);
    if (opcode == 0) return false;
    watchEvents(context, [opcode, pressed = std::move(pressed)](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (ge->extension != opcode || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS) return;
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (raw->detail >= 4 && raw->detail <= 7) return; // wheel steps
        pressed();
    });
    return true;
}

} // namespace platform::x11
