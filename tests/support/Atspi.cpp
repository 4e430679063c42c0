/*
 * Walks the accessibility tree of other programs with plain blocking D-Bus calls. The constructor
 * joins the session bus, asks it for the address of the accessibility bus and joins that one too;
 * only then is bagli_ set, and without it agac and eylem return at once. Qt keeps both connections
 * under their names, so the methods look the accessibility bus up by erisimAdi_ instead of holding
 * a connection object. An AtspiOgesi carries the bus name and path found by agac, which eylem
 * needs to address the same object again.
 */
#include "support/Atspi.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>
#include <atomic>

namespace testsupport {

namespace {

constexpr int kCagriMs = 20000; // a loaded machine may take long to start a bus by activation
const QString kErisilebilir = QStringLiteral("org.a11y.atspi.Accessible");

// Qt shares connections by name, so two AtspiBus objects with equal names would get the same
// connection. The counter serves both prefixes: the first object in a process gets
// "atspi-oturum-1" and then "atspi-erisim-2".
QString yeniAd(const char* on) {
    static std::atomic<int> sayac{0};
    return QString::fromLatin1(on) + QString::number(++sayac);
}

QDBusMessage cagir(const QDBusConnection& bag, const QString& servis, const QString& yol,
                   const QString& arayuz, const QString& yontem, const QVariantList& argumanlar = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(servis, yol, arayuz, yontem);
    m.setArguments(argumanlar);
    return bag.call(m, QDBus::Block, kCagriMs);
}

// The (bus name, object path) pairs of an a(so) reply.
std::vector<std::pair<QString, QString>> nesneler(const QDBusMessage& yanit) {
    std::vector<std::pair<QString, QString>> sonuc;
    if (yanit.type() != QDBusMessage::ReplyMessage || yanit.arguments().isEmpty()) return sonuc;
    // Being const, dizi selects the reading overloads of beginStructure and endStructure; the
    // non-const ones are for writing an argument.
    const QDBusArgument dizi = yanit.arguments().first().value<QDBusArgument>();
    dizi.beginArray();
    while (!dizi.atEnd()) {
        QString servis;
        QDBusObjectPath yol;
        dizi.beginStructure();
        dizi >> servis >> yol;
        dizi.endStructure();
        sonuc.emplace_back(servis, yol.path());
    }
    dizi.endArray();
    return sonuc;
}

} // namespace

AtspiBus::AtspiBus(const QString& oturumAdresi, const QString& ekran) {
    // Qt can only send the string map passed to UpdateActivationEnvironment below once its type is
    // registered with D-Bus.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    oturumAdi_ = yeniAd("atspi-oturum-");
    QDBusConnection oturum = QDBusConnection::connectToBus(oturumAdresi, oturumAdi_);
    if (!oturum.isConnected()) {
        hata_ = QStringLiteral("no session bus: ") + oturum.lastError().message();
        return;
    }
    // What the bus starts from now on runs on the test's display, as in a desktop session.
    cagir(oturum, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"),
          {QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("DISPLAY"), ekran}})});
    // This call makes the session bus start the accessibility service, so it must follow the
    // environment update; a service started earlier would not have the test's DISPLAY.
    const QDBusMessage adres = cagir(oturum, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (adres.type() != QDBusMessage::ReplyMessage || adres.arguments().isEmpty()) {
        hata_ = QStringLiteral("no accessibility bus: ") + adres.errorMessage();
        return;
    }
    erisimAdi_ = yeniAd("atspi-erisim-");
    const QDBusConnection erisim =
        QDBusConnection::connectToBus(adres.arguments().first().toString(), erisimAdi_);
    if (!erisim.isConnected()) {
        hata_ = QStringLiteral("cannot join the accessibility bus: ") + erisim.lastError().message();
        return;
    }
    bagli_ = true;
}

// The connections outlive the local handles and must be closed by name. erisimAdi_ is still empty
// if the constructor gave up before trying the second bus.
AtspiBus::~AtspiBus() {
    if (!erisimAdi_.isEmpty()) QDBusConnection::disconnectFromBus(erisimAdi_);
    QDBusConnection::disconnectFromBus(oturumAdi_);
}

std::vector<AtspiOgesi> AtspiBus::agac() const {
    std::vector<AtspiOgesi> sonuc;
    if (!bagli_) return sonuc;
    const QDBusConnection erisim(erisimAdi_);
    const QDBusMessage uygulamalar = cagir(erisim, QStringLiteral("org.a11y.atspi.Registry"),
                                           QStringLiteral("/org/a11y/atspi/accessible/root"), kErisilebilir,
                                           QStringLiteral("GetChildren"));
    // The registry's root is not listed itself; its children, the applications, are depth 0.
    for (const auto& [servis, yol] : nesneler(uygulamalar))
        dolas(servis, yol, 0, sonuc);
    return sonuc;
}

// Appends the object and then everything below it, so a parent stands before its descendants in
// the result. Each object costs four blocking calls, which makes a large tree slow to read. Depths
// 0 to 16 are visited; anything deeper is left out.
void AtspiBus::dolas(const QString& servis, const QString& yol, int derinlik,
                     std::vector<AtspiOgesi>& sonuc) const {
    // A guard against a tree that loops back on itself.
    if (derinlik > 16 || sonuc.size() > 4000) return;
    const QDBusConnection erisim(erisimAdi_);
    AtspiOgesi o;
    o.servis = servis;
    o.yol = yol;
    const QDBusMessage ad = cagir(erisim, servis, yol, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {kErisilebilir, QStringLiteral("Name")});
    // Name is a property, so its value comes wrapped in a variant, whereas GetRoleName below is a
    // method that returns the string directly.
    if (!ad.arguments().isEmpty()) o.ad = ad.arguments().first().value<QDBusVariant>().variant().toString();
    const QDBusMessage rol = cagir(erisim, servis, yol, kErisilebilir, QStringLiteral("GetRoleName"));
    if (!rol.arguments().isEmpty()) o.rol = rol.arguments().first().toString();
    const QDBusMessage durum = cagir(erisim, servis, yol, kErisilebilir, QStringLiteral("GetState"));
    if (!durum.arguments().isEmpty()) {
        // The state set comes as 32-bit words, low word first, and is joined into one 64-bit mask.
        // The words 0x810 and 0x8 set bits 4 and 11 from the first and bit 3 + 32 = 35 from the
        // second, so durum(4), durum(11) and durum(35) hold.
        const auto kelimeler = qdbus_cast<QList<uint>>(durum.arguments().first());
        for (qsizetype i = 0; i < kelimeler.size() && i < 2; ++i)
            o.durumlar |= quint64(kelimeler[i]) << (32 * i);
    }
    sonuc.push_back(o);
    for (const auto& [s, y] :
         nesneler(cagir(erisim, servis, yol, kErisilebilir, QStringLiteral("GetChildren"))))
        dolas(s, y, derinlik + 1, sonuc);
}

// Actions are run by index, so the name has to be looked up first, one call for each index. Case
// is ignored, so "press" finds "Press". The first match decides the result, and later actions of
// the same name are not tried.
bool AtspiBus::eylem(const AtspiOgesi& o, const QString& ad) const {
    if (!bagli_) return false;
    const QDBusConnection erisim(erisimAdi_);
    const QString arayuz = QStringLiteral("org.a11y.atspi.Action");
    const QDBusMessage sayi =
        cagir(erisim, o.servis, o.yol, QStringLiteral("org.freedesktop.DBus.Properties"),
              QStringLiteral("Get"), {arayuz, QStringLiteral("NActions")});
    if (sayi.arguments().isEmpty()) return false;
    const int n = sayi.arguments().first().value<QDBusVariant>().variant().toInt();
    for (int i = 0; i < n; ++i) {
        const QDBusMessage isim = cagir(erisim, o.servis, o.yol, arayuz, QStringLiteral("GetName"), {i});
        // compare returns 0 for equal names, so a nonzero result means another action and moves on
        // to the next index.
        if (isim.arguments().isEmpty() ||
            isim.arguments().first().toString().compare(ad, Qt::CaseInsensitive))
            continue;
        const QDBusMessage yanit = cagir(erisim, o.servis, o.yol, arayuz, QStringLiteral("DoAction"), {i});
        return !yanit.arguments().isEmpty() && yanit.arguments().first().toBool();
    }
    return false;
}

} // namespace testsupport
