/*
 * Holds what the onboarding steps share, namely the fixed-size root layer, the mirroring for
 * Arabic and the default-button helper, and builds the view that belongs to a step of the flow.
 */
#include "AdimGorunumu.h"

#include "Fotograf.h"
#include "Gelis.h"
#include "Karsilama.h"
#include "Temel/Dil.h"
#include "UretimAdimi.h"

AdimGorunumu::AdimGorunumu(const AdimBaglami& baglam)
    : baglam_(baglam), kok_(platform::layers::Layer::make()), sagdanSola_(Dil::kod() == QLatin1String("ar")) {
    kok_->name = QStringLiteral("adim");
    kok_->setFrame(QRectF(0, 0, genislik, yukseklik));
}

AdimGorunumu::~AdimGorunumu() = default;

QRectF AdimGorunumu::yansit(const QRectF& r) const {
    if (!sagdanSola_) return r;
    QRectF m = r;
    // A frame from x 20 to 120 moves to 720 − 120 = 600 and ends at 700, again 20 from its edge.
    m.moveLeft(genislik - r.right());
    return m;
}

bool AdimGorunumu::etkinseTetikle(GirisKontrol& dugme) {
    if (!dugme.etkin()) return false;
    dugme.tetikle();
    return true;
}

std::unique_ptr<AdimGorunumu> adimGorunumuYap(GirisAkisi::Adim adim, const AdimBaglami& baglam) {
    // Step constructors use the flow at once, so without one there is no view.
    if (!baglam.akis) return nullptr;
    switch (adim) {
    case GirisAkisi::Adim::karsilama:
        return std::make_unique<Karsilama>(baglam);
    case GirisAkisi::Adim::fotograf:
        return std::make_unique<Fotograf>(baglam);
    case GirisAkisi::Adim::uretim:
        return std::make_unique<UretimAdimi>(baglam);
    case GirisAkisi::Adim::gelis:
        return std::make_unique<Gelis>(baglam);
    }
    return nullptr;
}
