#include "support/Bekle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace testsupport {

bool bekle(const std::function<bool()>& kosul, int enCokMs) {
    QDeadlineTimer son(enCokMs);
    while (!kosul()) {
        if (son.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace testsupport

namespace testsupport {

void waitMs(int ms) {
    // Ends on a timer of its own rather than on the elapsed time: timers fire in the order they fall
    // due, so every timer of this thread due within `ms` has fired by then, however slowly a busy
    // machine runs the loop.
    if (!QAbstractEventDispatcher::instance()) {
        QThread::msleep(ulong(std::max(ms, 0)));
        return;
    }
    bool vakit = false;
    QObject baglam;
    QTimer::singleShot(std::max(ms, 0), Qt::PreciseTimer, &baglam, [&vakit] { vakit = true; });
    while (!vakit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace testsupport
