/*
 * Keeps a tree of shared layers and works out what they show at a given moment. Setters write the
 * model and end in changed(), which bumps the revision, stamps the path up to the root and tells
 * the host found there. presentation() plays the animations over a copy of the model at the
 * layer's local time and reuses the result until the clock, the revision or the engine's timing
 * generation moves. Superlayers own their sublayers, which point back through a raw pointer that
 * must be cleared when the two part.
 */
#include "Platform/layers/Layer.h"

#include "Platform/layers/LayerEngine.h"
#include "Platform/layers/LayerHost.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The layer tree: sublayers and masks, the model's properties and their presentation, time, animations,
// hit testing and the drawing order. Drawing is in LayerDrawing.cpp, the kinds of layer in LayerKinds.cpp.

namespace platform::layers {

Layer::Layer() = default;

// Sublayers held elsewhere may outlive this layer, so their back pointers are cleared here.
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
// One counter serves every tree, so a stamp value marks a single change and is never handed out
// again for another.
quint64 gTreeStamp = 0;
}

// Walks up to the root because a superlayer's stamp has to cover everything below it.
void Layer::subtreeChanged() {
    ++gTreeStamp;
    for (Layer* l = this; l; l = l->superlayer_)
        l->subtreeStamp_ = gTreeStamp;
}

void Layer::changed() {
    // presentation() mixes the revision into its cache stamp; without the bump an animated layer
    // would go on showing old model values.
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
    // The caller's reference may be an element of the very list that removal erases from, so a
    // copy holds the layer meanwhile.
    LayerPtr keep = layer;
    keep->removeFromSuperlayer();
    // Clamped after the removal, which may have shortened this list: moving the first of three
    // sublayers to index 3 leaves two, so it lands at 2.
    index = std::clamp(index, 0, int(sublayers_.size()));
    sublayers_.insert(sublayers_.begin() + index, keep);
    keep->superlayer_ = this;
    orderDirty_ = true;
    // Local time runs through the superlayers, so a new place in the tree can change the time of
    // the whole subtree.
    LayerEngine::shared().timingChanged();
    changed();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // The superlayer may hold the last reference; this one keeps the layer alive until the
    // function is done with its members.
    LayerPtr keep = shared_from_this();
    auto& subs = parent->sublayers_;
    subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
    superlayer_ = nullptr;
    parent->orderDirty_ = true;
    LayerEngine::shared().timingChanged();
    parent->changed();
}

void Layer::removeAllSublayers() {
    // The local list keeps the layers alive until their back pointers are cleared.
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
    // A layer serving as mask leaves any sublayer list it was in. mask_ is set first, so a
    // reference remains.
    if (mask_) mask_->removeFromSuperlayer();
    changed();
}

// Setting an equal value returns early and so costs neither a new revision nor a repaint.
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
    // The drawing order is cached in the superlayer, which sorts again when it is next needed.
    if (superlayer_) superlayer_->orderDirty_ = true;
    changed();
}

void Layer::setContents(const QImage& image) {
    // Compares the identity of the image data, not its pixels. Setting a null image always counts
    // as a change.
    if (model_.contents.cacheKey() == image.cacheKey() && !image.isNull()) return;
    model_.contents = image;
    changed();
}

// Ignores the transform. Bounds of 100 by 40 with anchor (0.5, 0.5) and position (60, 30) give a
// frame origin of (10, 10).
QRectF Layer::frame() const {
    const QSizeF s = model_.bounds.size();
    return {model_.position.x() - model_.anchorPoint.x() * s.width(),
            model_.position.y() - model_.anchorPoint.y() * s.height(), s.width(), s.height()};
}

void Layer::setFrame(const QRectF& f) {
    // Only the size changes; the bounds origin stays, so the coordinate space of the sublayers
    // does not shift.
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
    // All ones is a value the stamp counter does not reach in practice, so nothing matches the
    // dropped picture.
    rasterStamp_ = rasterSeen_ = ~quint64(0);
    changed();
}

void Layer::setMaximumFrameRate(double hz) {
    // Negative, infinite and NaN rates all become 0, which means no limit.
    const double limit = std::isfinite(hz) && hz > 0 ? hz : 0;
    if (limit == maximumFrameRate_) return;
    maximumFrameRate_ = limit;
    // A running animation below may now ask for another rate.
    LayerEngine::shared().timingChanged();
}

// With a display at 120, a limit of 60 here and 30 on a superlayer, the result is 30. Limits of 0
// are skipped.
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
    // The qualifier is needed: inside the class the plain name finds the member function, not the
    // free one.
    layers::setValue(model_, k, v);
    if (k == KeyPath::ZPosition && superlayer_) superlayer_->orderDirty_ = true;
    changed();
}

// The reference is to a member of this layer, so a later change or call can alter what it shows;
// copy the state to keep it.
const LayerState& Layer::presentation() const {
    if (animations_.empty()) return model_;
    LayerEngine& engine = LayerEngine::shared();
    const double now = engine.now();
    // The factor keeps the two counters apart: revision 2 with generation 5 gives 2000011,
    // revision 5 with generation 2 gives 5000017.
    const quint64 stamp = revision_ * 1000003ull + engine.timingGeneration();
    if (now == presentationTime_ && stamp == presentationStamp_) return presentation_;
    presentationTime_ = now;
    presentationStamp_ = stamp;
    presentation_ = model_;
    const double local = localTime(now);
    // Applied in the order added, each onto the result of those before it, with the untouched
    // model at hand.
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

// With media time 10, begin time 4, speed 2 and offset 1, a root layer's local time is (10 - 4) *
// 2 + 1 = 13.
double Layer::localTime(double media) const {
    const double parent = superlayer_ ? superlayer_->localTime(media) : media;
    return (parent - beginTime_) * speed_ + timeOffset_;
}

double Layer::currentTime() const {
    return localTime(LayerEngine::shared().now());
}

// Undoes localTime() step by step up to media time, then goes down to this layer: 13 in the
// example above becomes 12 / 2 + 4 = 10. Speed 0 has no inverse, so the begin time stands in.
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
    // A begin time of 0 means now, in this layer's local time; the caller's animation is left as
    // it was.
    if (copy->beginTime == 0) copy->beginTime = currentTime();
    static quint64 counter = 0;
    // Unnamed animations get a fresh key, so they do not replace one another.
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
        // An endless animation would keep its transaction pending for good, so it is not counted.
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

// Ends an entry without erasing it, so callers can use it while iterating. The callback is copied
// into the posted closure because the entry may be gone when it runs. Resetting the transaction
// keeps the destructor from counting the end twice.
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
            // An entry that ended but was kept has already reported its end, so it is just
            // dropped.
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

// changedOut is only ever set to true, so one flag can gather the results of several layers. Ended
// entries that are not removed on completion stay and still apply in presentation().
bool Layer::advance(double now, bool& changedOut) {
    if (animations_.empty()) return false;
    const double local = localTime(now);
    // Frozen layers still go through the loop, since a new time offset can carry an animation past
    // its end.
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
        // Drops the cached presentation, which still includes the removed animations. The host is
        // not told here; changedOut reports it.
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
        // Dividing by the animation's speed gives layer time, then by the layer's gives media
        // time: 2 left at speeds 2 and 0.5 is 2 / 2 / 0.5 = 2 seconds.
        first = std::min(first, (a.activeDuration() - a.localTime(local)) / a.speed / speed);
    }
    return std::max(0.0, first);
}

// Goes up from the source to the space above the root, then down through the inverse of this
// layer's chain, so both layers must share a root. If that chain cannot be inverted, as with a
// scale of 0, Qt returns the identity and the point stays in root space.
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
    // A layer squashed to no area cannot be hit, and neither can its sublayers.
    if (!ok) return nullptr;
    if (masksToBounds_ && !s.bounds.contains(lp)) return nullptr;
    sortIfNeeded();
    // The list runs from back to front, so it is searched in reverse. Without masksToBounds_,
    // sublayers reaching outside the bounds can be hit too.
    for (auto it = drawOrder_.rbegin(); it != drawOrder_.rend(); ++it)
        if (Layer* hit = const_cast<Layer*>(*it)->hitTest(lp)) return hit;
    return s.bounds.contains(lp) ? this : nullptr;
}

// The list holds raw pointers, so every change to sublayers_ must set orderDirty_.
void Layer::sortIfNeeded() const {
    if (!orderDirty_) return;
    orderDirty_ = false;
    drawOrder_.clear();
    for (const auto& l : sublayers_)
        drawOrder_.push_back(l.get());
    // Stable, so equal depths keep sublayer order: A, B, C at 0, 1, 0 become A, C, B. Model depths
    // are compared, so animating zPosition does not reorder.
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [](const Layer* a, const Layer* b) {
        return a->model_.zPosition < b->model_.zPosition;
    });
}

} // namespace platform::layers
