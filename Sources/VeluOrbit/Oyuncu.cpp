/*
 * Stores the given values, makes four fresh, unconnected layers and answers with an empty
 * rectangle for cerceve.
 */
#include "Oyuncu.h"

using namespace platform::layers;

Oyuncu::Oyuncu(QString ad_, OyuncuDizisi dizi_, double yon_, float, bool)
    : ad(std::move(ad_)), dizi(std::move(dizi_)), kok(Layer::make()), beden(Layer::make()),
      govde(Layer::make()), golge(Layer::make()), yon(yon_) {}

QRectF Oyuncu::cerceve() const {
    return {};
}
