/*
 * Lays out the welcome step once in its constructor and starts its entry animations when the step
 * comes on screen. The length of the greeting sets the timing, so the slogan and the button follow
 * a longer word later. The button moves the flow on to the photo step.
 */
#include "Karsilama.h"

#include "Temel/Dil.h"
#include "Temel/Metinler.h"

#include <QTextBoundaryFinder>

using namespace platform::layers;

namespace {

// Counts what a reader sees as characters, not UTF-16 units, so a letter with a combining mark
// counts once. "Merhaba" gives 7 and an empty text 0.
int karakterSayisi(const QString& metin) {
    QTextBoundaryFinder bulucu(QTextBoundaryFinder::Grapheme, metin);
    int n = 0;
    while (bulucu.toNextBoundary() != -1)
        ++n;
    return n;
}

} // namespace

Karsilama::Karsilama(const AdimBaglami& baglam) : AdimGorunumu(baglam) {
    kok_->name = QStringLiteral("karsilama");
    const QString merhaba = L(QStringLiteral("Merhaba"), QStringLiteral("Hello"));
    n_ = sagdanSola_ ? 1 : karakterSayisi(merhaba);
    const bool az = baglam_.azHareket;

    selam_ = std::make_unique<HarfHarf>(merhaba, 78, az, sagdanSola_);
    // With the 7 characters of "Merhaba" this is 0.3 + 0.49 = 0.79, and the button's value below
    // is 0.49 + 1.25 = 1.74. The hint's 2.4 does not depend on the greeting.
    slogan_ = std::make_unique<Slogan>(0.3 + n_ * 0.07, az, sagdanSola_);
    GirisAkisi* akis = baglam_.akis;
    // The flow is captured as a plain pointer, so it must outlive this step.
    dugme_ = std::make_unique<AnaDugme>(
        L(QStringLiteral("Başlayalım"), QStringLiteral("Let's begin")), [akis] { akis->fotografaGec(); }, az);

    // A column from the top of the step area, pulled up by its small negative margins.
    double ust = yukseklik + 4;
    const QSizeF sb = selam_->boyut();
    selam_->katman()->setFrame(
        QRectF((genislik - sb.width()) / 2, ust - sb.height(), sb.width(), sb.height()));
    // The y axis points up, so moving down subtracts. Adding 6 lets the slogan's frame overlap the
    // greeting's by 6 points; the button below gets a gap of 20 instead.
    ust = ust - sb.height() + 6;
    const QSizeF slb = slogan_->boyut();
    slogan_->katman()->setFrame(
        QRectF((genislik - slb.width()) / 2, ust - slb.height(), slb.width(), slb.height()));
    ust = ust - slb.height() - 20;
    LayerPtr dugmeKabi = Layer::make();
    dugmeKabi->name = QStringLiteral("basla");
    const QSizeF db = dugme_->boyut();
    dugmeKabi->setFrame(QRectF((genislik - db.width()) / 2, ust - db.height(), db.width(), db.height()));
    dugme_->yerlestir(QPointF(0, 0));
    dugmeKabi->addSublayer(dugme_->katman());

    ipucu_ = std::make_unique<Yazi>(
        L(QStringLiteral("Geçen dostlara dokun."), QStringLiteral("Give them a pat as they pass.")),
        golgeliStil(girisFontu(12, QFont::DemiBold), yaziRengi(0.7), 4, 1, Qt::AlignHCenter), genislik - 48);
    const QSizeF ib = ipucu_->boyut();
    ipucu_->katman()->setFrame(QRectF((genislik - ib.width()) / 2, 24, ib.width(), ib.height()));

    kok_->addSublayer(selam_->katman());
    kok_->addSublayer(slogan_->katman());
    kok_->addSublayer(dugmeKabi);
    kok_->addSublayer(ipucu_->katman());
    // The entry runs on the wrapper layer, so the button's own layer stays free of it.
    dugmeGiris_ = Sirali(dugmeKabi, 0, n_ * 0.07 + 1.25, az);
    ipucuGiris_ = Sirali(ipucu_->katman(), 0, 2.4, az);
}

std::vector<ErisimEtiketi> Karsilama::erisimEtiketleri() const {
    QStringList slogan;
    for (const auto& p : Metin::slogan())
        slogan << p.metin;
    return {{selam_->metin(), QAccessible::Heading, selam_->katman()},
            {slogan.join(QLatin1Char(' ')), QAccessible::StaticText, slogan_->katman()},
            {ipucu_->metin(), QAccessible::StaticText, ipucu_->katman()}};
}

std::vector<GirisKontrol*> Karsilama::kontroller() const {
    return {dugme_.get()};
}

// Starts the entries only on the first call; repeated calls must not replay them.
void Karsilama::ekranaGeldi() {
    if (ekranda_) return;
    ekranda_ = true;
    selam_->basla();
    slogan_->basla();
    dugmeGiris_.basla();
    ipucuGiris_.basla();
}

bool Karsilama::varsayilaniCalistir() {
    return etkinseTetikle(*dugme_);
}
