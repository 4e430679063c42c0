/*
 * Creates the root layer at the fixed step size; the factory returns null for every step.
 */
#include "AdimGorunumu.h"

AdimGorunumu::AdimGorunumu(const AdimBaglami& baglam)
    : baglam_(baglam), kok_(platform::layers::Layer::make()) {
    kok_->setBounds(QRectF(0, 0, genislik, yukseklik));
}

AdimGorunumu::~AdimGorunumu() = default;

std::unique_ptr<AdimGorunumu> adimGorunumuYap(GirisAkisi::Adim, const AdimBaglami&) {
    return nullptr;
}
