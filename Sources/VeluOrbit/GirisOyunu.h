#pragma once

#include "GirisVarliklari.h"
#include "Platform/layers/Layers.h"

#include <QPointF>
#include <functional>
#include <vector>

// The snowball game on the little winter screen shown while the pet is made. Created by the scene for
// the production step and closed at every step set-up. Main thread only.
class GirisOyunu {
public:
    // `kat`: the scene's game layer; `dostKat`: the front actors layer; `efekt`: the effects layer.
    GirisOyunu(platform::layers::LayerPtr kat, platform::layers::LayerPtr dostKat,
               platform::layers::LayerPtr efekt);
    ~GirisOyunu();

    void basla(const std::vector<OyuncuDizisi>& diziler);
    void dondur(bool dur);
    void kapat();
    // True when the point (scene coordinates) lies in the little screen: the click belongs to the game.
    bool tikla(QPointF nokta);
    void bitir();

    // Told the score: 0 at set-up, then after each catch.
    std::function<void(int)> skorDegisti;
};
