#include "Platform/x11/X11Events.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {

class EventTap : public QAbstractNativeEventFilter {
public:
    struct Watch {
        QPointer<QObject> context;
        std::function<void(const xcb_generic_event_t*)> handler;
    };

    static EventTap& shared() {
        static EventTap* tap = [] {
            auto* t = new EventTap;
            QCoreApplication::instance()->installNativeEventFilter(t);
            return t;
        }();
        return *tap;
    }

    void add(QObject* context, std::function<void(const xcb_generic_event_t*)> handler) {
        watches_.push_back({context, std::move(handler)});
        if (xcb_connection_t* c = qtConnection())
            if (const xcb_screen_t* screen = defaultScreen(c)) root_ = screen->root;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // A handler may add watches or end its context: walk a copy, drop the ended ones afterwards.
        const std::vector<Watch> now = watches_;
        for (const Watch& w : now)
            if (w.context) w.handler(event);
        std::erase_if(watches_, [](const Watch& w) { return w.context.isNull(); });
        return isChildConfigureOnRoot(event);
    }

private:
    // The root reports every move of every top-level window once it is watched for them. The toolkit takes
    // any configure reported on the root for a change of the screens and reads them all again (monitors,
    // their names and EDID, each a round trip): for every frame of a moving panel. Only the root's own
    // configure says anything about the screens, so the others end here, after the watchers saw them.
    bool isChildConfigureOnRoot(const xcb_generic_event_t* event) const {
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY || root_ == XCB_WINDOW_NONE) return false;
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        return e->event == root_ && e->window != root_;
    }

    std::vector<Watch> watches_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

} // namespace

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto r = take<xcb_intern_atom_reply_t>(c, xcb_intern_atom_reply,
                                           xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool selectRootEvents(uint32_t mask) {
    xcb_connection_t* c = qtConnection();
    const xcb_screen_t* screen = c ? defaultScreen(c) : nullptr;
    if (!screen) return false;
    auto attributes = take<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes_reply,
                                                              xcb_get_window_attributes(c, screen->root));
    const uint32_t now = attributes ? attributes->your_event_mask : 0;
    if ((now & mask) == mask) return true;
    const uint32_t value = now | mask;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &value);
    xcb_flush(c);
    return true;
}

void watchEvents(QObject* context, std::function<void(const xcb_generic_event_t*)> handler) {
    if (!qtConnection() || !context) return;
    EventTap::shared().add(context, std::move(handler));
}

} // namespace platform::x11
