/*
 * Reads the display's power state in three steps, each needing the one before: extension present,
 * display capable, then current level.
 */
#include "Platform/x11/X11Dpms.h"

#include "Platform/x11/X11Display.h"

#include <cstdlib>
#include <xcb/dpms.h>

namespace platform::x11 {

std::optional<bool> dpmsAsleep() {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    // A request of an extension the server lacks would close the whole connection.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_dpms_id);
    if (!ext || !ext->present) return std::nullopt;

    xcb_generic_error_t* err = nullptr;
    xcb_dpms_capable_reply_t* capable = xcb_dpms_capable_reply(c, xcb_dpms_capable(c), &err);
    // The reply is null on error, and free accepts null, so both pointers are released on every
    // path.
    std::free(err);
    const bool ok = capable && capable->capable;
    std::free(capable);
    if (!ok) return std::nullopt;

    err = nullptr;
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), &err);
    std::free(err);
    if (!info) return std::nullopt;
    // With DPMS disabled the level is ignored and the answer is false, not none; standby, suspend
    // and off all count as asleep.
    const bool asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

} // namespace platform::x11
