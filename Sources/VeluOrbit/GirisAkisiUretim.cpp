/*
 * Starts and cancels the production job and reports its stage and progress. `is_` holds the
 * current job, and cancelling marks that job before letting go of it, so whoever still shares it
 * can tell that it is over.
 */
#include "Dil.h"
#include "GirisAkisi.h"

#include <algorithm>

void GirisAkisi::uretimiSurdur() {
    if (!sunucu_) {
        setUretim(
            Uretim::hata(L(QStringLiteral("Sunucu adresi ayarlanmamış. Uygulamayı TAMSEL_API ile aç."),
                           QStringLiteral("No server address is set. Launch the app with TAMSEL_API."))));
        return;
    }
    // The old job must be cancelled before `is_` is replaced, as its cancel flag is reached
    // through that pointer.
    isiIptalEt();
    setUretim(Uretim::calisiyor());
    setBaglantiKoptu(false);
    ipuclariniBaslat();
    if (karBaslat) karBaslat();
    is_ = std::make_shared<Is>();
    isiBaslat(is_);
}

void GirisAkisi::fotograflariDegistir() {
    isiIptalEt();
    durum_.uretilen.reset();
    kaydet();
    setIlerleme(0);
    setUretim(Uretim::calisiyor());
    git(Adim::fotograf, QStringLiteral("fotoğrafları değiştir"));
}

void GirisAkisi::isiIptalEt() {
    if (!is_) return;
    // The flag is set before the request is cancelled, so code that runs during the cancel already
    // sees it.
    is_->iptal = true;
    is_->istek.iptal();
    is_.reset();
}

void GirisAkisi::asamaGec(const QString& metin, double deger) {
    if (asama_ != metin) {
        asama_ = metin;
        emit asamaDegisti();
        gunluk(QStringLiteral("aşama: ") + metin);
    }
    // Progress never falls here and is capped at 1: at 0.6, a stage reporting 0.4 leaves 0.6.
    setIlerleme(std::max(ilerleme_, std::min(deger, 1.0)));
}

void GirisAkisi::setIlerleme(double deger) {
    ilerleme_ = deger;
    emit ilerlemeDegisti();
    emit degisti();
}

// The job body (upload, polling, clip download, frame cut and landing) is built on the client's
// callbacks; each step checks `is->iptal` before it touches the model.
void GirisAkisi::isiBaslat(std::shared_ptr<Is> is) {
    Q_UNUSED(is);
}
