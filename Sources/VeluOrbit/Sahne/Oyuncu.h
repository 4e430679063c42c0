#pragma once

#include "GirisVarliklari.h"
#include "Platform/layers/Layers.h"

#include <QRectF>
#include <memory>
#include <optional>

// A walking or seated animal of the onboarding scene: a sprite loop with a soft ground shadow.
// `kok` sits at the feet; hops act on `beden` so the shadow stays on the ground.
class Oyuncu {
public:
    Oyuncu(QString ad, OyuncuDizisi dizi, double yon, float hiz, bool rastgeleBasla);

    // The frame as shown now, in the coordinates of the layer holding `kok` (y up).
    QRectF cerceve() const;

    QString ad;
    OyuncuDizisi dizi;
    platform::layers::LayerPtr kok;
    platform::layers::LayerPtr beden;
    platform::layers::LayerPtr govde;
    platform::layers::LayerPtr golge;
    double yon = 1;
    std::optional<QString> etiket;
    bool mesgul = false;
    double sonTepki = 0;
};

using OyuncuPtr = std::shared_ptr<Oyuncu>;

// The endless "contents" loop of a sequence, starting `baslangic` (0..1) of a pass in. None for a
// sequence without a loop to play: a single frame, or no usable pass length; it stays on its first frame.
std::optional<platform::layers::KeyframeAnimation> kareDongusu(const OyuncuDizisi& dizi, double baslangic);
