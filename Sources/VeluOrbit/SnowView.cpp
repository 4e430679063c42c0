/*
 * Shows the snow: flakes are painted straight from an instance buffer, with the pile outline and
 * the balls as layers above them, and mouse presses become grabs. Whoever fills the buffer makes
 * room with `grow`, writes the instances and `count`, then calls `draw`, which only requests a
 * repaint; the buffer is read later, in the paint event. The scene has y up and the widget y down,
 * so flakes and mouse points are flipped here. The controller's pile outline is also built here.
 */
#include "SnowView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace platform::layers;

namespace {

constexpr int kDiscPixels = 32;

} // namespace

float SnowView::discAlpha(float d) {
    // A smoothstep run from the rim inwards: at distance 0.65 `t` is 0.5 and so is the alpha.
    const float t = std::clamp((d - 1.0f) / (0.3f - 1.0f), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

SnowView::SnowView(QSizeF size, QWidget* parent) : LayerHost(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    buffer.resize(2400);

    disc_ = QImage(kDiscPixels, kDiscPixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kDiscPixels; ++y)
        for (int x = 0; x < kDiscPixels; ++x) {
            // Samples pixel centres: column 0 gives about -0.97 and column 31 about 0.97, which
            // keeps the disc symmetric.
            const float u = (x + 0.5f) / kDiscPixels * 2 - 1;
            const float v = (y + 0.5f) / kDiscPixels * 2 - 1;
            const int a = int(std::lround(255 * discAlpha(std::hypot(u, v))));
            // White in a premultiplied format carries the alpha in all four channels.
            disc_.setPixel(x, y, qRgba(a, a, a, a));
        }

    const QRectF bounds(0, 0, width(), height());
    pileLayer = ShapeLayer::make();
    pileLayer->setFrame(bounds);
    pileLayer->setContentsScale(2);
    pileLayer->setFillColor(QColor::fromRgbF(1, 1, 1, 0.97f));
    pileLayer->setStrokeColor(QColor::fromRgbF(0.74f, 0.81f, 0.92f, 0.55f));
    pileLayer->setLineWidth(0.5);
    pileLayer->setLineJoin(LineJoin::Round);
    rootLayer()->addSublayer(pileLayer);

    for (int i = 0; i < 4; ++i) {
        auto ball = GradientLayer::make();
        ball->setType(GradientType::Radial);
        ball->setColors({QColor::fromRgbF(1, 1, 1, 1), QColor::fromRgbF(0.8f, 0.87f, 0.96f, 1)});
        ball->setStartPoint(QPointF(0.36, 0.68));
        ball->setEndPoint(QPointF(1.05, -0.05));
        ball->setBorderColor(QColor::fromRgbF(0.62f, 0.72f, 0.88f, 0.9f));
        ball->setBorderWidth(0.75);
        ball->setMasksToBounds(true);
        ball->setContentsScale(2);
        ball->setHidden(true);
        rootLayer()->addSublayer(ball);
        ballLayers.push_back(ball);
    }
}

bool SnowView::grow(int n) {
    if (n <= capacity()) return true;
    // A failed resize leaves the vector's size unchanged, so `capacity` still bounds the drawing
    // correctly.
    try {
        buffer.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SnowView::draw() {
    ++draws;
    // Only what changes on screen needs a repaint: flakes now or flakes before.
    if (count > 0 || shownCount_ > 0) update();
}

void SnowView::setBalls(const std::vector<SnowController::BallShape>& shapes) {
    for (size_t i = 0; i < ballLayers.size(); ++i) {
        const auto& layer = ballLayers[i];
        if (i < shapes.size()) {
            const auto& s = shapes[i];
            layer->setHidden(false);
            layer->setBounds(QRectF(0, 0, 2 * s.r, 2 * s.r));
            // Half the side as corner radius turns the square layer into a circle.
            layer->setCornerRadius(s.r);
            layer->setPosition(s.center);
            layer->setOpacity(s.alpha);
            LayerTransform t;
            t.sx = s.sx;
            t.sy = s.sy;
            t.rz = s.angle;
            layer->setTransform(t);
        } else if (!layer->isHidden()) {
            layer->setHidden(true);
        }
    }
}

void SnowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int n = std::min(count, capacity());
    // Remembered so that `draw` requests one more repaint after the last flake is gone, which
    // clears it from the screen.
    shownCount_ = n;
    const double H = height();
    for (int i = 0; i < n; ++i) {
        const Instance& f = buffer[size_t(i)];
        const double r = f.size + 0.75;
        p.setOpacity(std::clamp(double(f.alpha), 0.0, 1.0));
        // In a view 800 high, a flake at y = 100 with `r` = 3 covers the rows from 697 to 703.
        p.drawImage(QRectF(f.x - r, H - f.y - r, 2 * r, 2 * r), disc_);
    }
    // Otherwise the last flake's opacity would carry over to the layers.
    p.setOpacity(1);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderLayers(p);
}

void SnowView::mousePressEvent(QMouseEvent* event) {
    if (!controller) return;
    const QPointF local = event->position();
    controller->grabBegan(QPointF(local.x(), height() - local.y()));
}

void SnowView::mouseReleaseEvent(QMouseEvent*) {
    if (controller) controller->grabEnded();
}

// Adds one closed outline for each edge whose pile shows snow. Pile columns are 3 points wide and
// counted from `originX`, while edge positions are relative to the screen, so `left` converts
// between the two.
QPainterPath SnowController::pilePath() const {
    QPainterPath path;
    const double left = screen.frame.x();
    auto addEdge = [&](const Edge& e) {
        auto it = piles.find(e.key);
        if (it == piles.end()) return;
        const Pile& pile = it->second;
        // With `left` 0, an edge from 100 to 160 and an origin of 90, columns 3 to 23 are used,
        // cut to those the pile has. Fewer than two columns give no outline.
        const int i0 = std::max(0, int(std::trunc((left + e.minX - pile.originX) / 3)));
        const int i1 =
            std::min(int(pile.shown.size()) - 1, int(std::trunc((left + e.maxX - pile.originX) / 3)));
        if (!(i0 < i1)) return;
        bool some = false;
        for (int i = i0; i <= i1; ++i)
            if (pile.shown[size_t(i)] > 0.3f) {
                some = true;
                break;
            }
        if (!some) return;
        QPointF off;
        // The offset moves the finished outline only; columns and taper are still chosen from the
        // edge's own position.
        if (auto l = lead.find(e.key); l != lead.end()) off = l->second;
        const double base = e.y + off.y();
        const double lo = e.minX + off.x();
        const double hi = e.maxX + off.x();
        // The width of the slope at each end: an edge of 50 gets 21 points, one of 200 the upper
        // limit of 34.
        const double span = std::clamp(0.42 * (e.maxX - e.minX), 9.0, 34.0);
        path.moveTo(lo, base - 0.5);
        path.lineTo(lo, base);
        QPointF prev(lo, base);
        for (int i = i0; i <= i1; ++i) {
            const double cx = std::clamp((i + 0.5) * 3 + pile.originX - left + off.x(), lo, hi);
            const double u = std::min(e.maxX - (cx - off.x()), (cx - off.x()) - e.minX) / span;
            // The height factor is 0 at the edge's ends, about 0.76 halfway up the slope and 1
            // from its full width on, so the snow thins out instead of ending in a wall.
            const double tp = u >= 1 ? 1 : u <= 0 ? 0 : std::pow(std::sin(u * M_PI / 2), 0.8);
            const QPointF top(cx, base + pile.shown[size_t(i)] * tp);
            // Column tops serve as control points and the curve passes through the midpoints
            // between them, which rounds off the steps from column to column.
            path.quadTo(prev, (prev + top) / 2);
            prev = top;
        }
        path.lineTo(hi, base);
        path.lineTo(hi, base - 0.5);
        path.closeSubpath();
    };
    for (const Edge& e : edges)
        addEdge(e);
    for (const Edge& e : ghostEdges)
        addEdge(e);
    return path;
}
