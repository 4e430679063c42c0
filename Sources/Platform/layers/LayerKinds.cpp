/*
 * Draws the content of the self-drawing layers from the state passed to drawContent and from
 * settings kept in each layer. Each kind caches what is costly to build (a pen and a trimmed path,
 * a gradient brush, a picture of the text, scaled particle pictures) and rebuilds it when a setter
 * marks it stale or the state no longer matches. A setter that changes something outside a cache's
 * key must therefore reset that cache. The emitter also carries a simulation: advance and drawing
 * both bring its particle ring up to the layer's time before using it.
 */
#include "Platform/layers/Layer.h"
#include "Platform/layers/LayerDrawing.h"
#include "Platform/layers/LayerEngine.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

// The kinds of layer that draw their own content: shapes, gradients, text and particle emitters.

namespace platform::layers {

using namespace drawing;

// ---- Shape layer ----

void ShapeLayer::setPath(const QPainterPath& path) {
    // The path carries its own fill rule, so a new path gets the layer's rule here, and
    // setFillRule passes the current path through again to apply a new one.
    path_ = path;
    path_.setFillRule(fillRule_ == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    flatDirty_ = true;
    // drawContent asks for a trim only when the end is above the start, so no request equals the
    // pair -1, -1 and the old trim is not reused.
    trimStart_ = trimEnd_ = -1;
    ++shapeGeneration_;
    contentChanged();
}

void ShapeLayer::setFillColor(const QColor& c) {
    model_.fillColor = c;
    changed();
}
void ShapeLayer::setStrokeColor(const QColor& c) {
    model_.strokeColor = c;
    changed();
}
void ShapeLayer::setLineWidth(double w) {
    model_.lineWidth = w;
    changed();
}
void ShapeLayer::setLineDashPattern(const std::vector<double>& pattern) {
    dash_ = pattern;
    // The pen's key in drawContent covers colour, width and dash phase only. The dash pattern,
    // cap, join and miter limit are outside it, so their setters spoil the key to have the pen
    // built again.
    penKey_ = ~quint64(0);
    contentChanged();
}
void ShapeLayer::setLineDashPhase(double phase) {
    model_.lineDashPhase = phase;
    changed();
}
void ShapeLayer::setStrokeStart(double s) {
    model_.strokeStart = s;
    changed();
}
void ShapeLayer::setStrokeEnd(double e) {
    model_.strokeEnd = e;
    changed();
}
void ShapeLayer::setFillRule(FillRule r) {
    fillRule_ = r;
    setPath(path_);
}
void ShapeLayer::setLineCap(LineCap c) {
    cap_ = c;
    penKey_ = ~quint64(0);
    contentChanged();
}
void ShapeLayer::setLineJoin(LineJoin j) {
    join_ = j;
    penKey_ = ~quint64(0);
    contentChanged();
}
void ShapeLayer::setMiterLimit(double m) {
    miterLimit_ = m;
    penKey_ = ~quint64(0);
    contentChanged();
}

std::optional<QRectF> ShapeLayer::contentExtent(const LayerState& s) const {
    if (path_.isEmpty()) return std::nullopt;
    // A miter tip can reach half the line width times the miter limit beyond the path: width 2
    // with limit 10 gives a margin of 10. The margin is at least one full width, and without a
    // stroke colour it is 0.
    const double w = s.strokeColor.isValid() ? s.lineWidth * std::max(1.0, miterLimit_ / 2) : 0;
    return path_.boundingRect().adjusted(-w, -w, w, w);
}

std::optional<QPainterPath> ShapeLayer::shapeForShadow(const LayerState& s) const {
    // The shadow follows the whole path, whatever part of it is stroked. Without a path the base
    // class decides.
    if (!path_.isEmpty()) return path_;
    return Layer::shapeForShadow(s);
}

// Cuts the path to a share of its length, counted over all subpaths together. Subpaths of 30 and
// 70 with start 0.2 and end 0.5 give the range 20 to 50: the last 10 of the first and the first 20
// of the second. Curves are flattened to line segments once per path, so an animated stroke end
// only repeats the walk, and a repeated request returns the last result.
const QPainterPath& ShapeLayer::trimmed(double start, double end) const {
    if (start == trimStart_ && end == trimEnd_) return trimmed_;
    trimStart_ = start;
    trimEnd_ = end;
    if (flatDirty_) {
        flat_.clear();
        for (const QPolygonF& poly : path_.toSubpathPolygons())
            flat_.push_back(poly);
        flatDirty_ = false;
    }
    double total = 0;
    for (const QPolygonF& poly : flat_)
        for (int i = 1; i < poly.size(); ++i)
            total += QLineF(poly[i - 1], poly[i]).length();
    const double a = std::clamp(start, 0.0, 1.0) * total, b = std::clamp(end, 0.0, 1.0) * total;
    trimmed_ = QPainterPath();
    double run = 0;
    for (const QPolygonF& poly : flat_) {
        // Starts a new piece for each subpath, so that no line joins the end of one to the start
        // of the next.
        bool drawing = false;
        for (int i = 1; i < poly.size(); ++i) {
            const QLineF seg(poly[i - 1], poly[i]);
            const double len = seg.length();
            const double s0 = run, s1 = run + len;
            run = s1;
            // Segments wholly outside the range are skipped, and so are those without length,
            // which would divide by zero below.
            if (s1 < a || s0 > b || len <= 0) {
                drawing = false;
                continue;
            }
            // Only the segments holding the start or end are cut; for those between them the
            // limits clamp to 0 and 1 and the segment is taken whole.
            const QPointF from = seg.pointAt(std::max(0.0, (a - s0) / len));
            const QPointF to = seg.pointAt(std::min(1.0, (b - s0) / len));
            if (!drawing) {
                trimmed_.moveTo(from);
                drawing = true;
            }
            trimmed_.lineTo(to);
        }
    }
    return trimmed_;
}

void ShapeLayer::drawContent(QPainter& p, const LayerState& s) const {
    if (path_.isEmpty()) return;
    if (s.fillColor.isValid() && s.fillColor.alpha() > 0) {
        if (brush_.color() != s.fillColor || brush_.style() != Qt::SolidPattern) brush_ = QBrush(s.fillColor);
        p.setPen(noPen());
        p.setBrush(brush_);
        p.drawPath(path_);
    }
    if (s.strokeColor.isValid() && s.strokeColor.alpha() > 0 && s.lineWidth > 0 &&
        s.strokeEnd > s.strokeStart) {
        // Gathers the values from the state that shape the pen. While they stay the same from
        // frame to frame, the pen and its dash list are reused.
        quint64 key = 7;
        key = mix(key, double(s.strokeColor.rgba())), key = mix(key, s.lineWidth),
        key = mix(key, s.lineDashPhase);
        if (key != penKey_) {
            penKey_ = key;
            pen_ = QPen(s.strokeColor, s.lineWidth);
            pen_.setCapStyle(cap_ == LineCap::Round    ? Qt::RoundCap
                             : cap_ == LineCap::Square ? Qt::SquareCap
                                                       : Qt::FlatCap);
            pen_.setJoinStyle(join_ == LineJoin::Round   ? Qt::RoundJoin
                              : join_ == LineJoin::Bevel ? Qt::BevelJoin
                                                         : Qt::SvgMiterJoin);
            pen_.setMiterLimit(miterLimit_);
            if (!dash_.empty()) {
                QList<qreal> pattern;
                for (double d : dash_)
                    pattern << std::max(1e-3, d / s.lineWidth);
                // Qt needs dash and gap in pairs, so an odd list is repeated: 3, 1, 2 becomes 3,
                // 1, 2, 3, 1, 2, which swaps dashes and gaps on the second round.
                if (pattern.size() % 2) pattern << pattern;
                pen_.setDashPattern(pattern);
                pen_.setDashOffset(s.lineDashPhase / s.lineWidth);
            }
        }
        p.setPen(pen_);
        p.setBrush(noBrush());
        // The full path is drawn as it is, with its curves and closed corners; a trimmed one
        // consists of open runs of straight segments.
        if (s.strokeStart <= 0 && s.strokeEnd >= 1)
            p.drawPath(path_);
        else
            p.drawPath(trimmed(s.strokeStart, s.strokeEnd));
    }
}

// ---- Gradient layer ----

void GradientLayer::setColors(const std::vector<QColor>& colors) {
    colors_ = colors;
    brushDirty_ = true;
    contentChanged();
}
void GradientLayer::setLocations(const std::vector<double>& locations) {
    locations_ = locations;
    brushDirty_ = true;
    contentChanged();
}
void GradientLayer::setType(GradientType t) {
    type_ = t;
    brushDirty_ = true;
    contentChanged();
}
void GradientLayer::setStartPoint(const QPointF& p) {
    model_.startPoint = p;
    changed();
}
void GradientLayer::setEndPoint(const QPointF& p) {
    model_.endPoint = p;
    changed();
}

void GradientLayer::drawContent(QPainter& p, const LayerState& s) const {
    if (colors_.empty() || s.bounds.isEmpty()) return;
    // The brush depends on the bounds and both points as well as on colours, locations and type.
    // The first three are compared here; the setters of the others raise brushDirty_.
    if (brushDirty_ || brushBounds_ != s.bounds || brushStart_ != s.startPoint || brushEnd_ != s.endPoint) {
        brushDirty_ = false;
        brushBounds_ = s.bounds;
        brushStart_ = s.startPoint;
        brushEnd_ = s.endPoint;
        QGradientStops stops;
        const size_t n = colors_.size();
        for (size_t i = 0; i < n; ++i) {
            // A colour without a location gets its place in an even spread: three colours without
            // locations sit at 0, 0.5 and 1.
            double at = i < locations_.size() ? locations_[i] : (n > 1 ? double(i) / double(n - 1) : 0);
            at = std::clamp(at, 0.0, 1.0);
            // Qt wants stops in rising order, so a location that goes back is held at the one
            // before: 0.6 then 0.4 both land on 0.6.
            if (!stops.isEmpty() && at < stops.last().first) at = stops.last().first;
            stops << QGradientStop(at, colors_[i]);
        }
        const QRectF& b = s.bounds;
        // Start and end points are given as shares of the bounds: 0.5, 0.5 is the centre whatever
        // the size.
        auto unit = [&](const QPointF& u) {
            return QPointF(b.x() + u.x() * b.width(), b.y() + u.y() * b.height());
        };
        if (type_ == GradientType::Axial) {
            QLinearGradient g(unit(s.startPoint), unit(s.endPoint));
            g.setStops(stops);
            brush_ = QBrush(g);
        } else {
            // Built as a circle of radius 1 at the origin, then stretched and moved by the brush's
            // transform, which gives an ellipse. In bounds of 200 by 100 at the origin, start 0.5,
            // 0.5 and end 1, 1 give radii 100 and 50 around the point 100, 50.
            QRadialGradient g(QPointF(0, 0), 1);
            g.setStops(stops);
            brush_ = QBrush(g);
            double rx = std::fabs(s.endPoint.x() - s.startPoint.x()) * b.width();
            double ry = std::fabs(s.endPoint.y() - s.startPoint.y()) * b.height();
            // If the points differ along one axis only, its radius serves for both and the result
            // is a circle. If they coincide, the tiny minimum below keeps the transform
            // invertible.
            if (rx <= 0) rx = ry;
            if (ry <= 0) ry = rx;
            const QPointF c = unit(s.startPoint);
            brush_.setTransform(QTransform(std::max(rx, 1e-6), 0, 0, std::max(ry, 1e-6), c.x(), c.y()));
        }
    }
    // The radius stops at half the shorter side: 30 in a layer of 100 by 20 becomes 10.
    const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
    if (r > 0) {
        p.setPen(noPen());
        p.setBrush(brush_);
        p.drawRoundedRect(s.bounds, r, r);
    } else {
        p.fillRect(s.bounds, brush_);
    }
}

// ---- Text layer ----

void TextLayer::setString(const QString& s) {
    // Setting the same text again keeps the picture and asks for no repaint.
    if (s == text_) return;
    text_ = s;
    imageDirty_ = true;
    contentChanged();
}
void TextLayer::setFont(const QFont& f) {
    font_ = f;
    imageDirty_ = true;
    contentChanged();
}
void TextLayer::setForegroundColor(const QColor& c) {
    color_ = c;
    imageDirty_ = true;
    contentChanged();
}
void TextLayer::setWrapped(bool w) {
    wrapped_ = w;
    imageDirty_ = true;
    contentChanged();
}
void TextLayer::setAlignmentMode(TextAlignment a) {
    alignment_ = a;
    imageDirty_ = true;
    contentChanged();
}

int TextLayer::textFlags() const {
    int flags = Qt::AlignTop;
    if (wrapped_) flags |= Qt::TextWordWrap;
    switch (alignment_) {
    case TextAlignment::Center:
        flags |= Qt::AlignHCenter;
        break;
    case TextAlignment::Right:
        flags |= Qt::AlignRight;
        break;
    case TextAlignment::Justified:
        flags |= Qt::AlignJustify;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    return flags;
}

// Measures text as wrapped and left-aligned, whatever alignment or wrapping a layer has, so the
// result fits a wrapped layer of the same width.
QSizeF TextLayer::measure(const QString& text, const QFont& font, double maxWidth, double maxHeight) {
    const QFontMetricsF fm(font);
    return fm
        .boundingRect(QRectF(0, 0, maxWidth, maxHeight), Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft,
                      text)
        .size();
}

void TextLayer::drawContent(QPainter& p, const LayerState& s) const {
    if (text_.isEmpty() || s.bounds.isEmpty()) return;
    // Text is laid out again for a sharper target (a 2x snapshot), as drawing a text layer into a context
    // does.
    const double scale = std::max(contentsScale_, gRenderScale);
    if (imageDirty_ || imageSize_ != s.bounds.size() || imageScale_ != scale) {
        // The key is stored before the picture is made. If the allocation fails, later frames with
        // the same size and scale find a null picture and return, rather than trying again each
        // time.
        imageDirty_ = false;
        imageSize_ = s.bounds.size();
        imageScale_ = scale;
        // Rounded up so that the last part pixel has room: 10.3 points at scale 2 need 20.6 pixels
        // and get 21.
        image_ = QImage(int(std::ceil(imageSize_.width() * scale)),
                        int(std::ceil(imageSize_.height() * scale)), QImage::Format_ARGB32_Premultiplied);
        if (image_.isNull()) return;
        image_.fill(Qt::transparent);
        QPainter q(&image_);
        q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        q.scale(scale, scale);
        q.setFont(font_);
        q.setPen(color_);
        q.drawText(QRectF(QPointF(0, 0), imageSize_), textFlags(), text_);
    }
    if (image_.isNull()) return;
    drawUpright(p, QRectF(s.bounds.topLeft(), imageSize_), image_);
}

// ---- Emitter layer ----

EmitterLayer::EmitterLayer() = default;

void EmitterLayer::setEmitterShape(EmitterShape s) {
    shape_ = s;
    changed();
}
void EmitterLayer::setEmitterPosition(const QPointF& p) {
    emitterPosition_ = p;
    changed();
}
void EmitterLayer::setEmitterSize(const QSizeF& s) {
    emitterSize_ = s;
    changed();
}

// The generator needs a state other than zero, since zero would yield only zeros. The seed fills
// just the low 33 bits, so the constant's upper bits remain and no seed can cancel it.
void EmitterLayer::setSeed(quint32 seed) {
    rng_ = 0x9e3779b97f4a7c15ull ^ (quint64(seed) << 1 | 1);
}

// Starts the emitter afresh. Particles refer to their cell by index, so those of the old list
// cannot stay, and the scaled pictures go with them. In the pool size, a cell of 20 births a
// second, lifetime 5 and range 1 at layer rate 1 adds 20 * 2 * 6 = 240 to the base of 16; the
// total stops at 100000.
void EmitterLayer::setEmitterCells(const std::vector<EmitterCell>& cells) {
    cells_ = cells;
    sized_.clear();
    carry_.assign(cells_.size(), 0);
    // The pool holds every particle that can be alive at once at up to twice the configured rates.
    double capacity = 16;
    for (const EmitterCell& c : cells_)
        capacity += std::ceil(std::max(0.0, c.birthRate) * std::max(1.0, model_.birthRate) * 2 *
                              std::max(0.0, c.lifetime + c.lifetimeRange));
    particles_.assign(size_t(std::min(capacity, 100000.0)), Particle{});
    head_ = count_ = 0;
    started_ = false;
    changed();
    LayerEngine::shared().layerAnimated(this);
}

void EmitterLayer::setBirthRate(double r) {
    if (model_.birthRate == r) return;
    // Only a rate above both 1 and the old rate needs a larger pool. Going from 1 to 3 builds it
    // anew and drops the live particles; going from 0.5 to 0.9, or down, keeps them.
    const bool grow = r > std::max(1.0, model_.birthRate);
    model_.birthRate = r;
    if (grow) {
        const auto cells = cells_;
        setEmitterCells(cells);
    }
    changed();
    LayerEngine::shared().layerAnimated(this);
}

// An xorshift generator: the top 53 bits of the product, divided by 2 to the 53rd, give a number
// from 0 up to but not including 1. Each call moves the shared state on, so adding or reordering
// calls changes the particles a seed produces.
double EmitterLayer::random() const {
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    return double((rng_ * 2685821657736338717ull) >> 11) * (1.0 / 9007199254740992.0);
}

// Creates the particles born since the last call and drops dead ones from the old end of the ring.
// Calling it again for the same time adds nothing, so advance, drawing and counting may each call
// it.
void EmitterLayer::emitUntil(double t) const {
    if (particles_.empty()) return;
    double maxLife = 0;
    for (const EmitterCell& c : cells_)
        maxLife = std::max(maxLife, c.lifetime + c.lifetimeRange);
    // On the first call, or when time runs backwards, the ring is emptied and emission starts over
    // from time 0. The random state is not rewound.
    if (!started_ || t < emittedUntil_) {
        started_ = true;
        head_ = count_ = 0;
        emittedUntil_ = 0;
        std::fill(carry_.begin(), carry_.end(), 0.0);
    }
    // Particles born more than the longest life ago would be dead already, so a long gap is not
    // replayed: last call at 10, now 100, longest life 6, and births start at 94. A first call at
    // a late time likewise fills the layer at once.
    const double from = std::max(emittedUntil_, t - maxLife);
    if (t <= from) return;
    const size_t cap = particles_.size();
    for (size_t ci = 0; ci < cells_.size(); ++ci) {
        const EmitterCell& c = cells_[ci];
        const double rate = c.birthRate * model_.birthRate;
        if (rate <= 0 || c.lifetime + c.lifetimeRange <= 0) continue;
        // The fraction of a birth left over is carried to the next call, which keeps the rate
        // exact at any frame rate. With carry 0.5, rate 4 and half a second, the total is 2.5: two
        // births, at 0.125 and 0.375 seconds, and 0.5 carried on.
        const double start = carry_[ci];
        const double total = start + (t - from) * rate;
        const long births = long(std::floor(total));
        carry_[ci] = total - double(births);
        for (long k = 1; k <= births; ++k) {
            Particle q;
            q.born = from + (double(k) - start) / rate;
            q.life = c.lifetime + (random() * 2 - 1) * c.lifetimeRange;
            // The range can push a life to zero or below; such a birth counts towards the rate but
            // makes no particle.
            if (q.life <= 0) continue;
            double x = emitterPosition_.x(), y = emitterPosition_.y();
            switch (shape_) {
            case EmitterShape::Point:
                break;
            case EmitterShape::Line:
                x += (random() - 0.5) * emitterSize_.width();
                break;
            case EmitterShape::Rectangle:
                x += (random() - 0.5) * emitterSize_.width();
                y += (random() - 0.5) * emitterSize_.height();
                break;
            case EmitterShape::Circle: {
                // The square root spreads births evenly over the disc; a plain random radius would
                // crowd them at the centre.
                const double a = random() * 2 * M_PI, r = std::sqrt(random());
                x += std::cos(a) * r * emitterSize_.width() / 2;
                y += std::sin(a) * r * emitterSize_.height() / 2;
                break;
            }
            }
            const double angle = c.emissionLongitude + (random() - 0.5) * c.emissionRange;
            const double v = c.velocity + (random() * 2 - 1) * c.velocityRange;
            q.x = x, q.y = y;
            q.vx = std::cos(angle) * v, q.vy = std::sin(angle) * v;
            q.ax = c.xAcceleration, q.ay = c.yAcceleration;
            q.scale = c.scale + (random() * 2 - 1) * c.scaleRange;
            q.scaleSpeed = c.scaleSpeed;
            q.alpha = std::clamp(c.alpha + (random() * 2 - 1) * c.alphaRange, 0.0, 1.0);
            q.alphaSpeed = c.alphaSpeed;
            q.spin = c.spin + (random() * 2 - 1) * c.spinRange;
            q.spin0 = 0;
            q.cell = quint16(ci);
            // When the ring is full, the particle at its head gives way to the new one.
            if (count_ == cap) {
                head_ = (head_ + 1) % cap;
                --count_;
            }
            particles_[(head_ + count_) % cap] = q;
            ++count_;
        }
    }
    emittedUntil_ = t;
    // Drop the dead from the old end.
    while (count_ > 0) {
        const Particle& q = particles_[head_];
        if (t - q.born < q.life) break;
        head_ = (head_ + 1) % cap;
        --count_;
    }
}

int EmitterLayer::liveParticleCount() const {
    const double t = currentTime();
    emitUntil(t);
    int n = 0;
    for (size_t i = 0; i < count_; ++i) {
        const Particle& q = particles_[(head_ + i) % particles_.size()];
        const double age = t - q.born;
        if (age >= 0 && age < q.life) ++n;
    }
    return n;
}

bool EmitterLayer::advance(double now, bool& changedOut) {
    bool moving = Layer::advance(now, changedOut);
    // A stopped or hidden emitter is not brought forward here, and its particles do not count as
    // movement.
    if (effectiveSpeed() == 0 || model_.hidden) return moving;
    bool emitting = false;
    for (const EmitterCell& c : cells_)
        if (c.birthRate * model_.birthRate > 0 && c.lifetime > 0) emitting = true;
    // With the birth rate at zero, the particles still alive keep the layer moving until the ring
    // is empty.
    if (emitting || count_ > 0) {
        emitUntil(localTime(now));
        moving = moving || emitting || count_ > 0;
    }
    return moving;
}

// The returned reference holds only until the next call, which may erase or move the cell's
// copies, so the caller draws it at once. The copies are matched by size and device ratio, and at
// 64 the oldest is dropped.
const QImage& EmitterLayer::sizedContents(quint16 cell, QSize px, double dpr) const {
    if (sized_.size() != cells_.size()) sized_.assign(cells_.size(), {});
    std::vector<QImage>& copies = sized_[cell];
    for (const QImage& c : copies)
        if (c.size() == px && c.devicePixelRatio() == dpr) return c;
    // Sizes vary with each particle's scale; a handful of whole-pixel sizes covers a cell.
    if (copies.size() >= 64) copies.erase(copies.begin());
    QImage copy = cells_[cell]
                      .contents.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(dpr);
    copies.push_back(std::move(copy));
    return copies.back();
}

void EmitterLayer::drawContent(QPainter& p, const LayerState&) const {
    if (cells_.empty() || particles_.empty()) return;
    const double t = currentTime();
    emitUntil(t);
    const double base = p.opacity();
    const QTransform saved = p.transform();
    NoAntialiasing plain(p);
    // On an upright view (y up, not turned) particles that do not spin are drawn from copies of their
    // picture at whole-pixel sizes on whole pixels: a plain blend each, rather than a scaled and filtered
    // drawing per particle. Snow falls about a pixel a frame; the places it skips are below sight.
    const bool upright = saved.type() <= QTransform::TxScale && saved.m11() > 0 && saved.m22() < 0;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double pxX = saved.m11() * dpr, pxY = -saved.m22() * dpr; // device pixels per point
    const size_t cap = particles_.size();
    for (size_t i = 0; i < count_; ++i) {
        const Particle& q = particles_[(head_ + i) % cap];
        const double age = t - q.born;
        if (age < 0 || age >= q.life) continue;
        const EmitterCell& c = cells_[q.cell];
        if (c.contents.isNull()) continue;
        const double alpha = std::clamp(q.alpha + q.alphaSpeed * age, 0.0, 1.0);
        const double scale = q.scale + q.scaleSpeed * age;
        if (alpha <= 0 || scale <= 0) continue;
        // The position comes straight from the age, not from the previous frame, so the path does
        // not depend on the frame rate. Speed 10 and acceleration -4 at age 2 give 20 - 8 = 12
        // from the birthplace.
        const double x = q.x + q.vx * age + 0.5 * q.ax * age * age;
        const double y = q.y + q.vy * age + 0.5 * q.ay * age * age;
        // From picture pixels to points: 64 pixels at contents scale 2 and particle scale 0.5 make
        // 16 points.
        const double w = c.contents.width() / c.contentsScale * scale;
        const double h = c.contents.height() / c.contentsScale * scale;
        if (upright && q.spin == 0 && q.spin0 == 0) {
            const QSize px(std::max(1, int(std::lround(w * pxX))), std::max(1, int(std::lround(h * pxY))));
            const QImage& picture = sizedContents(q.cell, px, dpr);
            const QPointF centre = saved.map(QPointF(x, y)) * dpr;
            // The centre is already in device pixels, so the view's transform is taken off.
            // Rounding the top left corner puts the copy on whole pixels, and dividing by the
            // device ratio undoes the scaling the painter still applies.
            p.setTransform(QTransform());
            p.setOpacity(base * alpha);
            p.drawImage(QPointF(std::round(centre.x() - px.width() / 2.0) / dpr,
                                std::round(centre.y() - px.height() / 2.0) / dpr),
                        picture);
            continue;
        }
        const double a = q.spin0 + q.spin * age;
        const double cs = std::cos(a), sn = std::sin(a);
        // Turns the picture about its centre and flips it, since its rows run down while the
        // layer's y runs up. At angle 0 only the flip remains.
        p.setTransform(QTransform(cs, sn, sn, -cs, x, y) * saved);
        p.setOpacity(base * alpha);
        p.drawImage(QRectF(-w / 2, -h / 2, w, h), c.contents);
    }
    // Each particle set its own transform and opacity, so the painter gets back the ones it came
    // with.
    p.setTransform(saved);
    p.setOpacity(base);
}

} // namespace platform::layers
