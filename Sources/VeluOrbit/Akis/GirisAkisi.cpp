/*
 * Drives onboarding as a small state machine on the main thread. Construction restores the saved
 * state and photos, basla() picks the opening step from them, and the user's actions then move on
 * through git(), which announces and logs the change. Entering the production step is paired with
 * uretimiSurdur(), since git() itself starts no work. What must survive a restart sits in durum_
 * and reaches disk through kaydet(); the other fields mirror it or hold passing state for the
 * views.
 */
#include "GirisAkisi.h"

#include "Platform/system/Log.h"
#include "Temel/Dil.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QStringBuilder>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>

namespace {
constexpr int oyunAraligiMs = 16000;
constexpr int adUzunlugu = 24;

// The first `n` user-perceived characters of a text.
QString ilkKarakterler(const QString& metin, int n) {
    // Counting grapheme boundaries rather than QChars keeps an emoji or a letter with combining
    // marks whole. With n = 3, a text of two characters runs out of boundaries at sayi = 2 and
    // comes back unchanged.
    QTextBoundaryFinder sinir(QTextBoundaryFinder::Grapheme, metin);
    int sayi = 0;
    while (sayi < n && sinir.toNextBoundary() != -1)
        ++sayi;
    if (sayi < n) return metin;
    return metin.left(sinir.position());
}
} // namespace

QString GirisAkisi::adimAdi(Adim adim) {
    return QString::fromLatin1(QMetaEnum::fromType<Adim>().valueToKey(static_cast<int>(adim)));
}

GirisAkisi::GirisAkisi(QObject* parent) : QObject(parent) {
    zamanla = [this](int ms, std::function<void()> sonra) { QTimer::singleShot(ms, this, std::move(sonra)); };
    asama_ = L(QStringLiteral("Fotoğraflar gönderiliyor"), QStringLiteral("Sending photos"));
    yarimDegisimleriKurtar();
    durum_ = Depo::oku().value_or(KayitliDurum());
    sunucu_ = Sunucu::ortamdan();
    tur_ = durum_.tur;

    // The saved photos come back with fresh thumbnails; a file that is gone or no longer a picture is
    // dropped (the state file keeps its name until the next write).
    QStringList kalan;
    for (const QString& ad : std::as_const(durum_.fotograflar)) {
        if (!Sunucu::duzAd(ad)) continue; // a name that is not a plain file name points outside the folder
        const QString dosya = QDir(fotoKlasoru()).filePath(ad);
        const std::optional<QImage> kucuk = kucukResim(dosya);
        if (!kucuk) continue;
        fotograflar_.append(Foto{ad, dosya, *kucuk});
        kalan.append(ad);
    }
    durum_.fotograflar = kalan;

    // A password in the address never reaches the log.
    const QString adres =
        sunucu_ ? sunucu_->taban.toString(QUrl::RemovePassword) : QStringLiteral("ayarlanmamış");
    gunluk(QStringLiteral("sunucu: ") % adres % QStringLiteral(" · dil: ") % Dil::kod() %
           QStringLiteral(" · veri klasörü: ") % QDir::toNativeSeparators(Depo::kok()));
}

GirisAkisi::~GirisAkisi() {
    // A job in flight ends silently: nothing may touch the model once it is gone, and its pending
    // transfer is aborted rather than left to finish into nothing.
    if (is_) {
        // The flag goes up before the abort, so a callback running because of the abort already
        // finds the job cancelled.
        is_->iptal = true;
        is_->istek.iptal();
    }
}

void GirisAkisi::gunluk(const QString& satir) const {
    platform::logLine(QStringLiteral("[giriş] ") + satir);
}

void GirisAkisi::kaydet() {
    Depo::yaz(durum_);
}

std::optional<QString> GirisAkisi::hayvanKareleri() const {
    // The name becomes part of a path, so one that is not a plain file name counts as no pet.
    if (!durum_.hayvan || !Sunucu::duzAd(*durum_.hayvan)) return std::nullopt;
    const QString klasor =
        Depo::kok() + QStringLiteral("/hayvanlar/") + *durum_.hayvan + QStringLiteral("/kareler");
    if (!Depo::kareSetiVar(klasor)) return std::nullopt;
    return klasor;
}

bool GirisAkisi::girisBitti() const {
    // The saved flag alone is not enough: if the frame set has gone from disk, onboarding counts
    // as unfinished again.
    return durum_.girisBitti && hayvanKareleri().has_value();
}

void GirisAkisi::git(Adim adim, const QString& neden) {
    adim_ = adim;
    emit adimDegisti(adim);
    // A warning belongs to the step that raised it, so it does not follow the user to the next
    // one.
    uyariKoy(std::nullopt);
    gunluk(QStringLiteral("adım: ") % adimAdi(adim) % QStringLiteral(" · ") % neden);
    emit degisti();
}

void GirisAkisi::uyariKoy(std::optional<QString> uyari) {
    if (uyari_ == uyari) return;
    uyari_ = std::move(uyari);
    emit uyariDegisti();
    emit degisti();
}

void GirisAkisi::setUretim(Uretim u) {
    // Unlike uyariKoy(), this and the two setters below announce even when the value is unchanged.
    uretim_ = std::move(u);
    emit uretimDegisti();
    emit degisti();
}

void GirisAkisi::setBaglantiKoptu(bool b) {
    baglantiKoptu_ = b;
    emit baglantiKoptuDegisti();
    emit degisti();
}

void GirisAkisi::setHayvanIndi(bool b) {
    hayvanIndi_ = b;
    emit hayvanIndiDegisti();
    emit degisti();
}

void GirisAkisi::setAd(const QString& ad) {
    if (ad_ == ad) return;
    ad_ = ad;
    emit adDegisti();
    emit degisti();
}

void GirisAkisi::basla() {
    // The order matters: a pet already on disk that only lacks its name wins over a recorded
    // production, which would otherwise be resumed. With neither, the welcome step opens.
    if (durum_.hayvan && hayvanKareleri() && !durum_.girisBitti) {
        setHayvanIndi(true);
        git(Adim::gelis, QStringLiteral("hayvan hazır, adı bekleniyor"));
    } else if (durum_.uretilen) {
        git(Adim::uretim, QStringLiteral("süren üretim var"));
        uretimiSurdur();
    } else {
        git(Adim::karsilama, QStringLiteral("ilk açılış"));
    }
}

void GirisAkisi::fotografaGec() {
    git(Adim::fotograf, QStringLiteral("Başlayalım"));
}

void GirisAkisi::geri() {
    if (adim_ == Adim::fotograf) git(Adim::karsilama, QStringLiteral("geri"));
}

void GirisAkisi::turSec(const QString& tur) {
    if (tur != QLatin1String("cat") && tur != QLatin1String("dog")) return;
    if (tur == tur_) return;
    tur_ = tur;
    // tur_ and durum_.tur change together, so the choice shown and the one restored at the next
    // start agree.
    durum_.tur = tur;
    emit turDegisti();
    emit degisti();
    kaydet();
    gunluk(QStringLiteral("tür: ") + tur);
}

void GirisAkisi::fotograftanDevam() {
    if (fotograflar_.isEmpty()) return;
    git(Adim::uretim, QString::number(fotograflar_.size()) % QStringLiteral(" fotoğraf, tür ") % tur_);
    uretimiSurdur();
}

void GirisAkisi::adiKaydet(bool ertele) {
    const QString ad = ilkKarakterler(ad_.trimmed(), adUzunlugu);
    // A name of spaces only trims to empty and is ignored, leaving onboarding open. Deferring goes
    // on regardless and stores no name, even if one was typed.
    if (!ertele && ad.isEmpty()) return;
    durum_.ad = ertele ? std::nullopt : std::optional<QString>(ad);
    durum_.girisBitti = true;
    kaydet();
    tamamlandi_ = true;
    emit tamamlandiDegisti();
    emit degisti();
    gunluk(ertele ? QStringLiteral("ad ertelendi, giriş bitti")
                  : QStringLiteral("ad verildi: ") % ad % QStringLiteral(", giriş bitti"));
    // Called last, when the state is saved and the signals are out, so the receiver sees
    // onboarding as finished.
    if (bitti) bitti(durum_.ad);
}

void GirisAkisi::pencereKapandi() {
    gunluk(QStringLiteral("pencere kapatıldı · adım: ") + adimAdi(adim_));
}

void GirisAkisi::ipuclariniBaslat() {
    if (oyunSayaci_) return;
    oyunSayaci_ = new QTimer(this);
    oyunSayaci_->setInterval(oyunAraligiMs);
    // The timer belongs to the model, so a tick never outlives it.
    connect(oyunSayaci_, &QTimer::timeout, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        // The count carries on when the timer is stopped and started again; it is not reset here.
        ++oyunNo_;
        if (oynat) oynat(oyunNo_);
    });
    oyunSayaci_->start();
}

void GirisAkisi::ipuclariniDurdur() {
    if (!oyunSayaci_) return;
    oyunSayaci_->stop();
    // Deferred deletion lets oynat stop the timer from within its own tick; clearing the pointer
    // allows a new start at once.
    oyunSayaci_->deleteLater();
    oyunSayaci_ = nullptr;
}
