#pragma once

#include "Platform/layers/Layers.h"
#include "Snow.h"
#include "SnowFlakeSprites.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <map>
#include <tuple>
#include <vector>

// The snow panel's content view: the flakes (soft white discs from the instance list the render step fills),
// the pile outline and up to four snowballs, bottom to top, in the snow screen's local points (origin bottom
// left, y up). A press and release on grabbable snow become the controller's grab calls.
//
// The flakes are composited from pre-drawn soft discs, under the layer tree. The piles are drawn in stretches
// of their own (`pileLayer` holds the outline of them all and is not drawn itself), so that snow settling in
// one place redraws and repaints only the stretch there.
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
    // Gives the pile layer the outline of every pile, repainting only the piles whose outline changed.
    void setPileOutlines(const SnowPileOutlines& outlines);

    // What the next paint repaints, in view pixels (y down): the flakes where they were and where they are,
    // the piles that changed and the balls that moved. The X server and the compositing manager then copy
    // only that much of the screen-sized window.
    QRegion pendingDamage() const { return damage_; }
    // The height of the rows the flakes' damage is rounded out to, in pixels.
    static constexpr int kDamageRow = 16;
    // Most rectangles one paint of the damage holds; a larger damage is painted in several.
    static constexpr int kRectsPerPaint = 256;

    int draws = 0;     // frames asked for (tests)
    int pileDraws = 0; // pile stretches drawn (tests)

    void layerChanged(const platform::layers::Layer& layer) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void addDamage(const QRect& r);
    void addDamage(const QRegion& r);
    // Paints the damage gathered since the last time, in batches.
    void present();
    // The pixels flake i covers, y down.
    QRect flakeRect(const Instance& f) const;
    QRect ballRect(const SnowController::BallShape& s) const;

    // Shows these outlines on the pile tiles and damages what changed.
    void showPiles(const SnowPileOutlines& outlines);

    // One stretch of one pile's outline, as a picture of its own. Stretches lie on a grid that moves with
    // the pile, so a pile carried by its window moves its pictures instead of drawing them again.
    struct PileChunk {
        QRect pixels;               // where the picture goes, in view pixels (y down)
        QPoint shift;               // the anchor's whole points, in view pixels (x right, y down)
        std::vector<QPointF> shape; // the outline's points that show in it, about the anchor
        QImage image;               // at least the stretch's size; its top left part is shown
    };
    void drawChunk(PileChunk& chunk, const QPainterPath& outline);

    SnowFlakeSprites sprites_;
    std::vector<QRect> shownFlakes_; // where the flakes of the last draw() are
    std::vector<QRect> shownBalls_;  // where the balls of the last setBalls() are
    // By edge key, ghost, piece (the edges of one key in their order: the parts of a window's top that show)
    // and stretch.
    std::map<std::tuple<quint32, bool, int, int>, PileChunk> chunks_;

    bool ownChange_ = false; // the layer changes this view makes itself, with their damage known
    bool presentQueued_ = false;
    QRegion damage_;
};

// The union of the boxes within `bounds`, each box's top and bottom rounded out to rows of `rowHeight`
// pixels (counted from the top of `bounds`); across, the boxes are kept as they are.
QRegion rowRegion(const std::vector<QRect>& boxes, const QRect& bounds, int rowHeight);

// The damage in batches of whole bands of rectangles, top to bottom, each holding at most `maxRects`
// rectangles unless one band alone holds more; together they are the damage.
std::vector<QRegion> damageBatches(const QRegion& damage, int maxRects);
