/*
 * Funnels an X11 tray callback and two session bus notices, the watcher service registering and a
 * host joining it, into one signal, trayAppeared, which may thus fire more than once.
 */
#include "Platform/desktop/TrayWatcher.h"

#include "Platform/x11/X11Tray.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace platform {

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

TrayWatcher::TrayWatcher(QObject* parent) : QObject(parent) {
    x11::watchTrayManager(this, [this] { emit trayAppeared(); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the X11 watch above still stands; just the two bus notices are given
    // up.
    if (!bus.isConnected()) return;
    auto* service =
        new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(service, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatcher::trayAppeared);
    // The watcher may be there before the host that shows the icons.
    bus.connect(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SIGNAL(trayAppeared()));
}

} // namespace platform
