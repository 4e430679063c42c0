#include "Platform/windows/FocusReturn.h"

#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11Focus.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

namespace {

constexpr quint32 kPointerRoot = 1;

// Whether `window` is one of this application's own windows.
bool ours(quint32 window) {
    if (window == 0) return false;
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && quint32(w->winId()) == window) return true;
    return false;
}

// The focus a window of ours holds now, or 0 when the focus is elsewhere.
quint32 ourFocus(const x11::KeyboardHolder& now) {
    return ours(now.focus) ? now.focus : 0;
}

// A window of somebody else's that can hold the focus: not none, not the root, not PointerRoot, not ours.
bool usable(quint32 window, const xcb_screen_t* screen) {
    return window != 0 && window != kPointerRoot && window != screen->root && !ours(window);
}

} // namespace

void FocusReturn::remember() {
    xcb_connection_t* c = x11::qtConnection();
    const xcb_screen_t* screen = x11::defaultScreen(c);
    if (!screen) return;
    const std::optional<x11::KeyboardHolder> now = x11::keyboardHolder(c, screen->root);
    if (!now || ourFocus(*now)) return;
    focus_ = usable(now->focus, screen) ? now->focus : 0;
    active_ = usable(now->active, screen) ? now->active : 0;
}

void FocusReturn::giveBack() {
    xcb_connection_t* c = x11::qtConnection();
    const xcb_screen_t* screen = x11::defaultScreen(c);
    if (!screen || (!focus_ && !active_)) return;
    const std::optional<x11::KeyboardHolder> now = x11::keyboardHolder(c, screen->root);
    if (!now) return;
    const quint32 mine = ourFocus(*now);
    if (!mine) {
        // The user has moved on (a click elsewhere, another window raised): nothing to give back.
        focus_ = active_ = 0;
        return;
    }
    x11::requestActivation(c, screen->root, active_ ? active_ : focus_, mine);
}

void FocusReturn::finish() {
    const quint32 target = focus_ ? focus_ : active_;
    focus_ = active_ = 0;
    xcb_connection_t* c = x11::qtConnection();
    const xcb_screen_t* screen = x11::defaultScreen(c);
    if (!screen || !target) return;
    const std::optional<x11::KeyboardHolder> now = x11::keyboardHolder(c, screen->root);
    if (now && ourFocus(*now)) x11::setInputFocus(c, target);
}

} // namespace platform
