#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Keeps the display from sleeping through inactivity, through the session's screen saver service
// (org.freedesktop.ScreenSaver Inhibit / UnInhibit on the session bus). The service drops an inhibition by
// itself when this process leaves the bus.
struct SleepInhibition {
    bool ok = false;
    quint32 cookie = 0; // the service's identifier, valid when ok
    qint32 code = 0;    // a failure code when not ok (non-zero)
    QString error;      // the failure's description when not ok
};

SleepInhibition inhibitDisplaySleep(const QString& application, const QString& reason);
void releaseDisplaySleep(quint32 cookie);

} // namespace platform
