/*
 * Lays out the photo step and keeps it matched to the flow. The constructor builds the title, the
 * note, the empty count block and the bottom row, then calls goster, which fills in the count and
 * the warning. Later changes in the flow come back to goster, which rebuilds only what differs
 * through sayiKur and uyariKur. The buttons act on the flow alone, and the staggered entries wait
 * for ekranaGeldi.
 */
#include "Fotograf.h"

#include "Temel/Dil.h"
#include "Temel/Metinler.h"
#include "Temel/Renk.h"

using namespace platform::layers;

namespace {

YaziStili notYazisi(double boyut, QFont::Weight kalinlik, double opaklik) {
    return golgeliStil(girisFontu(boyut, kalinlik), yaziRengi(opaklik), 4, 1, Qt::AlignHCenter);
}

} // namespace

Fotograf::Fotograf(const AdimBaglami& baglam) : AdimGorunumu(baglam) {
    kok_->name = QStringLiteral("fotograf");
    const bool az = baglam_.azHareket;
    // The button actions capture this raw pointer, so the flow must outlive the buttons.
    GirisAkisi* akis = baglam_.akis;

    baslik_ = std::make_unique<Baslik>(
        L(QStringLiteral("Fotoğraflarını ekle"), QStringLiteral("Add your pet's photos")),
        L(QStringLiteral("1–3 fotoğraf yeter. Bütün gövdesi görünsün, ışık iyi olsun, tek başına olsun."),
          QStringLiteral("1–3 photos. Whole body, good light, just them.")),
        540, az);
    const QSizeF bb = baslik_->boyut();
    baslik_->katman()->setFrame(
        QRectF((genislik - bb.width()) / 2, yukseklik - bb.height(), bb.width(), bb.height()));
    kok_->addSublayer(baslik_->katman());

    gizlilik_ = std::make_unique<Yazi>(
        L(QStringLiteral("Fotoğraflar yalnızca üretim için kullanılır, bitince sunucudan silinir."),
          QStringLiteral("Photos are used only to create your pet, then deleted from the server.")),
        notYazisi(11.5, QFont::Medium, 0.7), genislik - 48);
    const QSizeF gb = gizlilik_->boyut();
    // With y up, the note hangs 5 below the title: for a title 60 high and a note 15 high its y is
    // 436 − 60 − 5 − 15 = 356.
    gizlilik_->katman()->setFrame(QRectF((genislik - gb.width()) / 2,
                                         yukseklik - bb.height() - 5 - gb.height(), gb.width(), gb.height()));
    kok_->addSublayer(gizlilik_->katman());
    gizlilikGiris_ = Sirali(gizlilik_->katman(), 2, 0.07, az);

    // The count block over the scene's folder: its top 132 below the top of the step area, 236 wide.
    sayiBlogu_ = Layer::make();
    sayiBlogu_->name = QStringLiteral("sayi");
    sayiBlogu_->setFrame(QRectF((genislik - 236) / 2, 0, 236, yukseklik - 132));
    kok_->addSublayer(sayiBlogu_);
    sayiGiris_ = Sirali(sayiBlogu_, 2, 0.07, az);

    // The bottom row.
    alt_ = Layer::make();
    alt_->name = QStringLiteral("alt");
    alt_->setFrame(QRectF(0, 0, genislik, AltSira::alt + AltSira::yukseklik));
    kok_->addSublayer(alt_);
    altGiris_ = Sirali(alt_, 3, 0.07, az);
    geri_ = std::make_unique<YaziDugmesi>(L(QStringLiteral("Geri"), QStringLiteral("Back")),
                                          [akis] { akis->geri(); });
    devam_ = std::make_unique<AnaDugme>(
        L(QStringLiteral("Devam"), QStringLiteral("Continue")), [akis] { akis->fotograftanDevam(); }, az);
    const auto cerceveler = AltSira::sagCerceveler({geri_->boyut(), devam_->boyut()}, genislik, sagdanSola_);
    geri_->yerlestir(cerceveler[0].topLeft());
    devam_->yerlestir(cerceveler[1].topLeft());
    alt_->addSublayer(geri_->katman());
    alt_->addSublayer(devam_->katman());

    // Runs after the buttons, the count block and the bottom row exist, since goster works on
    // them. With sayi_ still −1, a count of 0 also differs and gets its row.
    goster(int(akis->fotograflar().size()), akis->uyari());
    connect(akis, &GirisAkisi::fotograflarDegisti, this, &Fotograf::fotograflarDegisti);
    connect(akis, &GirisAkisi::uyariDegisti, this, &Fotograf::fotograflarDegisti);
}

// Serves both signals and reads both values afresh, so it does not matter which of them changed
// first.
void Fotograf::fotograflarDegisti() {
    goster(int(baglam_.akis->fotograflar().size()), baglam_.akis->uyari());
}

void Fotograf::goster(int n, const std::optional<QString>& uyari) {
    // Must precede sayiKur, which stores the new count: sayi_ is still −1 on the first call, and
    // that is what marks the first state as one to show without a transition.
    devam_->setEtkin(n > 0, sayi_ >= 0);
    if (n != sayi_) sayiKur(n, sayi_ >= 0);
    // A warning already on show is left alone, so a new photo count does not make it fade in
    // again.
    if (uyari != uyariMetni_ || (uyari && !uyari_)) uyariKur(uyari);
}

void Fotograf::sayiKur(int n, bool gecisli) {
    sayi_ = n;
    const bool bos = n == 0;
    sayiSimgesi_ = bos ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("checkmark.circle.fill");
    sayiMetni_ = bos ? L(QStringLiteral("Fotoğrafları buraya bırak"), QStringLiteral("Drop photos here"))
                     : Metin::fotoSayisi(n);
    ipucuMetni_ = n < 3 ? L(QStringLiteral("ya da klasöre tıkla"), QStringLiteral("or click the folder"))
                        : QStringLiteral(" ");

    YaziStili satirStili = notYazisi(13, QFont::Bold, 1);
    // The 19 is the symbol's 13 plus the gap of 6, which keeps the whole row within the block's
    // 236.
    Yazi metin(sayiMetni_, satirStili, 236 - 19);
    LayerPtr simge = simgeKatmani(sayiSimgesi_, 13, bos ? Renk::ay() : Renk::onay());
    Yazi ipucu(ipucuMetni_, notYazisi(11.5, QFont::Medium, 0.75), 236);
    // Keep the block's height with the blank line: measure the hint's line as a real line.
    const double ipucuYuksekligi =
        std::max(ipucu.boyut().height(),
                 Yazi(QStringLiteral("Ag"), notYazisi(11.5, QFont::Medium, 0.75)).boyut().height());

    const double satirGenisligi = 13 + 6 + metin.boyut().width();
    const double satirYuksekligi = std::max(13.0, metin.boyut().height());
    const double ust = sayiBlogu_->bounds().height();
    LayerPtr satir = Layer::make();
    satir->name = QStringLiteral("satir");
    // A text of 100 × 16 makes a row 119 wide at x 58.5; in the block, 304 high, its y is 288.
    satir->setFrame(
        QRectF((236 - satirGenisligi) / 2, ust - satirYuksekligi, satirGenisligi, satirYuksekligi));
    simgeVeYazi(satir, simge, QRectF(0, (satirYuksekligi - 13) / 2, 13, 13), metin.katman(),
                QRectF(19, (satirYuksekligi - metin.boyut().height()) / 2, metin.boyut().width(),
                       metin.boyut().height()),
                satirGenisligi, sagdanSola_);
    ipucu.katman()->setFrame(QRectF((236 - ipucu.boyut().width()) / 2,
                                    ust - satirYuksekligi - 2 - ipucuYuksekligi, ipucu.boyut().width(),
                                    ipucu.boyut().height()));
    // The hint joins the row so that both fade as one. Its frame was worked out in the block's
    // coordinates, so the row's origin is taken off: a hint at y 272 under a row at 288 ends up at
    // −16, just below the row.
    satir->addSublayer(ipucu.katman());
    ipucu.katman()->setPosition(ipucu.katman()->position() - satir->frame().topLeft());

    // The row's identity is the count: a new count replaces it with a fade.
    if (sayiSatiri_) {
        if (gecisli)
            solarakCikar(sayiSatiri_, 0.25);
        else
            sayiSatiri_->removeFromSuperlayer();
    }
    sayiSatiri_ = satir;
    // The Yazi objects end with this method, but their layers stay in the row; erisimEtiketleri
    // needs them to tie each text to its layer.
    sayiYazisi_ = metin.katman();
    ipucuYazisi_ = ipucu.katman();
    sayiBlogu_->addSublayer(satir);
    if (gecisli) belirerekGir(satir, 0.25);
}

void Fotograf::uyariKur(const std::optional<QString>& uyari) {
    uyariMetni_ = uyari;
    if (uyari_) {
        solarakCikar(uyari_->katman(), 0.2);
        // Only the note object goes here; its layer is still in the bottom row for the fade.
        uyari_.reset();
    }
    if (!uyari) return;
    // Both buttons and the gap between them are taken from the row's width to find the room left
    // for the warning.
    const double sagGenislik = geri_->boyut().width() + AltSira::aralik + devam_->boyut().width();
    uyari_ = std::make_unique<Not>(*uyari, true, AltSira::solGenislik(sagGenislik, genislik), sagdanSola_);
    uyari_->katman()->setFrame(AltSira::solCerceve(uyari_->boyut(), genislik, sagdanSola_));
    alt_->addSublayer(uyari_->katman());
    belirerekGir(uyari_->katman(), 0.2);
}

std::vector<ErisimEtiketi> Fotograf::erisimEtiketleri() const {
    std::vector<ErisimEtiketi> sonuc = baslik_->erisimEtiketleri();
    sonuc.push_back({gizlilik_->metin(), QAccessible::StaticText, gizlilik_->katman()});
    sonuc.push_back({sayiMetni_, QAccessible::StaticText, sayiYazisi_});
    // With three photos the hint line is kept blank: nothing to read.
    if (!ipucuMetni_.trimmed().isEmpty())
        sonuc.push_back({ipucuMetni_, QAccessible::StaticText, ipucuYazisi_});
    if (uyari_) sonuc.push_back({uyari_->yazi().metin(), QAccessible::StaticText, uyari_->katman()});
    return sonuc;
}

std::vector<GirisKontrol*> Fotograf::kontroller() const {
    // Both buttons are made once, in the constructor, so these pointers hold for as long as the
    // step exists.
    return {devam_.get(), geri_.get()};
}

void Fotograf::ekranaGeldi() {
    // A repeated call must not start the entries again.
    if (ekranda_) return;
    ekranda_ = true;
    baslik_->basla();
    gizlilikGiris_.basla();
    sayiGiris_.basla();
    altGiris_.basla();
}

bool Fotograf::varsayilaniCalistir() {
    // Without a photo Continue is disabled, so this returns false and the flow stays where it is.
    return etkinseTetikle(*devam_);
}
