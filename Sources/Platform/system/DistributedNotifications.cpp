#include "Platform/system/DistributedNotifications.h"

#include "Platform/system/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

namespace {

const QString kPrefix = QStringLiteral("com.velu.orbit.");
const QString kPath = QStringLiteral("/com/velu/orbit");
const QString kInterface = QStringLiteral("com.velu.orbit");

// Receives one D-Bus signal and hands its string argument on; lives as a child of the observer's context.
class Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(DistributedNotifications::Handler handler, QObject* parent)
        : QObject(parent), handler_(std::move(handler)) {}

public slots:
    void received(const QDBusMessage& message) {
        // The object is a string; a missing one, or one of another type, counts as the empty string.
        const QVariantList args = message.arguments();
        const bool metin = !args.isEmpty() && args.first().metaType().id() == QMetaType::QString;
        handler_(metin ? args.first().toString() : QString());
    }

private:
    DistributedNotifications::Handler handler_;
};

} // namespace

DistributedNotifications& DistributedNotifications::shared() {
    static DistributedNotifications instance;
    return instance;
}

QString DistributedNotifications::memberOf(const QString& name) {
    if (!name.startsWith(kPrefix)) return {};
    const QString member = name.mid(kPrefix.size());
    if (member.isEmpty() || member.contains(QLatin1Char('.'))) return {};
    return member;
}

bool DistributedNotifications::busAvailable() {
    if (QDBusConnection::sessionBus().isConnected()) return true;
    if (!warned_) {
        warned_ = true;
        logLine(QStringLiteral("[velu] oturum veri yolu yok, bildirimler kapalı: ") +
                QDBusConnection::sessionBus().lastError().message());
    }
    return false;
}

void DistributedNotifications::post(const QString& name, const QString& object) {
    const QString member = memberOf(name);
    if (member.isEmpty() || !busAvailable()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
    signal << object;
    QDBusConnection::sessionBus().send(signal);
}

bool DistributedNotifications::observe(const QString& name, QObject* context, Handler handler) {
    const QString member = memberOf(name);
    if (member.isEmpty() || !busAvailable()) return false;
    auto* receiver = new Receiver(std::move(handler), context);
    // An empty signature matches the signal with or without its string argument.
    return QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, member, receiver,
                                                 SLOT(received(QDBusMessage)));
}

} // namespace platform

#include "DistributedNotifications.moc"
