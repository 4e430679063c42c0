/*
 * Builds the layer tree of one animal sprite, starts its endless frame loop and reports where the
 * sprite stands now. The root layer holds the shadow and, above it, a body layer that carries the
 * picture, so moving the body leaves the shadow in place. The constructor builds the tree once;
 * the frame query follows the root layer alone, so it does not see movement of the body.
 */
#include "Oyuncu.h"

#include <QRandomGenerator>
#include <cmath>

using namespace platform::layers;

Oyuncu::Oyuncu(QString ad_, OyuncuDizisi dizi_, double yon_, float hiz, bool rastgeleBasla)
    : ad(std::move(ad_)), dizi(std::move(dizi_)), kok(Layer::make()), beden(Layer::make()),
      govde(Layer::make()), golge(Layer::make()), yon(yon_) {
    // The layer engine has no implicit animations, so there is nothing to switch off here.
    const double w = dizi.boyut.width(), h = dizi.boyut.height();

    // Only the soft shadow of a flat ellipse under the feet shows: the layer has no fill or picture.
    golge->setBounds(QRectF(0, 0, 0.56 * w, 9));
    QPainterPath elips;
    elips.addEllipse(QRectF(0, 0, 0.56 * w, 9));
    golge->setShadowPath(elips);
    golge->setShadowColor(QColor::fromRgbF(0.02f, 0.06f, 0.2f, 1.0f));
    golge->setShadowOpacity(0.55);
    golge->setShadowRadius(5);
    golge->setShadowOffset(QPointF(0, 0));
    golge->setPosition(QPointF(0, 0));

    govde->setBounds(QRectF(0, 0, w, h));
    govde->setAnchorPoint(QPointF(dizi.merkez, 0)); // the feet at the bottom edge
    govde->setPosition(QPointF(0, 0));
    govde->setContentsScale(2);
    govde->setContentsGravity(ContentsGravity::Resize);
    if (!dizi.kareler.isEmpty()) govde->setContents(dizi.kareler.first());
    if (yon < 0) govde->setTransform(LayerTransform::scale(-1, 1)); // mirrored about the feet point

    kok->addSublayer(golge);
    beden->addSublayer(govde);
    kok->addSublayer(beden);

    // The random phase lets animals that share a sequence move out of step.
    auto dongu = kareDongusu(dizi, rastgeleBasla ? QRandomGenerator::global()->generateDouble() : 0);
    if (!dongu) return;
    dongu->speed = hiz;
    govde->addAnimation(*dongu, QStringLiteral("kareler"));
}

std::optional<KeyframeAnimation> kareDongusu(const OyuncuDizisi& dizi, double baslangic) {
    const QList<QImage> sira = dizi.sira();
    const double sure = dizi.sure();
    if (sira.size() < 2 || !std::isfinite(sure) || sure <= 0) return std::nullopt;
    KeyframeAnimation kareler(QStringLiteral("contents"));
    kareler.values.reserve(std::size_t(sira.size()));
    for (const QImage& kare : sira)
        kareler.values.emplace_back(kare);
    kareler.calculationMode = CalculationMode::Discrete;
    kareler.duration = sure;
    kareler.repeatCount = kRepeatForever;
    // With 12 ping-pong frames at 24 a second, a pass shows 22 frames in about 0.92 s, so a start
    // of 0.5 shifts the loop by about 0.46 s.
    kareler.timeOffset = baslangic * sure;
    kareler.removedOnCompletion = false;
    return kareler;
}

QRectF Oyuncu::cerceve() const {
    const QPointF p = kok->presentation().position;
    const double w = dizi.boyut.width(), h = dizi.boyut.height();
    // Mirroring swaps the distances from the feet to the two sides: with width 100, `merkez` 0.3
    // and the feet at 200, the left side is 170 for a positive `yon` and 130 for a negative one.
    const double sol = yon > 0 ? p.x() - dizi.merkez * w : p.x() - (1 - dizi.merkez) * w;
    return QRectF(sol, p.y(), w, h);
}
