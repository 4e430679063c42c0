/*
 * Plays the source side of one XDND direct-save drag to the window under a point and reports how
 * far it got. One call runs the whole exchange in order: connect, take the XdndSelection, find the
 * target, send enter and position, wait for the status, drop, then serve selection requests until
 * the target says it finished. No pointer or button is involved; the target sees only messages,
 * properties and selection replies. Waiting for events goes through sonrakiOlay with one shared
 * deadline, and a drag that stops early returns the result filled so far with the reason in hata.
 */
#include "support/XdndKaynak.h"

#include "Platform/x11/XcbReply.h"

#include <QFile>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <poll.h>
#include <xcb/xcb.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using platform::x11::take;

// Closes the connection on each way out of the function. The server then destroys the source
// window and ends its selection ownership, so the early returns need no clean-up of their own.
// xcb_connect hands back an object even when it fails, and that one has to be disconnected too.
struct Baglanti {
    xcb_connection_t* c = nullptr;
    ~Baglanti() {
        if (c) xcb_disconnect(c);
    }
};

// The order is tied to the indexes in Atomlar: v[8] has to stay XdndDirectSave0, so a name added
// or moved here needs the same change there.
const char* const kAtomAdlari[] = {"XdndAware",    "XdndEnter",      "XdndPosition",
                                   "XdndStatus",   "XdndLeave",      "XdndDrop",
                                   "XdndFinished", "XdndSelection",  "XdndDirectSave0",
                                   "text/plain",   "XdndActionCopy", "application/octet-stream"};

struct Atomlar {
    xcb_atom_t aware, enter, position, status, leave, drop, finished, selection, directSave, textPlain,
        actionCopy, bytes;
    explicit Atomlar(xcb_connection_t* c) {
        xcb_atom_t v[std::size(kAtomAdlari)];
        platform::x11::internAtoms(c, kAtomAdlari, v);
        aware = v[0], enter = v[1], position = v[2], status = v[3], leave = v[4], drop = v[5];
        finished = v[6], selection = v[7], directSave = v[8], textPlain = v[9], actionCopy = v[10];
        bytes = v[11];
    }
};

// The local path of a file address as the direct-save protocol writes it (its host empty or this machine's
// name); empty for anything else.
QString yerelYol(const QUrl& adres) {
    if (!adres.isLocalFile()) return {};
    const QString makine = adres.host();
    if (!makine.isEmpty() && makine != QStringLiteral("localhost") && makine != QSysInfo::machineHostName())
        return {};
    return adres.path(QUrl::FullyDecoded);
}

// The next event within the time left; null when the time is up or the connection broke.
std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> sonrakiOlay(xcb_connection_t* c,
                                                                       Clock::time_point son) {
    for (;;) {
        // Queued events are handed out before the connection is checked, so those read before a
        // break still get through.
        if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return {e, &std::free};
        if (xcb_connection_has_error(c)) return {nullptr, &std::free};
        const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - Clock::now());
        if (kalan.count() <= 0) return {nullptr, &std::free};
        // The queue has to be empty before sleeping, since poll sees only the socket. It sleeps
        // 100 ms at most, and its result can be ignored because the loop looks at queue,
        // connection and clock again.
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, int(std::min<long long>(kalan.count(), 100)));
    }
}

// With an empty event mask the server delivers the message to the client that created the window.
// The flush matters because callers go on to wait in sonrakiOlay, which sends nothing itself.
void mesajGonder(xcb_connection_t* c, xcb_window_t hedef, xcb_atom_t tur, std::array<uint32_t, 5> veri) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = hedef;
    m.type = tur;
    std::memcpy(m.data.data32, veri.data(), sizeof(m.data.data32));
    xcb_send_event(c, 0, hedef, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
}

// The XDND version a window takes drags with; none when it takes none.
std::optional<uint32_t> xdndSurumu(xcb_connection_t* c, xcb_window_t w, xcb_atom_t aware) {
    const auto r = take<xcb_get_property_reply_t>(c, xcb_get_property_reply,
                                                  xcb_get_property(c, 0, w, aware, XCB_ATOM_ATOM, 0, 1));
    const quint32* v = platform::x11::values32(r.get(), XCB_ATOM_ATOM, 1);
    if (!v) return std::nullopt;
    return *v;
}

} // namespace

XdndBirakma xdndDogrudanKaydet(const QString& display, QPoint nokta, const QString& ad,
                               const QByteArray& icerik, bool yazamaz, std::chrono::milliseconds sure) {
    XdndBirakma sonuc;
    // One deadline for the whole exchange, not one per step: with 20 s given and 15 s spent until
    // the status, 5 s remain for the drop.
    const Clock::time_point son = Clock::now() + sure;
    Baglanti b;
    int ekranNo = 0;
    b.c = xcb_connect(display.toLocal8Bit().constData(), &ekranNo);
    if (xcb_connection_has_error(b.c)) {
        sonuc.hata = QStringLiteral("no X connection");
        return sonuc;
    }
    xcb_connection_t* c = b.c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < ekranNo && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t kok = it.data->root;

    const Atomlar a(c);

    // The source's own window: never mapped, it only talks.
    const xcb_window_t kaynak = xcb_generate_id(c);
    // Property changes have to be selected before the name is written below, or the event carrying
    // the server time would not come.
    const uint32_t maske = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, kaynak, kok, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &maske);
    const QByteArray adBaytlari = ad.toUtf8();
    // The same property works both ways: it holds the suggested name now, and the target puts the
    // full address in it before asking for the selection.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, kaynak, a.directSave, a.textPlain, 8,
                        uint32_t(adBaytlari.size()), adBaytlari.constData());
    xcb_flush(c);
    // A server time of its own (the property change reports it), for the selection and the messages.
    xcb_timestamp_t zaman = XCB_CURRENT_TIME;
    while (auto e = sonrakiOlay(c, son)) {
        // The top bit marks events made with SendEvent, as client messages from a target are;
        // masking it off lets the type compare equal either way.
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        zaman = reinterpret_cast<xcb_property_notify_event_t*>(e.get())->time;
        break;
    }
    xcb_set_selection_owner(c, kaynak, a.selection, zaman);

    // The window taking drags under the point: from the root down, the first one that says it does.
    xcb_window_t hedef = XCB_WINDOW_NONE;
    uint32_t surum = 0;
    // Each round asks for the child of w under the point and steps into it. A window manager's
    // frame without XdndAware is thus passed through to the client window inside, and the search
    // ends where no child holds the point.
    for (xcb_window_t w = kok; w != XCB_WINDOW_NONE && hedef == XCB_WINDOW_NONE;) {
        const auto r = take<xcb_translate_coordinates_reply_t>(
            c, xcb_translate_coordinates_reply,
            xcb_translate_coordinates(c, kok, w, int16_t(nokta.x()), int16_t(nokta.y())));
        if (!r || r->child == XCB_WINDOW_NONE) break;
        w = r->child;
        if (const auto v = xdndSurumu(c, w, a.aware)) {
            hedef = w;
            // Speaks the lower of both versions: a target at 3 gets 3, one above 5 gets 5.
            surum = std::min<uint32_t>(*v, 5);
        }
    }
    if (hedef == XCB_WINDOW_NONE) {
        sonuc.hata = QStringLiteral("no XDND window under the point");
        return sonuc;
    }
    sonuc.hedefVar = true;

    // Enter with the one type, then move over the point until the target answers.
    mesajGonder(c, hedef, a.enter, {kaynak, surum << 24, a.directSave, yazamaz ? a.bytes : 0, 0});
    // x goes in the high half and y in the low: (300, 200) becomes 0x012C00C8. The mask keeps a
    // negative y from spilling into x.
    const uint32_t konum = (uint32_t(nokta.x()) << 16) | uint32_t(nokta.y() & 0xFFFF);
    mesajGonder(c, hedef, a.position, {kaynak, 0, konum, zaman, a.actionCopy});
    bool durumGeldi = false;
    while (!durumGeldi) {
        auto e = sonrakiOlay(c, son);
        if (!e) break;
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
        if (m->type != a.status) continue;
        durumGeldi = true;
        sonuc.kabul = (m->data.data32[1] & 1) != 0;
    }
    // Covers both refusal and silence; the leave lets the target drop its drag state in either
    // case.
    if (!sonuc.kabul) {
        mesajGonder(c, hedef, a.leave, {kaynak, 0, 0, 0, 0});
        sonuc.hata = durumGeldi ? QStringLiteral("the target refused the drag")
                                : QStringLiteral("the target never answered the drag");
        return sonuc;
    }

    // Drop; write the file when asked for the type, until the target says it finished.
    mesajGonder(c, hedef, a.drop, {kaynak, 0, zaman, 0, 0});
    while (!sonuc.bitti) {
        auto e = sonrakiOlay(c, son);
        if (!e) {
            sonuc.hata = QStringLiteral("the target never finished the drop");
            break;
        }
        const uint8_t tur = e->response_type & 0x7f;
        if (tur == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
            if (m->type != a.finished) continue;
            sonuc.bitti = true;
            sonuc.bitisKabul = (m->data.data32[1] & 1) != 0;
            continue;
        }
        if (tur != XCB_SELECTION_REQUEST) continue;
        const auto* istek = reinterpret_cast<const xcb_selection_request_event_t*>(e.get());
        // Older requestors may name no property; the convention is then to use the target atom as
        // the property.
        const xcb_atom_t ozellik = istek->property == XCB_ATOM_NONE ? istek->target : istek->property;
        QByteArray cevap;
        xcb_atom_t cevapTuru = XCB_ATOM_STRING;
        if (istek->selection == a.selection && istek->target == a.bytes && yazamaz) {
            cevap = icerik;
            cevapTuru = a.bytes;
            sonuc.baytlarVerildi = true;
        } else if (istek->selection == a.selection && istek->target == a.directSave) {
            const auto r = take<xcb_get_property_reply_t>(
                c, xcb_get_property_reply,
                xcb_get_property(c, 0, kaynak, a.directSave, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
            // The request's 1024 counts 32-bit units, so up to 4096 bytes of the address are read.
            if (r && r->format == 8)
                sonuc.istenenAdres =
                    QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                                      xcb_get_property_value_length(r.get()));
            const QString yol = yerelYol(QUrl(sonuc.istenenAdres));
            QFile dosya(yol);
            if (yazamaz) {
                // After "F" the target may send a second request, for the bytes, so the loop keeps
                // serving until XdndFinished.
                cevap = "F";
            } else if (!yol.isEmpty() && dosya.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                       dosya.write(icerik) == icerik.size()) {
                // NewOnly makes an existing file end in "E" rather than be overwritten. Closing
                // comes before the answer so that the contents are on disk when the target reads
                // "S".
                dosya.close();
                sonuc.yazilan = dosya.fileName();
                cevap = "S";
            } else {
                cevap = "E";
            }
        }
        if (!cevap.isEmpty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, istek->requestor, ozellik, cevapTuru, 8,
                                uint32_t(cevap.size()), cevap.constData());
        // Sent after the property is written, because the requestor reads it on this event. A
        // request that got no answer is refused with property None, so the requestor is not left
        // waiting.
        xcb_selection_notify_event_t bildirim{};
        bildirim.response_type = XCB_SELECTION_NOTIFY;
        bildirim.time = istek->time;
        bildirim.requestor = istek->requestor;
        bildirim.selection = istek->selection;
        bildirim.target = istek->target;
        bildirim.property = cevap.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : ozellik;
        xcb_send_event(c, 0, istek->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&bildirim));
        xcb_flush(c);
    }
    xcb_delete_property(c, kaynak, a.directSave);
    xcb_destroy_window(c, kaynak);
    xcb_flush(c);
    return sonuc;
}

} // namespace testsupport
