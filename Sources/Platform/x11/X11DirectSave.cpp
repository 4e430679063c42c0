/*
 * Tracks which window a drag comes from and exchanges the direct-save property with it. An event
 * watcher stores the source of each matching client message in one process-wide record, which
 * lastXdndSource() reads without asking the server. The property functions take the window as an
 * argument and make their own round trips, so they work without the watcher.
 */
#include "Platform/x11/X11DirectSave.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11Events.h"
#include "Platform/x11/XcbReply.h"

#include <QCoreApplication>
#include <QObject>

namespace platform::x11 {
namespace {

// A file name is short; a longer property is no name.
constexpr uint32_t kMostPropertyBytes = 4096;

struct Followed {
    xcb_atom_t enter = XCB_ATOM_NONE, position = XCB_ATOM_NONE, drop = XCB_ATOM_NONE;
    std::optional<xcb_window_t> source;
};

// One record shared by the watcher and lastXdndSource(); the source stays set after a drag ends.
Followed& followed() {
    static Followed f;
    return f;
}

} // namespace

void followXdndSources() {
    static bool following = false;
    xcb_connection_t* c = qtConnection();
    if (following || !c || !QCoreApplication::instance()) return;
    // Set only once a connection and application exist, so a call made too early can be repeated
    // later.
    following = true;
    static const char* const names[] = {"XdndEnter", "XdndPosition", "XdndDrop"};
    xcb_atom_t atoms[3];
    internAtoms(c, names, atoms);
    Followed& f = followed();
    f.enter = atoms[0];
    f.position = atoms[1];
    f.drop = atoms[2];
    watchEvents(QCoreApplication::instance(), [](const xcb_generic_event_t* event) {
        // The top bit marks events sent by another client, as drag messages are; it is masked off
        // before comparing types.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        Followed& now = followed();
        // Rejecting type none keeps an atom that could not be interned from matching; format 32
        // makes data32 the valid view.
        if (m->format != 32 || m->type == XCB_ATOM_NONE) return;
        if (m->type == now.enter || m->type == now.position || m->type == now.drop)
            now.source = m->data.data32[0];
    });
}

std::optional<xcb_window_t> lastXdndSource() {
    return followed().source;
}

std::optional<QByteArray> directSaveProperty(xcb_window_t source) {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_atom_t property = internAtom(c, "XdndDirectSave0");
    if (property == XCB_ATOM_NONE) return std::nullopt;
    // The length is counted in four-byte units: 4096 / 4 asks for 1024. Anything longer leaves
    // bytes_after above zero and is refused, not cut short.
    const auto r = take<xcb_get_property_reply_t>(
        c, xcb_get_property_reply,
        xcb_get_property(c, 0, source, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMostPropertyBytes / 4));
    if (!r || r->format != 8 || r->bytes_after > 0) return std::nullopt;
    const int length = xcb_get_property_value_length(r.get());
    if (length <= 0) return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), length);
}

bool setDirectSaveProperty(xcb_window_t source, const QByteArray& uri) {
    xcb_connection_t* c = qtConnection();
    if (!c) return false;
    const xcb_atom_t property = internAtom(c, "XdndDirectSave0");
    const xcb_atom_t textPlain = internAtom(c, "text/plain");
    if (property == XCB_ATOM_NONE || textPlain == XCB_ATOM_NONE) return false;
    // Checked, so that a source window gone meanwhile shows here instead of as a stray error later.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, source, property, textPlain, 8,
                                       uint32_t(uri.size()), uri.constData()));
    const bool done = error == nullptr;
    std::free(error);
    return done;
}

} // namespace platform::x11
