#include "Platform/layers/Layer.h"

#include "Platform/layers/LayerEngine.h"
#include "Platform/layers/LayerHost.h"
#include "Platform/layers/ScaledPictures.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::layers {

namespace {

// Device pixels per point of the tree being drawn; set by the host for each paint.
double gRenderScale = 1;

const QPen& noPen() {
    static const QPen pen(Qt::NoPen);
    return pen;
}

const QBrush& noBrush() {
    static const QBrush brush(Qt::NoBrush);
    return brush;
}

quint64 mix(quint64 h, double v) {
    quint64 bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    h ^= bits + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Where an image of natural size `size` lies in `b` for a gravity; y up.
QRectF gravityRect(const QRectF& b, QSizeF size, ContentsGravity g) {
    double w = size.width(), h = size.height();
    double hx = 0.5, vy = 0.5;
    switch (g) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (w <= 0 || h <= 0) return b;
        const double k = g == ContentsGravity::ResizeAspect ? std::min(b.width() / w, b.height() / h)
                                                            : std::max(b.width() / w, b.height() / h);
        w *= k;
        h *= k;
        break;
    }
    case ContentsGravity::Center:
        break;
    case ContentsGravity::Top:
        vy = 1;
        break;
    case ContentsGravity::Bottom:
        vy = 0;
        break;
    case ContentsGravity::Left:
        hx = 0;
        break;
    case ContentsGravity::Right:
        hx = 1;
        break;
    case ContentsGravity::TopLeft:
        hx = 0, vy = 1;
        break;
    case ContentsGravity::TopRight:
        hx = 1, vy = 1;
        break;
    case ContentsGravity::BottomLeft:
        hx = 0, vy = 0;
        break;
    case ContentsGravity::BottomRight:
        hx = 1, vy = 0;
        break;
    }
    return {b.x() + (b.width() - w) * hx, b.y() + (b.height() - h) * vy, w, h};
}

// Pictures are composited without antialiasing (bilinear sampling smooths their edges); the tree is drawn
// with the hint off. Switching it makes the raster engine rasterise every clip path of the painter again, so
// it is only switched off where a caller left it on.
class NoAntialiasing {
public:
    explicit NoAntialiasing(QPainter& p) : p_(p), was_(p.testRenderHint(QPainter::Antialiasing)) {
        if (was_) p_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~NoAntialiasing() {
        if (was_) p_.setRenderHint(QPainter::Antialiasing, true);
    }
    NoAntialiasing(const NoAntialiasing&) = delete;
    NoAntialiasing& operator=(const NoAntialiasing&) = delete;

private:
    QPainter& p_;
    bool was_;
};

// Draws an image into a rectangle of the painter's space, row 0 at the rectangle's top. Qt's raster engine
// hands a blend of more than about a hundred rows to its worker threads; at the frame rate that wakes them
// many times per frame for little work each, so pictures go in bands low enough to stay on this thread.
void drawInBands(QPainter& p, const QRectF& r, const QImage& image) {
    constexpr int band = 64;
    const int rows = image.height();
    if (rows <= band) {
        p.drawImage(r, image);
        return;
    }
    const double step = r.height() / rows;
    for (int y = 0; y < rows; y += band) {
        const int h = std::min(band, rows - y);
        p.drawImage(QRectF(r.x(), r.y() + y * step, r.width(), h * step), image,
                    QRect(0, y, image.width(), h));
    }
}

// Draws an image upright into a rectangle of the y-up painter space.
void drawUpright(QPainter& p, const QRectF& r, const QImage& image) {
    const QTransform saved = p.transform();
    NoAntialiasing plain(p);
    p.setTransform(QTransform(1, 0, 0, -1, 0, r.top() + r.bottom()) * saved);
    drawInBands(p, r, image);
    p.setTransform(saved);
}

// Three box-blur passes over the alpha of a premultiplied image: close to a Gaussian of the given sigma
// (pixels).
void blurAlpha(QImage& image, double sigma) {
    if (sigma < 0.5) return;
    const int w = image.width(), h = image.height();
    const int r = std::max(1, int(std::lround(sigma * 0.866))); // three passes of 2r+1 ≈ variance sigma²
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& {
                uchar* base = horizontal ? image.scanLine(l) + i * 4 : image.scanLine(i) + l * 4;
                return base[3];
            };
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = at(i);
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < n) ? line[size_t(i)] : 0;
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / (2 * r + 1));
                const int out = i - r, in = i + r + 1;
                if (out >= 0) sum -= line[size_t(out)];
                if (in < n) sum += line[size_t(in)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

} // namespace

Layer::Layer() = default;

Layer::~Layer() {
    LayerEngine::shared().layerGone(this);
    for (auto& l : sublayers_)
        l->superlayer_ = nullptr;
    // Animations still counted by a transaction end here.
    for (auto& e : animations_)
        if (!e.ended && e.transaction) LayerEngine::shared().animationEnded(e.transaction);
}

LayerHost* Layer::host() const {
    const Layer* l = this;
    while (l->superlayer_)
        l = l->superlayer_;
    return l->host_;
}

namespace {
quint64 gTreeStamp = 0;
}

void Layer::subtreeChanged() {
    ++gTreeStamp;
    for (Layer* l = this; l; l = l->superlayer_)
        l->subtreeStamp_ = gTreeStamp;
}

void Layer::changed() {
    ++revision_;
    subtreeChanged();
    if (LayerHost* h = host()) h->layerChanged(*this);
}

void Layer::contentChanged() {
    changed();
}

void Layer::addSublayer(const LayerPtr& layer) {
    insertSublayer(layer, int(sublayers_.size()));
}

void Layer::insertSublayer(const LayerPtr& layer, int index) {
    if (!layer || layer.get() == this) return;
    LayerPtr keep = layer;
    keep->removeFromSuperlayer();
    index = std::clamp(index, 0, int(sublayers_.size()));
    sublayers_.insert(sublayers_.begin() + index, keep);
    keep->superlayer_ = this;
    orderDirty_ = true;
    LayerEngine::shared().timingChanged();
    changed();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    LayerPtr keep = shared_from_this();
    auto& subs = parent->sublayers_;
    subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
    superlayer_ = nullptr;
    parent->orderDirty_ = true;
    LayerEngine::shared().timingChanged();
    parent->changed();
}

void Layer::removeAllSublayers() {
    auto subs = std::move(sublayers_);
    sublayers_.clear();
    for (auto& l : subs)
        l->superlayer_ = nullptr;
    orderDirty_ = true;
    LayerEngine::shared().timingChanged();
    changed();
}

void Layer::setMask(const LayerPtr& mask) {
    mask_ = mask;
    if (mask_) mask_->removeFromSuperlayer();
    changed();
}

#define LAYER_SETTER(Name, Type, field)                                                                      \
    void Layer::Name(Type v) {                                                                               \
        if (model_.field == v) return;                                                                       \
        model_.field = v;                                                                                    \
        changed();                                                                                           \
    }

LAYER_SETTER(setPosition, const QPointF&, position)
LAYER_SETTER(setBounds, const QRectF&, bounds)
LAYER_SETTER(setAnchorPoint, const QPointF&, anchorPoint)
LAYER_SETTER(setTransform, const LayerTransform&, transform)
LAYER_SETTER(setOpacity, double, opacity)
LAYER_SETTER(setHidden, bool, hidden)
LAYER_SETTER(setBackgroundColor, const QColor&, backgroundColor)
LAYER_SETTER(setCornerRadius, double, cornerRadius)
LAYER_SETTER(setBorderWidth, double, borderWidth)
LAYER_SETTER(setBorderColor, const QColor&, borderColor)
LAYER_SETTER(setShadowColor, const QColor&, shadowColor)
LAYER_SETTER(setShadowOpacity, double, shadowOpacity)
LAYER_SETTER(setShadowRadius, double, shadowRadius)
LAYER_SETTER(setShadowOffset, const QPointF&, shadowOffset)
#undef LAYER_SETTER

void Layer::setZPosition(double z) {
    if (model_.zPosition == z) return;
    model_.zPosition = z;
    if (superlayer_) superlayer_->orderDirty_ = true;
    changed();
}

void Layer::setContents(const QImage& image) {
    if (model_.contents.cacheKey() == image.cacheKey() && !image.isNull()) return;
    model_.contents = image;
    changed();
}

QRectF Layer::frame() const {
    const QSizeF s = model_.bounds.size();
    return {model_.position.x() - model_.anchorPoint.x() * s.width(),
            model_.position.y() - model_.anchorPoint.y() * s.height(), s.width(), s.height()};
}

void Layer::setFrame(const QRectF& f) {
    model_.bounds.setSize(f.size());
    model_.position =
        QPointF(f.x() + model_.anchorPoint.x() * f.width(), f.y() + model_.anchorPoint.y() * f.height());
    changed();
}

void Layer::setShadowPath(const std::optional<QPainterPath>& path) {
    shadowPath_ = path;
    ++shapeGeneration_;
    changed();
}

void Layer::setContentsScale(double s) {
    if (s <= 0 || s == contentsScale_) return;
    contentsScale_ = s;
    contentChanged();
}

void Layer::setContentsGravity(ContentsGravity g) {
    gravity_ = g;
    contentChanged();
}

void Layer::setMasksToBounds(bool m) {
    masksToBounds_ = m;
    contentChanged();
}

void Layer::setShouldRasterize(bool r) {
    if (rasterize_ == r) return;
    rasterize_ = r;
    raster_ = QImage();
    rasterStamp_ = rasterSeen_ = ~quint64(0);
    changed();
}

void Layer::setMaximumFrameRate(double hz) {
    const double limit = std::isfinite(hz) && hz > 0 ? hz : 0;
    if (limit == maximumFrameRate_) return;
    maximumFrameRate_ = limit;
    // A running animation below may now ask for another rate.
    LayerEngine::shared().timingChanged();
}

double Layer::frameRateLimit(double display) const {
    double limit = display;
    for (const Layer* l = this; l; l = l->superlayer_)
        if (l->maximumFrameRate_ > 0) limit = std::min(limit, l->maximumFrameRate_);
    return limit;
}

LayerValue Layer::value(QStringView keyPath) const {
    return getValue(model_, parseKeyPath(keyPath));
}

void Layer::setValue(QStringView keyPath, const LayerValue& v) {
    const KeyPath k = parseKeyPath(keyPath);
    if (k == KeyPath::Invalid) return;
    layers::setValue(model_, k, v);
    if (k == KeyPath::ZPosition && superlayer_) superlayer_->orderDirty_ = true;
    changed();
}

const LayerState& Layer::presentation() const {
    if (animations_.empty()) return model_;
    LayerEngine& engine = LayerEngine::shared();
    const double now = engine.now();
    const quint64 stamp = revision_ * 1000003ull + engine.timingGeneration();
    if (now == presentationTime_ && stamp == presentationStamp_) return presentation_;
    presentationTime_ = now;
    presentationStamp_ = stamp;
    presentation_ = model_;
    const double local = localTime(now);
    for (const Entry& e : animations_)
        e.animation->apply(presentation_, model_, local);
    return presentation_;
}

LayerValue Layer::presentationValue(QStringView keyPath) const {
    return getValue(presentation(), parseKeyPath(keyPath));
}

void Layer::setBeginTime(double t) {
    beginTime_ = t;
    LayerEngine::shared().timingChanged();
    LayerEngine::shared().wake();
    changed();
}

void Layer::setSpeed(double s) {
    speed_ = s;
    LayerEngine::shared().timingChanged();
    LayerEngine::shared().wake();
    changed();
}

void Layer::setTimeOffset(double t) {
    timeOffset_ = t;
    LayerEngine::shared().timingChanged();
    LayerEngine::shared().wake();
    changed();
}

double Layer::localTime(double media) const {
    const double parent = superlayer_ ? superlayer_->localTime(media) : media;
    return (parent - beginTime_) * speed_ + timeOffset_;
}

double Layer::currentTime() const {
    return localTime(LayerEngine::shared().now());
}

double Layer::convertTime(double t, const Layer* from) const {
    double media = t;
    for (const Layer* l = from; l; l = l->superlayer_)
        media = l->speed_ != 0 ? (media - l->timeOffset_) / l->speed_ + l->beginTime_ : l->beginTime_;
    return localTime(media);
}

double Layer::effectiveSpeed() const {
    double s = 1;
    for (const Layer* l = this; l; l = l->superlayer_)
        s *= l->speed_;
    return s;
}

void Layer::addAnimation(const Animation& animation, const QString& key) {
    LayerEngine& engine = LayerEngine::shared();
    std::unique_ptr<Animation> copy = animation.clone();
    if (copy->beginTime == 0) copy->beginTime = currentTime();
    static quint64 counter = 0;
    const QString k = key.isEmpty() ? QStringLiteral("#%1").arg(++counter) : key;
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if (it->key == k) {
            if (!it->ended) finishEntry(*it, false);
            animations_.erase(it);
            break;
        }
    }
    Entry e;
    e.key = k;
    e.transaction = engine.currentTransaction();
    if (e.transaction) {
        if (copy->isEndless())
            e.transaction.reset();
        else
            ++e.transaction->pending;
    }
    e.animation = std::move(copy);
    animations_.push_back(std::move(e));
    changed();
    engine.layerAnimated(this);
}

void Layer::finishEntry(Entry& e, bool finished) {
    LayerEngine& engine = LayerEngine::shared();
    e.ended = true;
    if (e.animation->onStop) engine.post([f = e.animation->onStop, finished] { f(finished); });
    if (e.transaction) {
        engine.animationEnded(e.transaction);
        e.transaction.reset();
    }
}

void Layer::removeAnimation(const QString& key) {
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if (it->key == key) {
            if (!it->ended) finishEntry(*it, false);
            animations_.erase(it);
            changed();
            return;
        }
    }
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    auto entries = std::move(animations_);
    animations_.clear();
    for (auto& e : entries)
        if (!e.ended) finishEntry(e, false);
    changed();
}

const Animation* Layer::animation(const QString& key) const {
    for (const auto& e : animations_)
        if (e.key == key) return e.animation.get();
    return nullptr;
}

QStringList Layer::animationKeys() const {
    QStringList keys;
    for (const auto& e : animations_)
        keys << e.key;
    return keys;
}

bool Layer::advance(double now, bool& changedOut) {
    if (animations_.empty()) return false;
    const double local = localTime(now);
    const bool frozen = effectiveSpeed() == 0;
    bool moving = false, removed = false;
    for (Entry& e : animations_) {
        if (e.ended) continue;
        const double t = e.animation->localTime(local);
        if (t >= e.animation->activeDuration()) {
            finishEntry(e, true);
            changedOut = true;
            if (e.animation->removedOnCompletion) removed = true;
        } else if (!frozen && e.animation->speed != 0) {
            moving = true;
        }
    }
    if (removed) {
        animations_.erase(
            std::remove_if(animations_.begin(), animations_.end(),
                           [](const Entry& e) { return e.ended && e.animation->removedOnCompletion; }),
            animations_.end());
        ++revision_;
        subtreeChanged();
    }
    return moving;
}

double Layer::secondsToFirstEnd(double now) const {
    const double speed = effectiveSpeed();
    double first = std::numeric_limits<double>::infinity();
    if (speed == 0) return first;
    const double local = localTime(now);
    for (const Entry& e : animations_) {
        if (e.ended || e.animation->isEndless()) continue;
        const Animation& a = *e.animation;
        // Time running backwards ends at no foreseeable moment: look again at the next frame.
        if (a.speed <= 0 || speed < 0) return 0;
        first = std::min(first, (a.activeDuration() - a.localTime(local)) / a.speed / speed);
    }
    return std::max(0.0, first);
}

QPointF Layer::convertPoint(const QPointF& p, const Layer* from) const {
    QPointF q = p;
    for (const Layer* l = from; l; l = l->superlayer_)
        q = l->presentation().toSuperlayer().map(q);
    QTransform toRoot;
    for (const Layer* l = this; l; l = l->superlayer_)
        toRoot *= l->presentation().toSuperlayer();
    return toRoot.inverted().map(q);
}

Layer* Layer::hitTest(const QPointF& p) {
    const LayerState& s = presentation();
    if (s.hidden || s.opacity <= 0) return nullptr;
    bool ok = false;
    const QPointF lp = s.toSuperlayer().inverted(&ok).map(p);
    if (!ok) return nullptr;
    if (masksToBounds_ && !s.bounds.contains(lp)) return nullptr;
    sortIfNeeded();
    for (auto it = drawOrder_.rbegin(); it != drawOrder_.rend(); ++it)
        if (Layer* hit = const_cast<Layer*>(*it)->hitTest(lp)) return hit;
    return s.bounds.contains(lp) ? this : nullptr;
}

void Layer::sortIfNeeded() const {
    if (!orderDirty_) return;
    orderDirty_ = false;
    drawOrder_.clear();
    for (const auto& l : sublayers_)
        drawOrder_.push_back(l.get());
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [](const Layer* a, const Layer* b) {
        return a->model_.zPosition < b->model_.zPosition;
    });
}

void Layer::render(QPainter& p, double parentOpacity) const {
    const LayerState& s = presentation();
    if (s.hidden) return;
    const double op = parentOpacity * std::clamp(s.opacity, 0.0, 1.0);
    if (op <= 0.002) return;
    const QTransform saved = p.transform();
    p.setTransform(s.toSuperlayer() * saved);
    if (mask_)
        renderMasked(p, s, op);
    else if (!rasterize_ || !renderRasterized(p, s, op))
        renderSelf(p, s, op);
    p.setTransform(saved);
}

bool Layer::subtreeStill() const {
    // Particles live on the clock; an animation, even a paused one, may show something else next frame.
    if (!animations_.empty() || mask_ || dynamic_cast<const EmitterLayer*>(this)) return false;
    for (const LayerPtr& l : sublayers_)
        if (!l->subtreeStill()) return false;
    return true;
}

// What the layer and its sublayers draw, in its own coordinates: its bounds where it draws itself, its
// shadow, and its sublayers' (cut to the bounds when it masks to them).
QRectF Layer::visualRect() const {
    const LayerState& s = presentation();
    if (s.hidden) return {};
    QRectF r;
    const bool drawsItself = (s.backgroundColor.isValid() && s.backgroundColor.alpha() > 0) ||
                             s.borderWidth > 0 || !s.contents.isNull() || hasOwnContent();
    if (drawsItself) r = s.bounds;
    if (const auto extent = contentExtent(s); extent && drawsItself) r = r.united(*extent);
    if (s.shadowOpacity > 0 && s.shadowColor.isValid()) {
        const std::optional<QPainterPath> shape = shadowPath_ ? shadowPath_ : shapeForShadow(s);
        if (shape && !shape->isEmpty()) {
            const double margin = std::ceil(std::max(0.0, s.shadowRadius) * 1.5) + 2;
            r = r.united(
                shape->boundingRect().adjusted(-margin, -margin, margin, margin).translated(s.shadowOffset));
        }
    }
    QRectF subs;
    for (const LayerPtr& l : sublayers_) {
        const QRectF v = l->visualRect();
        if (!v.isEmpty()) subs = subs.united(l->presentation().toSuperlayer().mapRect(v));
    }
    if (masksToBounds_) subs = subs.intersected(s.bounds);
    return r.united(subs);
}

bool Layer::renderRasterized(QPainter& p, const LayerState& s, double op) const {
    // A picture can stand in for the tree only while nothing in it moves and the layer sits upright.
    const QTransform t = p.transform();
    if (t.type() > QTransform::TxScale || !subtreeStill()) return false;
    const bool fresh = !raster_.isNull() && rasterStamp_ == subtreeStamp_ && rasterTransform_ == t &&
                       rasterOpacity_ == op && rasterScale_ == gRenderScale;
    if (!fresh) {
        // Something changed since the last frame: draw the tree once more and make the picture when the
        // change has held, so that a tree changing every frame is not rasterised every frame.
        if (rasterSeen_ != subtreeStamp_ || rasterSeenTransform_ != t) {
            rasterSeen_ = subtreeStamp_;
            rasterSeenTransform_ = t;
            return false;
        }
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QRectF area = t.mapRect(visualRect());
        if (p.device()) area = area.intersected(QRectF(0, 0, p.device()->width(), p.device()->height()));
        const QRect px = QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
        raster_ = QImage();
        rasterStamp_ = subtreeStamp_;
        rasterTransform_ = t;
        rasterOpacity_ = op;
        rasterScale_ = gRenderScale;
        if (area.isEmpty() || qint64(px.width()) * px.height() > 4096ll * 4096ll) return true;
        QImage image(px.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return false;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        rasterOrigin_ = px.topLeft();
        {
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            q.setTransform(t * QTransform::fromTranslate(-px.x() / dpr, -px.y() / dpr));
            renderSelf(q, s, op);
        }
        raster_ = image;
    }
    if (raster_.isNull()) return true;
    p.setTransform(QTransform());
    p.setOpacity(1);
    const double dpr = raster_.devicePixelRatio();
    drawInBands(p,
                QRectF(rasterOrigin_.x() / dpr, rasterOrigin_.y() / dpr, raster_.width() / dpr,
                       raster_.height() / dpr),
                raster_);
    return true;
}

void Layer::setRenderScale(double scale) {
    gRenderScale = scale > 0 ? scale : 1;
}

void Layer::renderSelf(QPainter& p, const LayerState& s, double op) const {
    if (s.shadowOpacity > 0 && s.shadowColor.isValid() && s.shadowColor.alpha() > 0) drawShadow(p, s, op);
    const bool background = s.backgroundColor.isValid() && s.backgroundColor.alpha() > 0;
    const bool border = s.borderWidth > 0 && s.borderColor.isValid() && s.borderColor.alpha() > 0;
    if (background || border || !s.contents.isNull() || hasOwnContent()) {
        p.setOpacity(op);
        // A lone picture (sprite frames, text already rasterised) is composited as it is; anything else goes
        // through the backing image.
        const bool plain = !background && !border && !masksToBounds_;
        if (plain && !s.contents.isNull() && !hasOwnContent())
            drawContents(p, s);
        else if (plain && s.contents.isNull() && drawsOwnImage())
            drawContent(p, s);
        else if (cachesContent())
            drawBacking(p, s);
        else
            drawContent(p, s);
    }
    if (!sublayers_.empty()) {
        sortIfNeeded();
        if (masksToBounds_) {
            p.save();
            const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
            if (r <= 0) {
                p.setClipRect(s.bounds, Qt::IntersectClip);
            } else {
                if (clipRect_ != s.bounds || clipRadius_ != r) {
                    clipPath_ = QPainterPath();
                    clipPath_.addRoundedRect(s.bounds, r, r);
                    clipRect_ = s.bounds;
                    clipRadius_ = r;
                }
                p.setClipPath(clipPath_, Qt::IntersectClip);
            }
        }
        for (const Layer* l : drawOrder_)
            l->render(p, op);
        if (masksToBounds_) p.restore();
    }
}

// The layer's own drawing (background, contents, shape, gradient or text, border) is rasterised once into a
// backing image at the tree's pixel scale, with a clear pixel all round, and redrawn only when something it
// shows changes. Each frame then only composites that image under the layer's transform and opacity with
// bilinear sampling, which also smooths its edges: far cheaper than filling antialiased shapes with blending
// every frame, and free of allocations.
void Layer::drawBacking(QPainter& p, const LayerState& s) const {
    const double k = gRenderScale;
    QRectF area = s.bounds;
    if (const auto extent = contentExtent(s); extent && !masksToBounds_) area = area.united(*extent);
    const double pad = 1 / k;
    area.adjust(-pad, -pad, pad, pad);
    const QSize px(int(std::ceil(area.width() * k)), int(std::ceil(area.height() * k)));
    if (px.isEmpty()) return;
    if (qint64(px.width()) * px.height() > 4096ll * 4096ll) { // too large to keep: draw directly
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        drawOwn(p, s);
        p.restore();
        return;
    }
    quint64 key = 0xcbf29ce484222325ull;
    for (double v : {s.bounds.x(),
                     s.bounds.y(),
                     s.bounds.width(),
                     s.bounds.height(),
                     s.cornerRadius,
                     s.borderWidth,
                     double(s.backgroundColor.isValid() ? s.backgroundColor.rgba() : 0x1234567u),
                     double(s.borderColor.rgba()),
                     double(s.contents.cacheKey()),
                     double(s.fillColor.rgba()),
                     double(s.strokeColor.isValid() ? s.strokeColor.rgba() : 0x7654321u),
                     s.lineWidth,
                     s.lineDashPhase,
                     s.strokeStart,
                     s.strokeEnd,
                     s.startPoint.x(),
                     s.startPoint.y(),
                     s.endPoint.x(),
                     s.endPoint.y(),
                     double(contentGeneration_),
                     double(shapeGeneration_),
                     k})
        key = mix(key, v);
    if (key != backingKey_ || backing_.size() != px) {
        backingKey_ = key;
        if (backing_.size() != px) backing_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
        if (backing_.isNull()) return;
        backing_.fill(Qt::transparent);
        QPainter q(&backing_);
        q.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        // Rows top down (the tree is y up), so that the picture composites upright without scaling.
        q.translate(0, px.height());
        q.scale(k, -k);
        q.translate(-area.topLeft());
        drawOwn(q, s);
    }
    if (backing_.isNull()) return;
    drawUpright(p, QRectF(area.topLeft(), QSizeF(px.width() / k, px.height() / k)), backing_);
}

void Layer::drawOwn(QPainter& p, const LayerState& s) const {
    const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
    if (s.backgroundColor.isValid() && s.backgroundColor.alpha() > 0) {
        if (r <= 0) {
            p.fillRect(s.bounds, s.backgroundColor);
        } else {
            p.setPen(noPen());
            p.setBrush(s.backgroundColor);
            p.drawRoundedRect(s.bounds, r, r);
        }
    }
    if (!s.contents.isNull()) {
        if (masksToBounds_) {
            p.save();
            if (r <= 0) {
                p.setClipRect(s.bounds, Qt::IntersectClip);
            } else {
                QPainterPath clip;
                clip.addRoundedRect(s.bounds, r, r);
                p.setClipPath(clip, Qt::IntersectClip);
            }
            drawContents(p, s);
            p.restore();
        } else {
            drawContents(p, s);
        }
    }
    if (hasOwnContent()) drawContent(p, s);
    if (s.borderWidth > 0 && s.borderColor.isValid() && s.borderColor.alpha() > 0) {
        const double half = s.borderWidth / 2;
        const QRectF rect = s.bounds.adjusted(half, half, -half, -half);
        const double rad = std::max(0.0, r - half);
        QPen pen(s.borderColor, s.borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(noBrush());
        if (rad > 0)
            p.drawRoundedRect(rect, rad, rad);
        else
            p.drawRect(rect);
    }
}

namespace {
// A picture drawn at another size than this long before is changing size frame by frame.
constexpr double kResizingSeconds = 0.1;
} // namespace

void Layer::drawContents(QPainter& p, const LayerState& s) const {
    const QSizeF natural(s.contents.width() / contentsScale_, s.contents.height() / contentsScale_);
    const QRectF r = gravityRect(s.bounds, natural, gravity_);
    const QTransform t = p.transform();
    const QRectF onScreen = t.mapRect(r);
    const QSize size(int(std::lround(onScreen.width())), int(std::lround(onScreen.height())));
    // A picture the painter would have to scale (a sprite frame of two pixels to the point on a screen of
    // one) is drawn from a copy at the size it takes on the screen instead, made once per picture, size and
    // facing and shared by all layers (a sprite's frames take turns, and walkers of one clip follow each
    // other), so that no frame scales pictures again. While the size changes from frame to frame (a layer
    // growing or shrinking) no copy would be used twice: the painter scales it then.
    const double now = LayerEngine::shared().now();
    const bool resizing = size != contentsDrawnSize_ && now - contentsDrawnAt_ < kResizingSeconds;
    contentsDrawnSize_ = size;
    contentsDrawnAt_ = now;
    if (t.type() > QTransform::TxScale || size == s.contents.size() || size.isEmpty() || resizing ||
        qint64(size.width()) * size.height() > 2048ll * 2048ll) {
        drawUpright(p, r, s.contents);
        return;
    }
    // The tree is y up: an upright picture has a device y scale below zero.
    const bool mirrorX = t.m11()<0, mirrorY = t.m22()> 0;
    const QImage& copy = ScaledPictures::shared().at(s.contents, size, mirrorX, mirrorY);
    p.setTransform(QTransform());
    NoAntialiasing plain(p);
    drawInBands(p, QRectF(onScreen.topLeft(), QSizeF(size)), copy);
    p.setTransform(t);
}

void Layer::drawContent(QPainter&, const LayerState&) const {}

std::optional<QPainterPath> Layer::shapeForShadow(const LayerState& s) const {
    if (!s.backgroundColor.isValid() || s.backgroundColor.alpha() == 0) return std::nullopt;
    QPainterPath path;
    const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
    if (r > 0)
        path.addRoundedRect(s.bounds, r, r);
    else
        path.addRect(s.bounds);
    return path;
}

void Layer::drawShadow(QPainter& p, const LayerState& s, double op) const {
    // The blurred shape is made once at two pixels per point and reused until its shape, blur or colour
    // change; moving, scaling and fading the layer only redraw the cached picture.
    quint64 key = 1469598103934665603ull;
    key = mix(key, s.bounds.x()), key = mix(key, s.bounds.y()), key = mix(key, s.bounds.width());
    key = mix(key, s.bounds.height()), key = mix(key, s.cornerRadius), key = mix(key, s.shadowRadius);
    key = mix(key, double(s.shadowColor.rgb())), key = mix(key, double(shapeGeneration_));
    key = mix(key, double(s.backgroundColor.isValid()));
    if (key != shadowKey_) {
        shadowKey_ = key;
        shadowImage_ = QImage();
        const std::optional<QPainterPath> shape = shadowPath_ ? shadowPath_ : shapeForShadow(s);
        if (!shape || shape->isEmpty()) return;
        const double k = 2;
        const double margin = std::ceil(std::max(0.0, s.shadowRadius) * 1.5) + 2;
        const QRectF area = shape->boundingRect().adjusted(-margin, -margin, margin, margin);
        QImage image(int(std::ceil(area.width() * k)), int(std::ceil(area.height() * k)),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        image.fill(Qt::transparent);
        {
            QPainter q(&image);
            q.setRenderHint(QPainter::Antialiasing);
            q.scale(k, k);
            q.translate(-area.topLeft());
            q.fillPath(*shape, Qt::black);
        }
        blurAlpha(image, s.shadowRadius / 2 * k);
        {
            QPainter q(&image);
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor c = s.shadowColor;
            c.setAlpha(255);
            q.fillRect(image.rect(), c);
        }
        shadowImage_ = image;
        shadowRect_ = QRectF(area.topLeft(), QSizeF(image.width() / k, image.height() / k));
    }
    if (shadowImage_.isNull()) return;
    p.setOpacity(op * std::clamp(s.shadowOpacity, 0.0, 1.0) * s.shadowColor.alphaF());
    NoAntialiasing plain(p);
    p.drawImage(shadowRect_.translated(s.shadowOffset), shadowImage_);
}

void Layer::renderMasked(QPainter& p, const LayerState& s, double op) const {
    const LayerState& m = mask_->presentation();
    if (m.hidden || m.opacity <= 0) return;
    // Common case: a plain layer's colour seen through an image mask (an icon). Tint the mask image once.
    if (sublayers_.empty() && s.contents.isNull() && !hasOwnContent() && mask_->sublayers_.empty() &&
        !m.contents.isNull() && !mask_->hasOwnContent()) {
        if (!s.backgroundColor.isValid() || s.backgroundColor.alpha() == 0) return;
        if (s.shadowOpacity > 0) drawShadow(p, s, op);
        if (tintedKey_ != quint64(m.contents.cacheKey()) || tintedColor_ != s.backgroundColor) {
            tintedKey_ = quint64(m.contents.cacheKey());
            tintedColor_ = s.backgroundColor;
            tinted_ = m.contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter q(&tinted_);
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor c = s.backgroundColor;
            c.setAlpha(255);
            q.fillRect(tinted_.rect(), c);
        }
        const QTransform saved = p.transform();
        p.setTransform(m.toSuperlayer() * saved);
        p.setOpacity(op * std::clamp(m.opacity, 0.0, 1.0) * s.backgroundColor.alphaF());
        const QSizeF natural(tinted_.width() / mask_->contentsScale_,
                             tinted_.height() / mask_->contentsScale_);
        drawUpright(p, gravityRect(m.bounds, natural, mask_->gravity_), tinted_);
        p.setTransform(saved);
        return;
    }
    // General case: draw the layer and the mask off screen, keep the layer where the mask is opaque.
    const QRectF device(QPointF(0, 0), QSizeF(p.device()->width(), p.device()->height()));
    const QRect area = p.transform().mapRect(s.bounds).intersected(device).toAlignedRect();
    if (area.isEmpty()) return;
    if (offscreen_.size() != area.size()) {
        offscreen_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        maskBuffer_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    }
    if (offscreen_.isNull() || maskBuffer_.isNull()) return;
    offscreen_.fill(Qt::transparent);
    maskBuffer_.fill(Qt::transparent);
    const QTransform shifted = p.transform() * QTransform::fromTranslate(-area.x(), -area.y());
    {
        QPainter q(&maskBuffer_);
        q.setRenderHints(p.renderHints());
        q.setTransform(shifted);
        mask_->render(q, 1);
    }
    {
        QPainter q(&offscreen_);
        q.setRenderHints(p.renderHints());
        q.setTransform(shifted);
        renderSelf(q, s, 1);
        q.resetTransform();
        q.setOpacity(1);
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.drawImage(0, 0, maskBuffer_);
    }
    const QTransform saved = p.transform();
    p.resetTransform();
    p.setOpacity(op);
    p.drawImage(area.topLeft(), offscreen_);
    p.setTransform(saved);
}

// ---- Shape layer ----

void ShapeLayer::setPath(const QPainterPath& path) {
    path_ = path;
    path_.setFillRule(fillRule_ == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    flatDirty_ = true;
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
    const double w = s.strokeColor.isValid() ? s.lineWidth * std::max(1.0, miterLimit_ / 2) : 0;
    return path_.boundingRect().adjusted(-w, -w, w, w);
}

std::optional<QPainterPath> ShapeLayer::shapeForShadow(const LayerState& s) const {
    if (!path_.isEmpty()) return path_;
    return Layer::shapeForShadow(s);
}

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
        bool drawing = false;
        for (int i = 1; i < poly.size(); ++i) {
            const QLineF seg(poly[i - 1], poly[i]);
            const double len = seg.length();
            const double s0 = run, s1 = run + len;
            run = s1;
            if (s1 < a || s0 > b || len <= 0) {
                drawing = false;
                continue;
            }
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
                if (pattern.size() % 2) pattern << pattern;
                pen_.setDashPattern(pattern);
                pen_.setDashOffset(s.lineDashPhase / s.lineWidth);
            }
        }
        p.setPen(pen_);
        p.setBrush(noBrush());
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
    if (brushDirty_ || brushBounds_ != s.bounds || brushStart_ != s.startPoint || brushEnd_ != s.endPoint) {
        brushDirty_ = false;
        brushBounds_ = s.bounds;
        brushStart_ = s.startPoint;
        brushEnd_ = s.endPoint;
        QGradientStops stops;
        const size_t n = colors_.size();
        for (size_t i = 0; i < n; ++i) {
            double at = i < locations_.size() ? locations_[i] : (n > 1 ? double(i) / double(n - 1) : 0);
            at = std::clamp(at, 0.0, 1.0);
            if (!stops.isEmpty() && at < stops.last().first) at = stops.last().first;
            stops << QGradientStop(at, colors_[i]);
        }
        const QRectF& b = s.bounds;
        auto unit = [&](const QPointF& u) {
            return QPointF(b.x() + u.x() * b.width(), b.y() + u.y() * b.height());
        };
        if (type_ == GradientType::Axial) {
            QLinearGradient g(unit(s.startPoint), unit(s.endPoint));
            g.setStops(stops);
            brush_ = QBrush(g);
        } else {
            QRadialGradient g(QPointF(0, 0), 1);
            g.setStops(stops);
            brush_ = QBrush(g);
            double rx = std::fabs(s.endPoint.x() - s.startPoint.x()) * b.width();
            double ry = std::fabs(s.endPoint.y() - s.startPoint.y()) * b.height();
            if (rx <= 0) rx = ry;
            if (ry <= 0) ry = rx;
            const QPointF c = unit(s.startPoint);
            brush_.setTransform(QTransform(std::max(rx, 1e-6), 0, 0, std::max(ry, 1e-6), c.x(), c.y()));
        }
    }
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
        imageDirty_ = false;
        imageSize_ = s.bounds.size();
        imageScale_ = scale;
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

void EmitterLayer::setSeed(quint32 seed) {
    rng_ = 0x9e3779b97f4a7c15ull ^ (quint64(seed) << 1 | 1);
}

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
    const bool grow = r > std::max(1.0, model_.birthRate);
    model_.birthRate = r;
    if (grow) {
        const auto cells = cells_;
        setEmitterCells(cells);
    }
    changed();
    LayerEngine::shared().layerAnimated(this);
}

double EmitterLayer::random() const {
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    return double((rng_ * 2685821657736338717ull) >> 11) * (1.0 / 9007199254740992.0);
}

void EmitterLayer::emitUntil(double t) const {
    if (particles_.empty()) return;
    double maxLife = 0;
    for (const EmitterCell& c : cells_)
        maxLife = std::max(maxLife, c.lifetime + c.lifetimeRange);
    if (!started_ || t < emittedUntil_) {
        started_ = true;
        head_ = count_ = 0;
        emittedUntil_ = 0;
        std::fill(carry_.begin(), carry_.end(), 0.0);
    }
    const double from = std::max(emittedUntil_, t - maxLife);
    if (t <= from) return;
    const size_t cap = particles_.size();
    for (size_t ci = 0; ci < cells_.size(); ++ci) {
        const EmitterCell& c = cells_[ci];
        const double rate = c.birthRate * model_.birthRate;
        if (rate <= 0 || c.lifetime + c.lifetimeRange <= 0) continue;
        const double start = carry_[ci];
        const double total = start + (t - from) * rate;
        const long births = long(std::floor(total));
        carry_[ci] = total - double(births);
        for (long k = 1; k <= births; ++k) {
            Particle q;
            q.born = from + (double(k) - start) / rate;
            q.life = c.lifetime + (random() * 2 - 1) * c.lifetimeRange;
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
    if (effectiveSpeed() == 0 || model_.hidden) return moving;
    bool emitting = false;
    for (const EmitterCell& c : cells_)
        if (c.birthRate * model_.birthRate > 0 && c.lifetime > 0) emitting = true;
    if (emitting || count_ > 0) {
        emitUntil(localTime(now));
        moving = moving || emitting || count_ > 0;
    }
    return moving;
}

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
        const double x = q.x + q.vx * age + 0.5 * q.ax * age * age;
        const double y = q.y + q.vy * age + 0.5 * q.ay * age * age;
        const double w = c.contents.width() / c.contentsScale * scale;
        const double h = c.contents.height() / c.contentsScale * scale;
        if (upright && q.spin == 0 && q.spin0 == 0) {
            const QSize px(std::max(1, int(std::lround(w * pxX))), std::max(1, int(std::lround(h * pxY))));
            const QImage& picture = sizedContents(q.cell, px, dpr);
            const QPointF centre = saved.map(QPointF(x, y)) * dpr;
            p.setTransform(QTransform());
            p.setOpacity(base * alpha);
            p.drawImage(QPointF(std::round(centre.x() - px.width() / 2.0) / dpr,
                                std::round(centre.y() - px.height() / 2.0) / dpr),
                        picture);
            continue;
        }
        const double a = q.spin0 + q.spin * age;
        const double cs = std::cos(a), sn = std::sin(a);
        p.setTransform(QTransform(cs, sn, sn, -cs, x, y) * saved);
        p.setOpacity(base * alpha);
        p.drawImage(QRectF(-w / 2, -h / 2, w, h), c.contents);
    }
    p.setTransform(saved);
    p.setOpacity(base);
}

} // namespace platform::layers
