/*
 * Button and workspace queries go to the X11 helpers first; only the buttons have a fallback,
 * packed from Qt's state into the same bits, so left plus right gives 5.
 */
#include "Platform/windows/Pointer.h"

#include "Platform/x11/X11Pointer.h"

#include <QGuiApplication>

namespace platform {

quint32 mouseButtonsHeld() {
    if (auto b = x11::pointerButtons()) return *b;
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    quint32 out = 0;
    if (held.testFlag(Qt::LeftButton)) out |= 1;
    if (held.testFlag(Qt::MiddleButton)) out |= 2;
    if (held.testFlag(Qt::RightButton)) out |= 4;
    return out;
}

std::optional<quint32> activeWorkspace() {
    return x11::currentDesktop();
}

} // namespace platform
