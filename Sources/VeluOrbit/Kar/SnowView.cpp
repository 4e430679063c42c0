#include "SnowView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace platform::layers;

namespace {

const QColor kPileFill = QColor::fromRgbF(1, 1, 1, 0.97f);
const QColor kPileStroke = QColor::fromRgbF(0.74f, 0.81f, 0.92f, 0.55f);
constexpr double kPileLine = 0.5;

// Piles are drawn in stretches this many points wide, on columns that move with each pile.
constexpr int kChunkWidth = 128;
// How far beyond a stretch's sides the outline still shows in it: curve control points lie within half a
// column of the curve, and the stroke and its smoothing reach a pixel and a bit.
constexpr double kChunkReach = 6;

// Whether two outlines of one stretch look alike: the same points, none of them more than an eighth of a
// point apart. Settled snow creeps by hundredths of a point as it slumps, and redrawing for that changes no
// pixel worth the cost; what is drawn follows once the difference adds up.
bool looksAlike(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    constexpr double kSlack = 0.125;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].x() - b[i].x()) > kSlack || std::fabs(a[i].y() - b[i].y()) > kSlack) return false;
    return true;
}

// The part of a pile outline that shows between x `lo` and `hi`, closed along its bottom line outside them,
// which fills and strokes exactly as the whole outline does between them. A pile outline is the edge line,
// a run of curves through the column tops, back down to the edge line and along the bottom line half a point
// below it; any other path, or one whose curves do not run left to right, is given whole. Drawing a stretch
// from its part costs what the stretch holds, not what the whole pile holds.
QPainterPath outlinePart(const QPainterPath& path, double lo, double hi) {
    const int n = path.elementCount();
    if (n < 5 || path.elementAt(0).type != QPainterPath::MoveToElement ||
        path.elementAt(1).type != QPainterPath::LineToElement)
        return path;
    int end = 2; // past the last curve
    while (end + 2 < n && path.elementAt(end).type == QPainterPath::CurveToElement &&
           path.elementAt(end + 1).type == QPainterPath::CurveToDataElement &&
           path.elementAt(end + 2).type == QPainterPath::CurveToDataElement)
        end += 3;
    const int curves = (end - 2) / 3;
    const int tail = n - end;
    if (curves == 0 || tail < 2 || tail > 3) return path;
    for (int i = end; i < n; ++i)
        if (path.elementAt(i).type != QPainterPath::LineToElement) return path;

    auto point = [&](int i) { return QPointF(path.elementAt(i)); };
    // The x span of each curve, with its start and control points; the part runs from the first curve that
    // reaches lo..hi to the last, and every curve outside it must lie wholly to its side.
    std::vector<std::pair<double, double>> spans(static_cast<size_t>(curves));
    int first = -1, last = -1;
    for (int j = 0; j < curves; ++j) {
        const int at = 2 + 3 * j;
        const QPointF from = point(at - 1), c1 = point(at), c2 = point(at + 1), to = point(at + 2);
        spans[size_t(j)] = {std::min({from.x(), c1.x(), c2.x(), to.x()}),
                            std::max({from.x(), c1.x(), c2.x(), to.x()})};
        if (spans[size_t(j)].second >= lo && spans[size_t(j)].first <= hi) {
            if (first < 0) first = j;
            last = j;
        }
    }
    if (first < 0 || (first == 0 && last == curves - 1)) return path;
    for (int j = 0; j < first; ++j)
        if (spans[size_t(j)].second >= lo) return path;
    for (int j = last + 1; j < curves; ++j)
        if (spans[size_t(j)].first <= hi) return path;

    const double bottom = point(0).y();
    QPainterPath part;
    part.setFillRule(path.fillRule());
    if (first == 0) {
        part.moveTo(point(0));
        part.lineTo(point(1));
    } else {
        const QPointF start = point(2 + 3 * first - 1);
        part.moveTo(start.x(), bottom);
        part.lineTo(start);
    }
    for (int j = first; j <= last; ++j) {
        const int at = 2 + 3 * j;
        part.cubicTo(point(at), point(at + 1), point(at + 2));
    }
    if (last == curves - 1) {
        part.lineTo(point(end));
        part.lineTo(point(end + 1));
    } else {
        part.lineTo(point(2 + 3 * last + 2).x(), bottom);
    }
    part.closeSubpath();
    return part;
}

} // namespace

SnowView::SnowView(QSizeF size, QWidget* parent) : LayerHost(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    buffer.resize(2400);

    const QRectF bounds(0, 0, width(), height());
    pileLayer = ShapeLayer::make();
    pileLayer->setFrame(bounds);
    pileLayer->setContentsScale(2);
    pileLayer->setFillColor(kPileFill);
    pileLayer->setStrokeColor(kPileStroke);
    pileLayer->setLineWidth(kPileLine);
    pileLayer->setLineJoin(LineJoin::Round);
    pileLayer->setHidden(true); // drawn in stretches by the paint event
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
    try {
        buffer.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

QRect SnowView::flakeRect(const Instance& f) const {
    // The disc reaches size + 0.75 from the centre; one pixel more for the smooth scaling.
    const double r = f.size + 0.75;
    const double top = height() - f.y - r;
    return QRect(QPoint(int(std::floor(f.x - r)) - 1, int(std::floor(top)) - 1),
                 QPoint(int(std::ceil(f.x + r)) + 1, int(std::ceil(top + 2 * r)) + 1));
}

QRect SnowView::ballRect(const SnowController::BallShape& s) const {
    // The stretched ball and its border stay within its longest radius of the centre.
    const double reach = s.r * std::max({std::fabs(s.sx), std::fabs(s.sy), 1.0}) * M_SQRT2 + 2;
    const double top = height() - s.center.y() - reach;
    return QRect(QPoint(int(std::floor(s.center.x() - reach)), int(std::floor(top))),
                 QPoint(int(std::ceil(s.center.x() + reach)), int(std::ceil(top + 2 * reach))));
}

QRegion rowRegion(const std::vector<QRect>& boxes, const QRect& bounds, int rowHeight) {
    struct Span {
        int row, x0, x1; // x1 exclusive
    };
    std::vector<Span> spans;
    for (const QRect& box : boxes) {
        const QRect b = box & bounds;
        if (b.isEmpty()) continue;
        const int first = (b.top() - bounds.top()) / rowHeight,
                  last = (b.bottom() - bounds.top()) / rowHeight;
        for (int r = first; r <= last; ++r)
            spans.push_back({r, b.left(), b.right() + 1});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.row != b.row ? a.row < b.row : a.x0 < b.x0; });
    // Rows whose runs are alike and follow each other make one band of rectangles, as a region keeps them.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band, row;
    int bandTop = 0, bandRows = 0;
    auto closeBand = [&] {
        const int top = bounds.top() + bandTop * rowHeight;
        const int bottom = std::min(top + bandRows * rowHeight, bounds.top() + bounds.height());
        for (const auto& [x0, x1] : band)
            rects.emplace_back(x0, top, x1 - x0, bottom - top);
    };
    for (size_t i = 0; i < spans.size();) {
        const int r = spans[i].row;
        row.clear();
        for (; i < spans.size() && spans[i].row == r; ++i) {
            if (!row.empty() && spans[i].x0 <= row.back().second)
                row.back().second = std::max(row.back().second, spans[i].x1);
            else
                row.emplace_back(spans[i].x0, spans[i].x1);
        }
        if (bandRows > 0 && r == bandTop + bandRows && row == band) {
            ++bandRows;
            continue;
        }
        if (bandRows > 0) closeBand();
        band.swap(row);
        bandTop = r;
        bandRows = 1;
    }
    if (bandRows > 0) closeBand();
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

std::vector<QRegion> damageBatches(const QRegion& damage, int maxRects) {
    std::vector<QRegion> batches;
    std::vector<QRect> rects;
    auto close = [&] {
        if (rects.empty()) return;
        QRegion batch;
        batch.setRects(rects.data(), int(rects.size()));
        batches.push_back(std::move(batch));
        rects.clear();
    };
    // A region's rectangles come in bands (rows of equal top and height), top to bottom; a band is never
    // split, so each batch is a banded region of its own.
    auto it = damage.begin();
    while (it != damage.end()) {
        auto bandEnd = it;
        while (bandEnd != damage.end() && bandEnd->top() == it->top())
            ++bandEnd;
        const auto bandRects = int(bandEnd - it);
        if (!rects.empty() && int(rects.size()) + bandRects > maxRects) close();
        rects.insert(rects.end(), it, bandEnd);
        it = bandEnd;
    }
    close();
    return batches;
}

void SnowView::addDamage(const QRect& r) {
    addDamage(QRegion(r));
}

void SnowView::addDamage(const QRegion& r) {
    const QRegion clipped = r & rect();
    if (clipped.isEmpty()) return;
    damage_ += clipped;
    if (presentQueued_) return;
    // Shown once the frame's work is done, so the flakes, piles and balls of one frame go out together.
    presentQueued_ = true;
    QMetaObject::invokeMethod(this, &SnowView::present, Qt::QueuedConnection);
}

void SnowView::present() {
    presentQueued_ = false;
    if (!isVisible() || damage_.isEmpty()) return; // kept until the view is painted
    // Painted and sent in batches of a few hundred rectangles. Every rectangle of a paint goes to the X
    // server as a request of its own, clipped by all the others, and the raster engine keeps a span per
    // rectangle and line of the paint's height; a frame of flakes spread over a large screen is about a
    // thousand rectangles, and both costs grow with the square of that as one paint.
    for (const QRegion& batch : damageBatches(damage_, kRectsPerPaint))
        repaint(batch);
}

void SnowView::draw() {
    ++draws;
    // Only what changes on screen needs a repaint: each flake where it was and where it is now. Across, the
    // damage keeps to the flakes' boxes; down, it is rounded out to rows of 16 pixels. A region's rectangles
    // are banded, so boxes of flakes at other heights would cut one another into many thin rectangles, and
    // every rectangle goes to the X server as a request of its own, which costs far more than the few pixels
    // the finer rows would save.
    const size_t n = size_t(std::max(std::min(count, capacity()), 0));
    std::vector<QRect> boxes;
    boxes.reserve(shownFlakes_.size() + n);
    for (size_t i = 0; i < std::max(n, shownFlakes_.size()); ++i) {
        const QRect now = i < n ? flakeRect(buffer[i]) : QRect();
        const QRect was = i < shownFlakes_.size() ? shownFlakes_[i] : QRect();
        // A flake that moved a little is one box from where it was to where it is: a few pixels more than
        // the two boxes, in one rectangle instead of three. The slot may hold another flake by now (the list
        // fills a gap with its last flake), whose boxes stay apart.
        if (now.intersects(was)) {
            boxes.push_back(now | was);
        } else {
            if (!was.isNull()) boxes.push_back(was);
            if (!now.isNull()) boxes.push_back(now);
        }
        if (i < n) {
            if (i < shownFlakes_.size())
                shownFlakes_[i] = now;
            else
                shownFlakes_.push_back(now);
        }
    }
    shownFlakes_.resize(n);
    addDamage(rowRegion(boxes, rect(), kDamageRow));
}

void SnowView::setPileOutlines(const SnowPileOutlines& outlines) {
    QPainterPath all;
    for (const SnowPileOutline& outline : outlines)
        all.addPath(outline.path);
    ownChange_ = true;
    pileLayer->setPath(all);
    showPiles(outlines);
    ownChange_ = false;
}

void SnowView::showPiles(const SnowPileOutlines& outlines) {
    const double H = height();
    std::map<std::tuple<quint32, bool, int, int>, PileChunk> now;
    std::map<std::pair<quint32, bool>, int> pieces;
    for (const SnowPileOutline& outline : outlines) {
        const QPainterPath& path = outline.path;
        const int piece = pieces[outline.key]++;
        if (path.isEmpty()) continue;
        // The anchor's whole points: the stretches' grid, and what the shapes are compared about.
        const QPointF whole(std::floor(outline.anchor.x()), std::floor(outline.anchor.y()));
        const QPoint shift(int(whole.x()), -int(whole.y()));
        const QRectF box = path.controlPointRect().adjusted(-2, -2, 2, 2);
        const int first = int(std::floor((box.left() - whole.x()) / kChunkWidth));
        const int last = int(std::floor((box.right() - whole.x()) / kChunkWidth));
        // The points in reach of each stretch, and the ends of any line or curve that crosses it, in one pass
        // along the outline.
        std::vector<std::vector<QPointF>> shapes(size_t(last - first + 1));
        QPointF prev;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPointF e = path.elementAt(i);
            const double from = i > 0 ? std::min(prev.x(), e.x()) : e.x();
            const double to = i > 0 ? std::max(prev.x(), e.x()) : e.x();
            const int c0 =
                std::max(first, int(std::floor((from - kChunkReach - whole.x()) / kChunkWidth)) - 2);
            const int c1 = std::min(last, int(std::floor((to + kChunkReach - whole.x()) / kChunkWidth)) + 1);
            for (int c = c0; c <= c1; ++c) {
                const double left = whole.x() + c * kChunkWidth, right = left + kChunkWidth;
                if (!(from <= right + kChunkReach && to >= left - kChunkReach)) continue;
                std::vector<QPointF>& shape = shapes[size_t(c - first)];
                if (i > 0 && (shape.empty() || shape.back() != prev - whole)) shape.push_back(prev - whole);
                shape.push_back(e - whole);
            }
            prev = e;
        }
        for (int c = first; c <= last; ++c) {
            const double left = whole.x() + c * kChunkWidth, right = left + kChunkWidth;
            std::vector<QPointF>& shape = shapes[size_t(c - first)];
            double low = HUGE_VAL, high = -HUGE_VAL;
            for (const QPointF& q : shape) {
                low = std::min(low, q.y() + whole.y());
                high = std::max(high, q.y() + whole.y());
            }
            if (shape.empty()) continue;
            const QRect pixels(
                QPoint(int(std::max(left, std::floor(box.left()))), int(std::floor(H - high - 3))),
                QPoint(int(std::min(right, std::ceil(box.right()))) - 1, int(std::ceil(H - low + 3)) - 1));
            const std::tuple<quint32, bool, int, int> at{outline.key.first, outline.key.second, piece, c};
            PileChunk chunk;
            if (auto old = chunks_.find(at); old != chunks_.end()) {
                chunk = std::move(old->second);
                chunks_.erase(old);
                if (chunk.pixels.translated(-chunk.shift) == pixels.translated(-shift) &&
                    looksAlike(chunk.shape, shape)) {
                    // The same picture, where the pile is now.
                    if (chunk.pixels != pixels) {
                        addDamage(chunk.pixels);
                        addDamage(pixels);
                        chunk.pixels = pixels;
                    }
                    chunk.shift = shift;
                    now.emplace(at, std::move(chunk));
                    continue;
                }
                addDamage(chunk.pixels);
            }
            chunk.pixels = pixels;
            chunk.shift = shift;
            chunk.shape = std::move(shape);
            drawChunk(chunk, outlinePart(path, left - kChunkReach, right + kChunkReach));
            addDamage(pixels);
            now.emplace(at, std::move(chunk));
        }
    }
    for (const auto& gone : chunks_)
        addDamage(gone.second.pixels);
    chunks_ = std::move(now);
}

// The outline (the part of it that reaches the stretch) drawn into the stretch's picture, which keeps only
// its own pixels: exactly what a drawing of the whole outline shows there, so stretches meet without seams.
void SnowView::drawChunk(PileChunk& chunk, const QPainterPath& outline) {
    ++pileDraws;
    // The picture is kept while the stretch fits in it (only its top left part is shown), and with it the
    // painter's engine: the end of a pile under a dragged window changes its size at every frame.
    if (chunk.image.width() < chunk.pixels.width() || chunk.image.height() < chunk.pixels.height())
        chunk.image = QImage(std::max(chunk.pixels.width(), kChunkWidth + 2),
                             (chunk.pixels.height() + 15) / 16 * 16, QImage::Format_ARGB32_Premultiplied);
    if (chunk.image.isNull()) return;
    chunk.image.fill(Qt::transparent);
    QPainterPath path = outline;
    path.setFillRule(Qt::WindingFill);
    QPainter q(&chunk.image);
    q.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    q.translate(-chunk.pixels.left(), height() - chunk.pixels.top());
    q.scale(1, -1);
    q.setPen(Qt::NoPen);
    q.setBrush(kPileFill);
    q.drawPath(path);
    QPen pen(kPileStroke, kPileLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    q.setPen(pen);
    q.setBrush(Qt::NoBrush);
    q.drawPath(path);
}

void SnowView::layerChanged(const Layer& layer) {
    if (ownChange_) return;
    ownChange_ = true;
    if (&layer == pileLayer.get()) // an outline given from outside: drawn as one pile
        showPiles({{{~0u, true}, pileLayer->path(), QPointF()}});
    ownChange_ = false;
    // Changes this view does not make itself: their extent is unknown, so everything is painted again.
    addDamage(rect());
}

void SnowView::setBalls(const std::vector<SnowController::BallShape>& shapes) {
    std::vector<QRect> now;
    for (size_t i = 0; i < shapes.size() && i < ballLayers.size(); ++i)
        now.push_back(ballRect(shapes[i]));
    if (now != shownBalls_) {
        for (const QRect& r : shownBalls_)
            addDamage(r);
        for (const QRect& r : now)
            addDamage(r);
        shownBalls_ = std::move(now);
    }
    ownChange_ = true;
    for (size_t i = 0; i < ballLayers.size(); ++i) {
        const auto& layer = ballLayers[i];
        if (i < shapes.size()) {
            const auto& s = shapes[i];
            layer->setHidden(false);
            layer->setBounds(QRectF(0, 0, 2 * s.r, 2 * s.r));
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
    ownChange_ = false;
}

void SnowView::paintEvent(QPaintEvent* event) {
    damage_ -= event->region();
    QPainter p(this);
    const int n = std::min(count, capacity());
    const double H = height();
    const QRect bounds = event->region().boundingRect();
    for (int i = 0; i < n; ++i) {
        const Instance& f = buffer[size_t(i)];
        if (!bounds.intersects(flakeRect(f))) continue;
        const auto placed = sprites_.place(f.x, H - f.y, f.size, f.alpha);
        p.drawImage(placed.at, *placed.image);
    }
    for (const auto& [at, chunk] : chunks_)
        if (bounds.intersects(chunk.pixels))
            p.drawImage(chunk.pixels.topLeft(), chunk.image, QRect(QPoint(), chunk.pixels.size()));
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

QPainterPath SnowController::pilePath() const {
    QPainterPath path;
    for (const SnowPileOutline& outline : pileOutlines())
        path.addPath(outline.path);
    return path;
}

SnowPileOutlines SnowController::pileOutlines() const {
    SnowPileOutlines out;
    const double left = screen.frame.x();
    auto addEdge = [&](const Edge& e, bool ghost) {
        auto it = piles.find(e.key);
        if (it == piles.end()) return;
        const Pile& pile = it->second;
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
        // Drawn ahead by whole points, so that the pile's pictures move with it rather than being drawn anew.
        QPointF off;
        if (auto l = lead.find(e.key); l != lead.end())
            off = QPointF(std::round(l->second.x()), std::round(l->second.y()));
        QPainterPath path;
        const double base = e.y + off.y();
        const double lo = e.minX + off.x();
        const double hi = e.maxX + off.x();
        const double span = std::clamp(0.42 * (e.maxX - e.minX), 9.0, 34.0);
        path.moveTo(lo, base - 0.5);
        path.lineTo(lo, base);
        QPointF prev(lo, base);
        for (int i = i0; i <= i1; ++i) {
            const double cx = std::clamp((i + 0.5) * 3 + pile.originX - left + off.x(), lo, hi);
            const double u = std::min(e.maxX - (cx - off.x()), (cx - off.x()) - e.minX) / span;
            const double tp = u >= 1 ? 1 : u <= 0 ? 0 : std::pow(std::sin(u * M_PI / 2), 0.8);
            const QPointF top(cx, base + pile.shown[size_t(i)] * tp);
            path.quadTo(prev, (prev + top) / 2);
            prev = top;
        }
        path.lineTo(hi, base);
        path.lineTo(hi, base - 0.5);
        path.closeSubpath();
        out.push_back({{e.key, ghost}, std::move(path), QPointF(pile.originX - left + off.x(), base)});
    };
    for (const Edge& e : edges)
        addEdge(e, false);
    for (const Edge& e : ghostEdges)
        addEdge(e, true);
    return out;
}
