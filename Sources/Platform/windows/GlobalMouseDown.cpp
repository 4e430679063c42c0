/*
 * Relays raw X11 button presses as the pressed signal and keeps whether the watch was installed.
 */
#include "Platform/windows/GlobalMouseDown.h"

#include "Platform/x11/X11RawButtons.h"

namespace platform {

GlobalMouseDownMonitor::GlobalMouseDownMonitor(QObject* parent) : QObject(parent) {
    watching_ = x11::watchRawButtonPresses(this, [this] { emit pressed(); });
}

} // namespace platform
