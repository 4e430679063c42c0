/*
 * Answers two questions afresh at each call: whether the computer runs on battery, from the small
 * text files of the power-supply folder, and whether the power-saving profile is active, from a
 * daemon on the system bus. A missing folder, bus or daemon gives false.
 */
#include "Platform/system/PowerSource.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

namespace platform {

namespace {

QString readTrimmed(const QString& path) {
    QFile f(path);
    // A file that is absent or unreadable reads the same as an empty one, which is how a supply
    // without a scope is recognised below.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(256)).trimmed();
}

} // namespace

bool onBatteryPower(const QString& root) {
    const QDir dir(root);
    if (!dir.exists()) return false;
    // A battery is only noted here, because a later entry may still be an online supply: a battery
    // listed before a mains adapter with online at 1 must give false.
    bool battery = false;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(name) + QLatin1Char('/');
        const QString type = readTrimmed(base + QStringLiteral("type"));
        if (type == QLatin1String("Battery")) {
            // Peripheral batteries (mice, keyboards) do not power the computer.
            const QString scope = readTrimmed(base + QStringLiteral("scope"));
            if (scope.isEmpty() || scope == QLatin1String("System")) battery = true;
        } else if (readTrimmed(base + QStringLiteral("online")) == QLatin1String("1")) {
            return false; // mains, USB or another external supply powers the computer
        }
    }
    return battery;
}

bool lowPowerMode() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    // Both names of the daemon: the older one and the freedesktop one.
    static const std::pair<const char*, const char*> services[] = {
        {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
        {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    };
    for (const auto& [service, path] : services) {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QLatin1String(service) << QStringLiteral("ActiveProfile");
        // Asking must not start a daemon that is not running.
        call.setAutoStartService(false);
        // Blocks the caller for up to 250 ms per name, so about half a second if neither answers.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 250);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
        // The first name that answers decides; the second is asked only when the first fails.
        return v.toString() == QLatin1String("power-saver");
    }
    return false;
}

} // namespace platform
