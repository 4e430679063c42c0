/*
 * Asks the session's screen saver service to hold off and returns the cookie that a later release
 * must present. Both requests block the caller through one helper that tries the two object paths.
 * A failed inhibition is described in its result, while a failed release is silent.
 */
#include "Platform/system/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

// The service answers at one of two paths depending on the desktop.
QDBusMessage callScreenSaver(const QString& method, const QVariantList& args) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage last;
    for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, path, kInterface, method);
        m.setArguments(args);
        // A service that never answers costs 2 seconds at each path, about 4 in all.
        last = bus.call(m, QDBus::Block, 2000);
        if (last.type() == QDBusMessage::ReplyMessage) return last;
        // A missing service is the same at every path.
        if (last.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) return last;
    }
    return last;
}

} // namespace

SleepInhibition inhibitDisplaySleep(const QString& application, const QString& reason) {
    SleepInhibition out;
    if (!QDBusConnection::sessionBus().isConnected()) {
        out.code = -1;
        out.error = QStringLiteral("no session bus");
        return out;
    }
    const QDBusMessage reply = callScreenSaver(QStringLiteral("Inhibit"), {application, reason});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        bool ok = false;
        const uint cookie = reply.arguments().first().toUInt(&ok);
        // Success rests on the conversion, not the value, so a cookie of 0 is accepted.
        if (ok) {
            out.ok = true;
            out.cookie = cookie;
            return out;
        }
    }
    // -2 is a D-Bus error; -3 covers the rest, such as a reply without a usable number, and its
    // error text may be empty. -1 above means no bus.
    out.code = reply.type() == QDBusMessage::ErrorMessage ? -2 : -3;
    out.error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return out;
}

void releaseDisplaySleep(quint32 cookie) {
    if (!QDBusConnection::sessionBus().isConnected()) return;
    // The cookie stays an unsigned 32-bit value, because D-Bus matches arguments by exact type.
    callScreenSaver(QStringLiteral("UnInhibit"), {QVariant::fromValue(cookie)});
}

} // namespace platform
