/*
 * Changes the onboarding state by storing the new value first and then emitting its signal, so a
 * directly connected slot already reads the new value. The music switch is also written to the
 * user defaults, from which the constructor restores it.
 */
#include "GirisPencereDurumu.h"

#include "Platform/system/Log.h"
#include "Platform/system/UserDefaults.h"
#include "Sahne/GirisSahnesi.h"
#include "Sahne/GirisSesi.h"
#include "Temel/Dil.h"

namespace {
const QString kMuzikAnahtari = QStringLiteral("girisMuzigi");
}

GirisPencereDurumu::GirisPencereDurumu(QObject* parent) : QObject(parent), dil_(Dil::kod()) {
    // With nothing usable stored, the music starts on; a stored false stays false.
    muzikAcik_ = kayitliMuzik(platform::userDefaults().value(kMuzikAnahtari)).value_or(true);
}

std::optional<bool> GirisPencereDurumu::kayitliMuzik(const QVariant& deger) {
    if (deger.typeId() == QMetaType::Bool) return deger.toBool();
    // The match is exact: "True" or "1" yields no value, so the constructor falls back to on.
    if (deger.typeId() == QMetaType::QString) {
        const QString metin = deger.toString();
        if (metin == QLatin1String("true")) return true;
        if (metin == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

void GirisPencereDurumu::setSkor(int skor) {
    if (skor_ == skor) return;
    skor_ = skor;
    emit skorDegisti();
}

void GirisPencereDurumu::dilSec(const QString& kod) {
    if (kod == dil_) return;
    Dil::sec(kod); // ignores codes it does not know; the window state still shows what was asked for
    dil_ = kod;
    emit dilDegisti();
    // The QPointer turns null once the scene is destroyed.
    if (sahne) sahne->dilDegisti();
    platform::logLine(QStringLiteral("[giriş] dil: ") + kod);
    GirisSesi::ortak().tikla();
}

void GirisPencereDurumu::muzigiCevir() {
    muzikAcik_ = !muzikAcik_;
    QSettings& ayarlar = platform::userDefaults();
    ayarlar.setValue(kMuzikAnahtari, muzikAcik_);
    ayarlar.sync();
    emit muzikAcikDegisti();
    // Calling an emptied std::function would throw.
    if (muzikDegisti) muzikDegisti(muzikAcik_);
    GirisSesi::ortak().tikla();
}
