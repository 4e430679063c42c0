#include "GirisOyunu.h"
#include "GirisSahnesi.h"
#include "GirisVarliklari.h"
#include "Platform/system/Log.h"

#include <QPointer>

using namespace platform::layers;

// Sets up a new snowball game for the production step; `nesil` is the generation of this set-up.
void GirisSahnesi::oyunuKur(int nesil) {
    if (!oyunKatmani_ || !onOyuncular_ || !efekt_) return;

    // Whatever an earlier game drew goes; the new game draws its little screen at once.
    oyunKatmani_->removeAllSublayers();
    auto yeni = std::make_unique<GirisOyunu>(oyunKatmani_, onOyuncular_, efekt_);
    const QPointer<GirisSahnesi> ben(this);
    yeni->skorDegisti = [ben](int skor) {
        if (ben && ben->skorDegisti) ben->skorDegisti(skor);
    };
    GirisOyunu* const oyun = yeni.get();
    oyun_ = std::move(yeni);
    if (skorDegisti) skorDegisti(0);

    // Fade the game layer in from whatever it shows now.
    opaklikSolukla(oyunKatmani_, 1, 0.3);

    QStringList adlar;
    for (const QString& ad : kadro_)
        adlar << ad + QStringLiteral("-yuru");
    GirisVarliklari::hazirla(adlar, [ben, nesil, oyun, adlar](QHash<QString, OyuncuDizisi> diziler) {
        // A scene that moved on (or set up another game) ignores late sequences.
        if (!ben || ben->nesil_ != nesil || ben->oyun_.get() != oyun) return;
        std::vector<OyuncuDizisi> sirali;
        for (const QString& ad : adlar) {
            const auto it = diziler.constFind(ad);
            if (it != diziler.constEnd()) sirali.push_back(*it);
        }
        if (sirali.empty()) {
            platform::logLine(QStringLiteral("[giriş] oyun: oyuncu dizileri bulunamadı"));
            return;
        }
        oyun->basla(sirali);
        oyun->dondur(ben->durum_.uretimDurdu);
        platform::logLine(QStringLiteral("[giriş] oyun: küçük ekran kuruldu (") +
                          QString::number(sirali.size()) + QStringLiteral(" dost)"));
    });
}
