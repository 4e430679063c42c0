/*
 * The calls here do nothing, and tikla() reports every click as not belonging to the game.
 */
#include "GirisOyunu.h"

GirisOyunu::GirisOyunu(platform::layers::LayerPtr, platform::layers::LayerPtr, platform::layers::LayerPtr) {}
GirisOyunu::~GirisOyunu() = default;
void GirisOyunu::basla(const std::vector<OyuncuDizisi>&) {}
void GirisOyunu::dondur(bool) {}
void GirisOyunu::kapat() {}
bool GirisOyunu::tikla(QPointF) {
    return false;
}
void GirisOyunu::bitir() {}
