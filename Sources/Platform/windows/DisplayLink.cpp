/*
 * Makes a steady frame callback from a single-shot timer that is armed again after each call,
 * against a deadline advanced by one period. Changes of rate or pause go through update, which
 * stops or restarts the timer.
 */
#include "Platform/windows/DisplayLink.h"

#include "Platform/MediaClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

DisplayLink::DisplayLink(Callback callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
    update();
}

void DisplayLink::setPreferredFrameRateRange(const Range& range) {
    range_ = range;
    update();
}

void DisplayLink::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    update();
}

void DisplayLink::invalidate() {
    valid_ = false;
    timer_.stop();
}

void DisplayLink::update() {
    if (!valid_ || paused_) {
        timer_.stop();
        return;
    }
    // Without a range the rate is 60; a preferred 120 also becomes 60, and 0 becomes 1.
    const double period = 1.0 / std::clamp(range_ ? range_->preferred : 60.0, 1.0, 60.0);
    // An unchanged rate keeps the pending deadline, so repeated setting does not postpone the
    // call.
    if (timer_.isActive() && period == period_) return;
    period_ = period;
    next_ = mediaTime() + period_;
    arm();
}

void DisplayLink::fire() {
    if (!valid_ || paused_) return;
    const double now = mediaTime();
    if (callback_) callback_(now);
    if (!valid_ || paused_ || timer_.isActive()) return; // the callback changed the link
    next_ += period_;
    // After a stall, start over from now rather than firing a burst to catch up.
    if (next_ < now) next_ = now + period_;
    arm();
}

void DisplayLink::arm() {
    const double wait = next_ - mediaTime();
    // Rounds to the nearest millisecond: 16.67 gives 17. The deadline itself stays unrounded, so
    // the error does not add up.
    timer_.start(std::max(0, int(std::ceil(wait * 1000.0 - 0.5))));
}

} // namespace platform
