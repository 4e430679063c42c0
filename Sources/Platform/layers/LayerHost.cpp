/*
 * Shows a layer tree in a widget. A change in the tree asks for an update, paintEvent flips the
 * painter to y up and lets the root layer draw the whole tree, and painted() follows. renderImage
 * runs the same walk into a picture, which the snapshot function at the end encodes as PNG. The
 * root layer is set in the constructor and replaced but never left null, so painting and resizing
 * use it without a check. Being shown, painted or uncovered wakes the shared engine, which lets
 * the view rest while isOnScreen is false.
 */
#include "Platform/layers/LayerHost.h"

#include "Platform/layers/LayerEngine.h"
#include "Platform/x11/X11Occlusion.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

namespace platform::layers {

LayerHost::LayerHost(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setRootLayer(Layer::make());
}

// Whoever else holds the root layer keeps it alive past this widget, so its pointer back here is
// cleared first.
LayerHost::~LayerHost() {
    if (root_) root_->setHost(nullptr);
}

void LayerHost::setRootLayer(const LayerPtr& layer) {
    if (root_) root_->setHost(nullptr);
    // A null argument gives a new empty layer. The layer then leaves any superlayer before it
    // takes this host, since a root has no parent.
    root_ = layer ? layer : Layer::make();
    root_->removeFromSuperlayer();
    root_->setHost(this);
    root_->setFrame(QRectF(0, 0, width(), height()));
    LayerEngine::shared().timingChanged();
    update();
}

void LayerHost::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    // The cached cut is keyed by size alone. A default QSizeF is -1 by -1, which no widget has, so
    // the next cornerCut() builds it again with the new radius.
    cornerCutSize_ = QSizeF();
    update();
}

const QPainterPath& LayerHost::cornerCut() const {
    const QSizeF size(width(), height());
    if (size != cornerCutSize_) {
        cornerCutSize_ = size;
        QPainterPath all, round;
        all.addRect(QRectF(QPointF(0, 0), size));
        round.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius_, cornerRadius_);
        cornerCut_ = all.subtracted(round);
    }
    return cornerCut_;
}

void LayerHost::renderLayers(QPainter& p) const {
    const QTransform saved = p.transform();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The root of the determinant is the painter's mean scale: at 2 pixels a point the determinant
    // is 4 and the result 2, times the device's own ratio. It never falls below 1.
    Layer::setRenderScale(std::max(1.0, std::sqrt(std::fabs(saved.determinant())) * dpr));
    // Layers composite pictures, which take their smooth edges from bilinear sampling; with the hint off for
    // the whole walk the raster engine keeps each clip path as it rasterised it once.
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Maps layer y to height - y: in a view 100 high, a layer point at y 30 is drawn 70 below the
    // top.
    p.translate(0, height());
    p.scale(1, -1);
    root_->render(p, 1);
    p.setTransform(saved);
    if (cornerRadius_ > 0) {
        const QPainter::CompositionMode mode = p.compositionMode();
        // The walk may leave another opacity behind, and Clear at partial opacity would only thin
        // the corners instead of emptying them.
        p.setOpacity(1);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(cornerCut(), Qt::transparent);
        p.setCompositionMode(mode);
    }
    p.setRenderHint(QPainter::Antialiasing, antialiased);
}

QImage LayerHost::renderImage(double scale, const QColor& background) const {
    // Part pixels are cut off: 101 points at scale 1.5 give 151 pixels. A view or scale without
    // area gives a null image.
    const int w = int(width() * scale), h = int(height() * scale);
    if (w <= 0 || h <= 0) return {};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(background.isValid() ? background : QColor(Qt::transparent));
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    p.scale(scale, scale);
    renderLayers(p);
    p.end();
    return image;
}

void LayerHost::setStopsWhenCovered(bool stops) {
    // The watcher's existence is the setting itself, so asking for the current state does nothing.
    // Removing it wakes the engine, because a covered view may count as on screen again.
    if (stops == (coverWatch_ != nullptr)) return;
    if (!stops) {
        delete coverWatch_;
        coverWatch_ = nullptr;
        LayerEngine::shared().wake();
        return;
    }
    coverWatch_ = new x11::CoverWatch(this);
    connect(coverWatch_, &x11::CoverWatch::coveredChanged, this, [this](bool covered) {
        if (covered) return; // the next frame finds the view off screen and lets the engine rest
        LayerEngine::shared().wake();
        update();
    });
}

bool LayerHost::isOnScreen() const {
    if (!isVisible() || (coverWatch_ && coverWatch_->isCovered())) return false;
    const QWindow* w = window()->windowHandle();
    // The offscreen platform of tests exposes nothing; there a shown view counts as on screen.
    return !w || w->isExposed() || QGuiApplication::platformName() == QLatin1String("offscreen");
}

void LayerHost::paintEvent(QPaintEvent*) {
    // Painted after being minimised or covered away: animations resume.
    LayerEngine::shared().wake();
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        renderLayers(p);
    }
    // The painter's scope has closed by now, so a slot may paint or grab the widget itself.
    emit painted();
}

void LayerHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    root_->setFrame(QRectF(0, 0, width(), height()));
}

void LayerHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Animations and emitters of a hidden host do not tick; let the engine look again.
    LayerEngine::shared().wake();
}

} // namespace platform::layers

namespace platform {

// A null view fails the cast too and gives the empty array.
QByteArray veluSnapshot(const QWidget* view) {
    const auto* host = qobject_cast<const layers::LayerHost*>(view);
    if (!host) return {};
    const QImage image = host->renderImage(2, QColor::fromRgbF(0.36f, 0.47f, 0.6f));
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return {};
    return png;
}

} // namespace platform
