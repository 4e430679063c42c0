#pragma once

#include "Platform/layers/Layer.h"

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace platform::x11 {
class CoverWatch;
}

namespace platform::layers {

// A widget that shows a layer tree: the stand-in for a layer-backed view. Its root layer always has the
// widget's bounds as frame (origin bottom left, y up, in points). It repaints only when a layer of its tree
// changes or moves; nothing is drawn behind the layers, so a translucent window shows through where they
// leave it clear.
class LayerHost : public QWidget {
    Q_OBJECT
public:
    explicit LayerHost(QWidget* parent = nullptr);
    ~LayerHost() override;

    const LayerPtr& rootLayer() const { return root_; }
    // Shown and its window exposed: not hidden, not minimised, and not hidden behind other windows when the
    // view watches for that. Layers of a view that is not on screen do not tick; the view wakes the engine
    // again when it is painted or uncovered.
    bool isOnScreen() const;
    // Makes the view stop its frames while other windows cover its window completely (a compositing
    // manager shows such a window as exposed all the same). For a view that fills a window of its own.
    void setStopsWhenCovered(bool stops);
    // Gives the view a root layer of its own (its frame becomes the view's bounds).
    void setRootLayer(const LayerPtr& layer);
    // Cuts the view's corners round: what the layers draw outside the rounded rectangle of its bounds is
    // cleared, as a root layer masking to round bounds would cut it, but without clipping every drawing of
    // the tree to a curve.
    void setCornerRadius(double radius);

    // Draws the tree in points with the painter's current transform as the view's top-left origin, y down
    // (as a QWidget paints); the flip to y-up happens here.
    void renderLayers(QPainter& p) const;
    // The tree at `scale` pixels per point over an opaque background (or transparent when it is invalid).
    QImage renderImage(double scale, const QColor& background = QColor()) const;

    // A layer of the tree changed: the whole view is painted again. A host that knows what its layers
    // cover may repaint less.
    virtual void layerChanged(const Layer&) { update(); }

signals:
    // After every repaint of the widget.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const QPainterPath& cornerCut() const;

    LayerPtr root_;
    x11::CoverWatch* coverWatch_ = nullptr;
    double cornerRadius_ = 0;
    mutable QPainterPath cornerCut_;
    mutable QSizeF cornerCutSize_;
};

} // namespace platform::layers

namespace platform {

// The PNG image of a view's layer tree at twice its point size on the opaque blue-grey sRGB (0.36, 0.47,
// 0.6), or an empty array when the view has no layer tree (it is not a LayerHost), has no area, or encoding
// fails.
QByteArray veluSnapshot(const QWidget* view);

} // namespace platform
