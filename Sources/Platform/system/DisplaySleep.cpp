/*
 * Polls the display's power state and emits a signal only when it changes.
 */
#include "Platform/system/DisplaySleep.h"

#include "Platform/x11/X11Dpms.h"

#include <QGuiApplication>

namespace platform {

bool displayAsleep() {
    // The state is read through X11, so other platforms count as awake.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    return x11::dpmsAsleep().value_or(false);
}

DisplaySleepMonitor::DisplaySleepMonitor(QObject* parent, int pollMs) : QObject(parent) {
    // Taken silently: a display already asleep emits nothing until it wakes.
    asleep_ = displayAsleep();
    connect(&timer_, &QTimer::timeout, this, [this] {
        const bool now = displayAsleep();
        if (now == asleep_) return;
        asleep_ = now;
        if (now)
            emit screensDidSleep();
        else
            emit screensDidWake();
    });
    timer_.start(pollMs);
}

} // namespace platform
