// The scene's folder: its two pictures, drawn once, and its moves (to a step's place, shake, gulp, raise).
#include "GirisSahnesi.h"
#include "Temel/Renk.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace platform::layers;

namespace {

// Both folder pictures: 600 × 600 pixels for the 150-point unit (4 pixels per point).
constexpr int kPiksel = 600;

// A transparent bitmap and a painter on it whose coordinates have their origin at the bottom left, y up.
struct Tuval {
    QImage resim{kPiksel, kPiksel, QImage::Format_ARGB32_Premultiplied};
    // False when the bitmap could not be allocated; the drawing functions then return a null
    // image, which klasoruCiz does not install.
    bool hazir() const { return !resim.isNull(); }
};

void yukariCevir(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // Together the two steps map y to 600 - y, so the tab's top at 522 lands on row 78. In the
    // opposite order the drawing would fall outside the bitmap.
    p.translate(0, kPiksel);
    p.scale(1, -1);
}

QImage arkaResmi() {
    Tuval t;
    if (!t.hazir()) return {};
    t.resim.fill(Qt::transparent);
    QPainterPath yol;
    // The outline runs from the bottom left along the base, up the right side to the body's top at
    // 480, then over the tab, which reaches 522 on the left.
    yol.moveTo(68.5, 72);
    yol.lineTo(531.5, 72);
    yol.quadTo(577.5, 72, 577.5, 118);
    yol.lineTo(577.5, 434);
    yol.quadTo(577.5, 480, 531.5, 480);
    yol.lineTo(322.5, 480);
    // An S-shaped slope joins the body's top edge to the tab, 42 pixels higher.
    yol.cubicTo(284.5, 480, 290.5, 522, 254.5, 522);
    yol.lineTo(68.5, 522);
    yol.quadTo(22.5, 522, 22.5, 476);
    yol.lineTo(22.5, 118);
    yol.quadTo(22.5, 72, 68.5, 72);
    yol.closeSubpath();
    yol.setFillRule(Qt::WindingFill);

    QLinearGradient g(QPointF(0, 522), QPointF(0, 72));
    g.setColorAt(0, QColor::fromRgbF(1, 0.66f, 0.27f));
    g.setColorAt(1, QColor::fromRgbF(0.96f, 0.42f, 0.22f));
    QPainter p(&t.resim);
    yukariCevir(p);
    p.fillPath(yol, g);
    return t.resim;
}

QImage onResmi() {
    Tuval t;
    if (!t.hazir()) return {};
    t.resim.fill(Qt::transparent);
    // Shares its sides and base with the back picture but ends at 442.8, so 37.2 pixels of the
    // back's body, about 9 points, stay visible above it.
    const QRectF panel(22.5, 72, 555, 442.8 - 72);
    QPainterPath kenar;
    kenar.addRoundedRect(panel, 50, 50);

    QPainter p(&t.resim);
    yukariCevir(p);
    // The gradients below are painted as plain rectangles; this clip is what rounds their corners.
    p.setClipPath(kenar);

    QLinearGradient govde(QPointF(0, 442.8), QPointF(0, 72));
    QColor c1 = QColor::fromRgbF(1, 0.9f, 0.66f), c2 = QColor::fromRgbF(1, 0.7f, 0.36f),
           c3 = QColor::fromRgbF(0.99f, 0.52f, 0.27f);
    // The panel is thinnest at the top and denser towards the base, so what lies behind it shows
    // through most near the opening.
    c1.setAlphaF(0.8f);
    c2.setAlphaF(0.86f);
    c3.setAlphaF(0.94f);
    govde.setColorAt(0, c1);
    govde.setColorAt(0.5, c2);
    govde.setColorAt(1, c3);
    p.fillRect(panel, govde);

    // The sheen lightens only the top 130 pixels: past its end the gradient is fully transparent.
    QLinearGradient parlak(QPointF(0, 442.8), QPointF(0, 312.8));
    parlak.setColorAt(0, QColor(255, 255, 255, qRound(0.42 * 255)));
    parlak.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(panel, parlak);

    QPen cizgi(QColor(255, 255, 255, qRound(0.55 * 255)));
    cizgi.setWidthF(3);
    p.setPen(cizgi);
    p.setBrush(Qt::NoBrush);
    // The 3-pixel line, centred 2 pixels inside the edge, covers 0.5 to 3.5 pixels inward, so the
    // clip does not shave it. The radius shrinks by the same 2, from 50 to 48, to stay parallel to
    // the panel's corner.
    p.drawRoundedRect(panel.adjusted(2, 2, -2, -2), 48, 48);
    return t.resim;
}

} // namespace

void GirisSahnesi::klasoruCiz() {
    const QImage arka = arkaResmi();
    const QImage on = onResmi();

    // The four layers share bounds, anchor and position, so the same transform keeps them aligned.
    // The anchor is at mid-width near the base, making the folder scale and tilt about its foot.
    for (const LayerPtr& k : {klasorArka_, fotoKatmani_, klasorOn_, rozet_}) {
        k->setBounds(QRectF(0, 0, K, K));
        k->setAnchorPoint(QPointF(0.5, altOran));
        k->setPosition(QPointF(klasorX_, 96));
    }
    klasorArka_->setContentsScale(kPiksel / K);
    klasorOn_->setContentsScale(kPiksel / K);
    if (!arka.isNull()) klasorArka_->setContents(arka);
    if (!on.isNull()) klasorOn_->setContents(on);
    // The pictures have four pixels to the point; kept at the screen's scale they are not scaled down
    // again on every frame of the snow.
    klasorArka_->setShouldRasterize(true);
    klasorOn_->setShouldRasterize(true);

    klasorGolge_->setBounds(QRectF(0, 0, 126, 11));
    QPainterPath elips;
    elips.addEllipse(QRectF(0, 0, 126, 11));
    // The layer has no contents of its own; the ground shadow comes entirely from this path.
    klasorGolge_->setShadowPath(elips);
    klasorGolge_->setShadowColor(QColor::fromRgbF(0.02f, 0.06f, 0.2f));
    klasorGolge_->setShadowOpacity(0.55);
    klasorGolge_->setShadowRadius(6);
    klasorGolge_->setShadowOffset(QPointF(0, 0));
    // One point above the folder's anchor, an offset klasoruTasi keeps with y + 1.
    klasorGolge_->setPosition(QPointF(klasorX_, 97));

    // The badge: a white disc with a plus in the middle of the front panel.
    LayerPtr disk = Layer::make();
    disk->setBounds(QRectF(0, 0, 36, 36));
    disk->setCornerRadius(18);
    QColor beyaz(Qt::white);
    beyaz.setAlphaF(0.94f);
    disk->setBackgroundColor(beyaz);
    // The panel's centre in points: 300 / 4 = 75 across and (72 + 442.8) / 2 / 4 = 64.35 up.
    disk->setPosition(QPointF(75, 64.35));
    disk->setShadowColor(Renk::murekkep());
    disk->setShadowOpacity(0.22);
    disk->setShadowRadius(5);
    disk->setShadowOffset(QPointF(0, -2));
    LayerPtr arti = Layer::make();
    arti->setBounds(QRectF(0, 0, 18, 18));
    arti->setPosition(QPointF(18, 18));
    if (const auto resim = simge(QStringLiteral("plus"), 17, Renk::murekkep())) {
        arti->setContents(*resim);
        // Derived from the picture's real width, so a 36-pixel symbol gets scale 2 and fills the
        // 18 points. If there is no symbol the disc stays empty.
        arti->setContentsScale(resim->width() / 18.0);
    }
    disk->addSublayer(arti);
    rozet_->addSublayer(disk);
    rozet_->setOpacity(0);
}

void GirisSahnesi::klasoruTasi(double x, double y, double olcek, bool canli) {
    // The resting place and scale are remembered because klasorYut and klasoruKaldir work out
    // their own moves from them.
    klasorX_ = x;
    klasorY_ = y;
    klasorOlcek_ = olcek;
    const LayerTransform olcekli = LayerTransform::scale(olcek, olcek, 1);
    const QString konum = QStringLiteral("position"), donusum = QStringLiteral("transform");
    for (const LayerPtr& k : {klasorArka_, fotoKatmani_, klasorOn_, rozet_}) {
        yayla(k, konum, QPointF(x, y), 150, 19, canli);
        yayla(k, donusum, olcekli, 150, 19, canli);
    }
    yayla(klasorGolge_, konum, QPointF(x, y + 1), 150, 19, canli);
    yayla(klasorGolge_, donusum, olcekli, 150, 19, canli);
}

void GirisSahnesi::klasoruTitret() {
    if (azHareket_) return;
    KeyframeAnimation a(QStringLiteral("transform.rotation.z"));
    // Angles in radians, the widest about 2.6 degrees. The swings die out by 0.72 of the cycle,
    // 1.08 s, and the folder rests for the remaining 0.42 s before the next round.
    a.values = {0.0, -0.045, 0.045, -0.035, 0.035, -0.02, 0.02, 0.0, 0.0};
    a.keyTimes = {0, 0.08, 0.2, 0.32, 0.44, 0.54, 0.64, 0.72, 1};
    a.duration = 1.5;
    a.repeatCount = kRepeatForever;
    // Only the two folder pictures shake; the photos, badge and shadow keep still. The repeat has
    // no end, so it lasts until the "titre" animation is taken off both.
    for (const LayerPtr& k : {klasorArka_, klasorOn_})
        k->addAnimation(a, QStringLiteral("titre"));
}

void GirisSahnesi::klasorYut(double gecikme) {
    if (azHareket_) return;
    const double o = klasorOlcek_;
    KeyframeAnimation a(QStringLiteral("transform"));
    for (const auto& [sx, sy] : {std::pair{1.0, 1.0}, {1.05, 0.92}, {0.97, 1.06}, {1.01, 0.99}, {1.0, 1.0}})
        a.values.emplace_back(LayerTransform::scale(sx * o, sy * o, 1));
    a.keyTimes = {0, 0.22, 0.52, 0.8, 1};
    a.timingFunctions = {TimingFunction::easeOut(), TimingFunction::easeInEaseOut(),
                         TimingFunction::easeInEaseOut(), TimingFunction::easeOut()};
    a.duration = 0.42;
    for (const LayerPtr& k : {klasorArka_, fotoKatmani_, klasorOn_, rozet_}) {
        // Until a delayed gulp begins the folder keeps its model look (no backwards fill).
        a.beginTime = gecikme > 0 ? k->currentTime() + gecikme : 0;
        k->addAnimation(a, QStringLiteral("yut"));
    }
}

void GirisSahnesi::birakmaAlaniniBoya(bool kalkik, double sure) {
    QColor cizgi, dolgu(255, 255, 255);
    double kalinlik;
    if (kalkik) {
        cizgi = QColor::fromRgbF(0.99f, 0.86f, 0.57f);
        dolgu.setAlphaF(0.2f);
        kalinlik = 2.4;
    } else {
        cizgi = QColor(255, 255, 255);
        cizgi.setAlphaF(0.6f);
        dolgu.setAlphaF(0.09f);
        kalinlik = 1.6;
    }
    const std::pair<QString, LayerValue> degerler[] = {
        {QStringLiteral("strokeColor"), cizgi},
        {QStringLiteral("fillColor"), dolgu},
        {QStringLiteral("lineWidth"), kalinlik},
    };
    for (const auto& [yol, hedef] : degerler) {
        // What is on screen must be read before the model is set, so that a fade interrupted
        // halfway turns back from its present look.
        const LayerValue ekranda = birakmaAlani_->presentationValue(yol);
        birakmaAlani_->setValue(yol, hedef);
        if (sure <= 0) {
            // Without this an earlier fade still running would go on covering the value just set.
            birakmaAlani_->removeAnimation(yol);
            continue;
        }
        BasicAnimation a(yol, ekranda, hedef, sure);
        a.timingFunction = TimingFunction::defaultCurve();
        birakmaAlani_->addAnimation(a, yol);
    }
}

void GirisSahnesi::klasoruKaldir(bool kalk) {
    // Repeated calls with the same state stop here, so they do not restart the springs or the drop
    // area's fade.
    if (kalk == klasorKalkik_) return;
    klasorKalkik_ = kalk;
    birakmaAlaniniBoya(kalk, 0.18);

    LayerTransform hedef = LayerTransform::scale(klasorOlcek_, klasorOlcek_, 1);
    QPointF yer(klasorX_, klasorY_);
    if (kalk) {
        // Raised from scale 1 at y 96, the folder goes to scale 1.09, tilts by about 2.9 degrees
        // and moves to y 105. When lowered, the stored values above are used unchanged.
        hedef.sx = hedef.sy = klasorOlcek_ * 1.09;
        hedef.rz = -0.05;
        yer.ry() += 9;
    }
    // The ground shadow is left out on purpose of these moves: it stays in place while the folder
    // lifts off it.
    for (const LayerPtr& k : {klasorArka_, fotoKatmani_, klasorOn_, rozet_}) {
        yayla(k, QStringLiteral("transform"), hedef, 320, 17);
        yayla(k, QStringLiteral("position"), yer, 320, 17);
    }
}
