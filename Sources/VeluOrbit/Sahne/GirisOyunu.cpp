#include "GirisOyunu.h"

#include "Platform/desktop/ReduceMotion.h"
#include "Temel/Renk.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace platform::layers;

const QColor GirisOyunu::beyaz = QColor::fromRgbF(1, 1, 1, 1);

namespace {

QColor beyazAlfa(double a) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}
QColor srgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The scene rectangles the screen's furniture is drawn from; the surfaces derive from them.
const QRectF kDock(210, 97, 300, 30);
const QRectF kSolPencere(76, 160, 200, 70);
const QRectF kSagPencere(404, 158, 200, 52);
const QRectF kCerceve(36, 86, 648, 244);

// The top edge of a rectangle in y-up points (QRectF's "bottom").
double ust(const QRectF& r) {
    return r.y() + r.height();
}

} // namespace

GirisOyunu::GirisOyunu(LayerPtr kat, LayerPtr dostKat, LayerPtr efekt)
    : kat_(std::move(kat)), dostKat_(std::move(dostKat)), efekt_(std::move(efekt)),
      kar_(EmitterLayer::make()), azHareket_(platform::reduceMotion()),
      canli_(std::make_shared<const char>(0)), zamanlayici_(std::make_unique<QObject>()) {
    ekraniCiz();
}

GirisOyunu::~GirisOyunu() {
    // A game dropped without being closed must not leave companions standing in the scene.
    kapat();
}

LayerPtr GirisOyunu::kutu(const QRectF& cerceve, const QColor& renk, double kose) const {
    LayerPtr l = Layer::make();
    l->setFrame(cerceve);
    l->setBackgroundColor(renk);
    l->setCornerRadius(kose);
    return l;
}

namespace {

// The little screen's sky picture of the asset folder, read once: every game set-up shows it again.
QImage gokResmi(const QString& klasor) {
    static QHash<QString, QImage> okunan; // main thread only
    const auto it = okunan.constFind(klasor);
    if (it != okunan.cend()) return *it;
    QImageReader okuyucu(klasor + QStringLiteral("/gok.jpg"));
    const QImage gok = okuyucu.read();
    if (!gok.isNull()) okunan.insert(klasor, gok); // a missing picture is looked for again next time
    return gok;
}

} // namespace

std::optional<QImage> GirisOyunu::daire(int r) {
    if (r <= 0) return std::nullopt;
    QImage resim(2 * r, 2 * r, QImage::Format_ARGB32_Premultiplied);
    if (resim.isNull()) return std::nullopt;
    resim.fill(Qt::transparent);
    QPainter p(&resim);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, 2 * r, 2 * r));
    p.end();
    return resim;
}

void GirisOyunu::ekraniCiz() {
    if (!kat_) return;
    const QPointF kayma(ic_.x(), ic_.y()); // scene → screen: subtract the inner rectangle's corner

    // The bezel and the screen with its furniture hold still: they are kept as one picture, drawn without
    // clipping. Only the caps and the snow, above them, are drawn every frame (cut to the screen's corners).
    LayerPtr sabit = Layer::make();
    sabit->setFrame(kat_->bounds());
    sabit->setShouldRasterize(true);
    kat_->addSublayer(sabit);

    // Bezel.
    LayerPtr cerceve = kutu(kCerceve, Renk::murekkep(), 18);
    cerceve->setShadowColor(Renk::murekkep());
    cerceve->setShadowOpacity(0.25);
    cerceve->setShadowRadius(14);
    cerceve->setShadowOffset(QPointF(0, -6));
    cerceve->setBorderColor(beyazAlfa(0.3));
    cerceve->setBorderWidth(1);
    sabit->addSublayer(cerceve);

    // Screen with its sky.
    auto ekran = GradientLayer::make();
    ekran->setFrame(ic_);
    ekran->setCornerRadius(13);
    ekran->setMasksToBounds(true);
    ekran->setColors({srgb(0.09, 0.44, 0.84), srgb(0.24, 0.6, 0.93), srgb(0.62, 0.82, 0.98)});
    ekran->setLocations({0, 0.5, 1});
    ekran->setStartPoint(QPointF(0.5, 1));
    ekran->setEndPoint(QPointF(0.5, 0));
    if (const auto klasor = GirisVarliklari::kok()) {
        const QImage gok = gokResmi(*klasor);
        if (!gok.isNull()) {
            LayerPtr resim = Layer::make();
            resim->setFrame(QRectF(QPointF(0, 0), ic_.size()));
            resim->setContents(gok);
            resim->setContentsGravity(ContentsGravity::ResizeAspectFill);
            resim->setMasksToBounds(true);
            ekran->addSublayer(resim);
        }
    }
    sabit->addSublayer(ekran);
    LayerPtr ustu = Layer::make();
    ustu->setFrame(ic_);
    ustu->setCornerRadius(ekran->cornerRadius());
    ustu->setMasksToBounds(true);
    kat_->addSublayer(ustu);

    // Menu bar with its marks.
    LayerPtr menu = kutu(QRectF(0, ic_.height() - 14, ic_.width(), 14), beyazAlfa(0.24), 0);
    menu->addSublayer(kutu(QRectF(12, 4.5, 8, 5), beyazAlfa(0.95), 2.5));
    for (const QRectF& r : {QRectF(28, 4.5, 26, 5), QRectF(60, 4.5, 20, 5), QRectF(86, 4.5, 22, 5)})
        menu->addSublayer(kutu(r, beyazAlfa(0.7), 2.5));
    ekran->addSublayer(menu);

    // Two windows with their buttons and text lines.
    const QColor dugmeler[3] = {srgb(0.976, 0.41, 0.54), srgb(0.99, 0.8, 0.45), srgb(0.55, 0.82, 0.62)};
    const std::pair<QRectF, std::vector<double>> pencereler[2] = {{kSolPencere, {120, 150, 90}},
                                                                  {kSagPencere, {130, 96}}};
    for (const auto& [r, satirlar] : pencereler) {
        LayerPtr pencere = kutu(r.translated(-kayma), beyazAlfa(0.93), 8);
        pencere->setShadowColor(Renk::murekkep());
        pencere->setShadowOpacity(0.22);
        pencere->setShadowRadius(8);
        pencere->setShadowOffset(QPointF(0, -3));
        const double h = r.height();
        for (int i = 0; i < 3; ++i)
            pencere->addSublayer(kutu(QRectF(9 + 10 * i, h - 13, 6, 6), dugmeler[i], 3));
        for (size_t j = 0; j < satirlar.size(); ++j) {
            QColor cizgi = Renk::murekkep();
            cizgi.setAlphaF(0.1f);
            pencere->addSublayer(kutu(QRectF(12, h - 30 - 13 * double(j), satirlar[j], 6), cizgi, 3));
        }
        ekran->addSublayer(pencere);
    }

    // Dock with seven icons.
    LayerPtr dock = kutu(kDock.translated(-kayma), beyazAlfa(0.42), 11);
    dock->setBorderColor(beyazAlfa(0.75));
    dock->setBorderWidth(1);
    const QColor simgeler[7] = {srgb(0.996, 0.53, 0.32), srgb(0.976, 0.41, 0.54), srgb(0.584, 0.63, 0.99),
                                srgb(0.99, 0.855, 0.57), beyazAlfa(0.96),         Renk::murekkep(),
                                srgb(0.55, 0.82, 0.62)};
    for (int i = 0; i < 7; ++i)
        dock->addSublayer(kutu(QRectF(14 + 39.5 * i, 5, 20, 20), simgeler[i], 6));
    ekran->addSublayer(dock);

    // Surfaces: the dock, the two windows, the folder's lip (fixed: the folder sits small in the corner).
    yuzeyler_ = {
        {ust(kDock), kDock.left() + 26, kDock.right() - 26},
        {ust(kSolPencere), kSolPencere.left() + 30, kSolPencere.right() - 30},
        {ust(kSagPencere), kSagPencere.left() + 30, kSagPencere.right() - 30},
        {143.375, 568, 580},
    };

    // Snow caps on the dock and the windows, growing through the first minute and a half.
    const QRectF kapRect[3] = {kDock, kSolPencere, kSagPencere};
    const double kapGenislik[3] = {kDock.width() - 24, kSolPencere.width() - 10, kSagPencere.width() - 10};
    const size_t kapSayisi = std::min<size_t>(yuzeyler_.size(), 3);
    for (size_t i = 0; i < kapSayisi; ++i) {
        LayerPtr kap = kutu(QRectF(), beyazAlfa(0.96), 2.5);
        kap->setAnchorPoint(QPointF(0.5, 0));
        kap->setPosition(QPointF(kapRect[i].center().x() - kayma.x(), yuzeyler_[i].y - kayma.y() - 0.5));
        kap->setBounds(QRectF(0, 0, kapGenislik[i], 5));
        ustu->addSublayer(kap);
        if (!azHareket_) {
            BasicAnimation birik(QStringLiteral("bounds.size.height"), 0.5, 5.0, 90);
            birik.timingFunction = TimingFunction::easeOut();
            kap->addAnimation(birik, QStringLiteral("birik"));
        }
    }

    // The little screen's own snow, in front of everything on it.
    kar_->setFrame(QRectF(QPointF(0, 0), ic_.size()));
    kar_->setEmitterShape(EmitterShape::Line);
    kar_->setEmitterPosition(QPointF(ic_.width() * 0.5, ic_.height() + 4));
    kar_->setEmitterSize(QSizeF(ic_.width(), 1));
    EmitterCell tane;
    if (const auto disk = daire(6)) tane.contents = *disk;
    tane.birthRate = azHareket_ ? 0 : 11;
    tane.lifetime = 10;
    tane.velocity = 30;
    tane.velocityRange = 12;
    tane.emissionLongitude = -std::numbers::pi / 2;
    tane.emissionRange = 0.35;
    tane.scale = 0.42;
    tane.scaleRange = 0.22;
    tane.alphaRange = 0.3;
    tane.xAcceleration = 1.5;
    kar_->setEmitterCells({tane});
    ustu->addSublayer(kar_);
}

void GirisOyunu::dondur(bool dur) {
    if (dur == donuk_) return;
    donuk_ = dur;
    kar_->setBirthRate(dur ? 0 : 1);
    if (!dostKat_) return;
    const double simdi = LayerEngine::shared().now();
    if (dur) {
        const double t = dostKat_->convertTime(simdi, nullptr);
        dostKat_->setSpeed(0);
        dostKat_->setTimeOffset(t);
    } else {
        const double p = dostKat_->timeOffset();
        dostKat_->setSpeed(1);
        dostKat_->setTimeOffset(0);
        dostKat_->setBeginTime(0);
        dostKat_->setBeginTime(dostKat_->convertTime(simdi, nullptr) - p);
    }
}

void GirisOyunu::kapat() {
    calisiyor_ = false;
    for (const DostPtr& c : dostlar_) {
        ++c->nesil;
        c->kok->removeFromSuperlayer();
    }
    dostlar_.clear();
    // Drop the pending steps of the closed game's companions at once rather than letting them lapse.
    zamanlayici_ = std::make_unique<QObject>();
}

void GirisOyunu::ertele(double saniye, std::function<void()> is) {
    QTimer::singleShot(int(std::lround(std::max(0.0, saniye) * 1000)), Qt::PreciseTimer, zamanlayici_.get(),
                       std::move(is));
}
