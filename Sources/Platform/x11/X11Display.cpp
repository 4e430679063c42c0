/*
 * Gives the other X11 helpers Qt's connection and the screen chosen by the display name. The
 * connection belongs to Qt, so callers must not close it.
 */
#include "Platform/x11/X11Display.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

namespace platform::x11 {

xcb_connection_t* qtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

int defaultScreenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY; if parsing fails, host stays null and freeing it is
    // harmless.
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
    std::free(host);
    return screen;
}

const xcb_screen_t* defaultScreen(xcb_connection_t* c) {
    const xcb_setup_t* setup = c ? xcb_get_setup(c) : nullptr;
    if (!setup) return nullptr;
    auto it = xcb_setup_roots_iterator(setup);
    // Stopping at rem 1 keeps the iterator on a valid screen: number 3 with two screens takes one
    // step and ends on screen 1.
    for (int i = defaultScreenNumber(); i > 0 && it.rem > 1; --i) // past the last screen: the last one
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

} // namespace platform::x11
