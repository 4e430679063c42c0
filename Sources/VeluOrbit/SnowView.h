#pragma once

#include "Platform/layers/Layers.h"
#include "Snow.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <vector>

// The snow panel's content view: the flakes (soft white discs from the instance list the render step fills),
// the pile outline and up to four snowballs, bottom to top, in the snow screen's local points (origin bottom
// left, y up). A press and release on grabbable snow become the controller's grab calls.
//
// The flakes are painted with QPainter from one pre-rendered soft disc, under the layer tree.
class SnowView : public platform::layers::LayerHost {
    Q_OBJECT
public:
    // One drawn flake: x, y, size, alpha (16 bytes, packed).
    struct Instance {
        float x, y, size, alpha;
    };

    explicit SnowView(QSizeF size, QWidget* parent = nullptr);

    QPointer<SnowController> controller;
    std::shared_ptr<platform::layers::ShapeLayer> pileLayer;
    std::vector<std::shared_ptr<platform::layers::GradientLayer>> ballLayers;
    std::vector<Instance> buffer; // capacity() instances
    int count = 0;                // instances written for the next draw

    int capacity() const { return int(buffer.size()); }
    // Room for n instances; false leaves the old buffer in place.
    bool grow(int n);

    // Shows the first `count` instances at the next paint.
    void draw();
    // Shows the first four shapes on the ball layers and hides the rest.
    void setBalls(const std::vector<SnowController::BallShape>& shapes);

    int draws = 0; // frames asked for (tests)

    // The soft disc of the flakes: full alpha within 0.3 of the centre, smooth fall to 0 at the rim.
    static float discAlpha(float d);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage disc_;
    int shownCount_ = 0;
};
