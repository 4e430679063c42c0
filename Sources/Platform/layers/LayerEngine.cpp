/*
 * Runs layer animations and deferred callbacks from one timer that ticks only while there is work.
 * Layers register through layerAnimated, which wakes the timer; each tick advances them at a
 * single clock reading, asks visible hosts to repaint, drops layers that are done, runs posted
 * callbacks, then picks the next interval or stops. Transactions share that queue: a completion
 * block is posted once its transaction is committed and its pending count has reached zero, so it
 * runs from a tick, not inside the call that finished it.
 */
#include "Platform/layers/LayerEngine.h"

#include "Platform/MediaClock.h"
#include "Platform/layers/Layer.h"
#include "Platform/layers/LayerHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::layers {

LayerEngine& LayerEngine::shared() {
    static LayerEngine* engine =
        new LayerEngine(); // lives as long as the process; layers may outlive statics
    return *engine;
}

LayerEngine::LayerEngine() {
    animated_.reserve(256);
    posted_.reserve(32);
    running_.reserve(32);
}

// The pointer is kept but not owned, so the clock must outlive its use here; null goes back to the
// shared media clock.
void LayerEngine::setClock(const Clock* clock) {
    clock_ = clock;
    ++timingGeneration_;
}

const Clock& LayerEngine::clock() const {
    return clock_ ? *clock_ : MediaClock::shared();
}

double LayerEngine::now() const {
    return clock().now();
}

double LayerEngine::displayRate() {
    double hz = 60;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = app->primaryScreen(); s && s->refreshRate() >= 20) hz = s->refreshRate();
    return hz;
}

// The fastest unended animation decides, one without a preferred rate counting as the full display
// rate, and the layer's own limit caps the result. Zero means the layer asks for no frames.
double LayerEngine::askedRate(const Layer* layer, double display) {
    // Particles move on their own, as smoothly as the display shows them.
    double rate = dynamic_cast<const EmitterLayer*>(layer) ? display : 0;
    for (const auto& e : layer->animations_) {
        if (e.ended) continue;
        const auto& range = e.animation->preferredFrameRateRange;
        rate = std::max(rate, range && range->preferred > 0 ? range->preferred : display);
    }
    return rate > 0 ? std::min(rate, layer->frameRateLimit(display)) : 0;
}

// Whole milliseconds: 60 Hz gives 16.67, rounded to 17. The floor of 4 holds the engine to 250
// frames a second, and a rate_ of zero falls back to the display's rate.
int LayerEngine::frameInterval() const {
    const double display = displayRate();
    const double hz = rate_ > 0 ? std::min(rate_, display) : display;
    return std::max(4, int(std::lround(1000.0 / hz)));
}

void LayerEngine::applyInterval() {
    // Setting the interval of a running timer restarts its countdown, so it is touched only when
    // the value differs.
    if (timer_ && timer_->isActive() && timer_->interval() != frameInterval())
        timer_->setInterval(frameInterval());
}

bool LayerEngine::isTicking() const {
    return timer_ && timer_->isActive();
}

int LayerEngine::timerInterval() const {
    return isTicking() ? timer_->interval() : 0;
}

void LayerEngine::wake() {
    if (!QCoreApplication::instance()) return;
    if (!timer_) {
        timer_ = new QTimer(QCoreApplication::instance());
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, [this] { tick(); });
    }
    // A running timer may be in a long sleep set by tick, so it too is brought back to the frame
    // interval.
    if (!timer_->isActive())
        timer_->start(frameInterval());
    else
        applyInterval();
}

void LayerEngine::layerAnimated(Layer* layer) {
    // A faster animation speeds the frames up at once; a slower one waits for the next frame's count.
    rate_ = std::max(rate_, askedRate(layer, displayRate()));
    if (!layer->registered_) {
        layer->registered_ = true;
        animated_.push_back(layer);
    }
    wake();
}

void LayerEngine::layerGone(Layer* layer) {
    if (!layer->registered_) return;
    layer->registered_ = false;
    auto it = std::find(animated_.begin(), animated_.end(), layer);
    // Erasing here could shift later entries under the index tick is walking with, making it skip
    // a layer.
    if (it != animated_.end()) *it = nullptr; // compacted after the current frame
}

void LayerEngine::hostGone(LayerHost*) {}

void LayerEngine::post(std::function<void()> callback) {
    posted_.push_back(std::move(callback));
    // Within the layer loop no wake is needed, because the same tick goes on to runPosted.
    if (!inTick_) wake();
}

void LayerEngine::tick() {
    if (inTick_) return;
    inTick_ = true;
    const double t = now();
    bool live = false;
    // Seconds until the first finite animation of a view that is not on screen ends: nothing shows until
    // then, so the engine sleeps until that end instead of ticking at the frame rate.
    double firstHiddenEnd = std::numeric_limits<double>::infinity();
    double rate = 0;
    const double display = displayRate();
    for (size_t i = 0; i < animated_.size(); ++i) {
        Layer* layer = animated_[i];
        if (!layer) continue;
        bool changed = false;
        const bool moving = layer->advance(t, changed);
        LayerHost* host = layer->host();
        const bool visible = host && host->isOnScreen();
        // A change alone is enough to repaint, so a layer that has just stopped moving still shows
        // its final step.
        if ((moving || changed) && visible) host->update();
        bool finitePending = false;
        for (const auto& e : layer->animations_)
            if (!e.ended && !e.animation->isEndless()) finitePending = true;
        if (moving && (visible || finitePending)) rate = std::max(rate, askedRate(layer, display));
        if (moving && visible)
            live = true;
        else if (moving && finitePending)
            firstHiddenEnd = std::min(firstHiddenEnd, layer->secondsToFirstEnd(t));
        // Emitters stay registered even when still, as do layers that hold animations without
        // moving.
        if (!moving && !layer->hasAnimations() && !dynamic_cast<EmitterLayer*>(layer)) {
            layer->registered_ = false;
            animated_[i] = nullptr;
        }
    }
    animated_.erase(std::remove(animated_.begin(), animated_.end(), nullptr), animated_.end());
    inTick_ = false;
    // Stored before the callbacks run: layerAnimated may raise rate_ from one of them, and a later
    // store would lose that.
    rate_ = rate;
    runPosted();
    if (!timer_) return;
    if (live || !posted_.empty()) {
        applyInterval();
    } else if (std::isfinite(firstHiddenEnd)) {
        // Woken just after that end (a change in between wakes the engine at the frame rate again).
        const int ms = int(std::clamp(std::ceil(firstHiddenEnd * 1000) + 1, double(frameInterval()), 3.6e6));
        // An end 0.25 s away gives 251 ms; the bounds are one frame and one hour.
        if (timer_->interval() != ms) timer_->setInterval(ms);
    } else {
        timer_->stop();
    }
}

void LayerEngine::runPosted() {
    // Callbacks may add animations and post more callbacks; those run after the next frame.
    running_.swap(posted_);
    for (auto& f : running_)
        if (f) f();
    // Clearing keeps the storage, which the next swap hands back to posted_.
    running_.clear();
    if (!posted_.empty()) wake();
}

std::shared_ptr<TransactionState> LayerEngine::currentTransaction() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void LayerEngine::transactionBegin() {
    stack_.push_back(std::make_shared<TransactionState>());
}

void LayerEngine::transactionSetCompletion(std::function<void()> completion) {
    // With no open transaction the block is dropped and never runs.
    if (stack_.empty()) return;
    stack_.back()->completion = std::move(completion);
}

// Closes the innermost transaction. With pending at 2 nothing is posted here; the second
// animationEnded call does it.
void LayerEngine::transactionCommit() {
    if (stack_.empty()) return;
    auto tx = stack_.back();
    stack_.pop_back();
    tx->committed = true;
    if (tx->pending == 0 && tx->completion && !tx->fired) {
        tx->fired = true;
        post(std::move(tx->completion));
    }
}

void LayerEngine::animationEnded(const std::shared_ptr<TransactionState>& tx) {
    if (!tx) return;
    // The count drops even before the commit, so animations that end early leave zero for
    // transactionCommit to find.
    if (--tx->pending > 0 || !tx->committed || tx->fired) return;
    tx->fired = true;
    if (tx->completion) post(std::move(tx->completion));
}

void Transaction::begin() {
    LayerEngine::shared().transactionBegin();
}
void Transaction::commit() {
    LayerEngine::shared().transactionCommit();
}
void Transaction::setCompletionBlock(std::function<void()> completion) {
    LayerEngine::shared().transactionSetCompletion(std::move(completion));
}

} // namespace platform::layers
