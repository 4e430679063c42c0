#pragma once

#include "Platform/layers/LayerValue.h"
#include "Platform/layers/TimingFunction.h"
#include "Platform/windows/DisplayLink.h"

#include <QPainterPath>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform::layers {

enum class FillMode : std::uint8_t { Removed, Forwards, Backwards, Both };
enum class CalculationMode : std::uint8_t { Linear, Discrete, Paced, Cubic };

inline constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

// An explicit animation. Added to a layer under a key with Layer::addAnimation (which copies it); it plays
// over the layer's model value and never changes it.
//
// Timing, in the time space of the layer it is added to (or of its group):
//   t = (layer time − beginTime) × speed + timeOffset
// beginTime 0 means "now": it is replaced by the layer's current time when the animation is added.
// duration 0 means 0.25 s, or inside a group the group's duration. One cycle is the duration, twice that with
// autoreverses; repeatCount cycles play (0 = once, kRepeatForever = without end), or repeatDuration seconds
// when that is set. Before the start the animation shows only with fill mode Backwards or Both, after its end
// only with Forwards or Both, and only while it is still on the layer (removedOnCompletion false).
class Animation {
public:
    virtual ~Animation() = default;
    virtual std::unique_ptr<Animation> clone() const = 0;

    double beginTime = 0;
    double duration = 0;
    double speed = 1;
    double timeOffset = 0;
    double repeatCount = 0;
    double repeatDuration = 0;
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    TimingFunction timingFunction = TimingFunction::linear();
    // How many frames a second the animation needs; none: the display's rate. The engine ticks at the
    // fastest rate any running animation asks for.
    std::optional<DisplayLink::Range> preferredFrameRateRange;
    // Called once, on the main thread after the frame, when the animation ends (true) or is removed or
    // replaced before its end (false).
    std::function<void(bool finished)> onStop;

    double simpleDuration(double inherited = 0) const;
    double activeDuration(double inherited = 0) const; // infinity for endless animations
    bool isEndless() const { return activeDuration(1) == std::numeric_limits<double>::infinity(); }
    double localTime(double parentTime) const { return (parentTime - beginTime) * speed + timeOffset; }

    // Applies the animation's value at parentTime to `out` (model: the layer's model state). Does nothing
    // when the animation is not showing at that time.
    virtual void apply(LayerState& out, const LayerState& model, double parentTime,
                       double inherited = 0) const = 0;

protected:
    // The time within one simple duration, after repeats, autoreverse and the timing function; nullopt when
    // the animation does not show at parentTime.
    std::optional<double> simpleTime(double parentTime, double inherited, double& duration) const;
};

// An animation of one property, named by a key path ("opacity", "position.x", "transform.scale.y", ...).
class PropertyAnimation : public Animation {
public:
    explicit PropertyAnimation(QString keyPath);
    const QString& keyPath() const { return keyPathText_; }
    KeyPath keyPathId() const { return path_; }

private:
    QString keyPathText_;
    KeyPath path_;
};

// From one value to another. A missing fromValue starts at the value currently shown (what earlier animations
// make of it); a missing toValue ends at the model value.
class BasicAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    BasicAnimation(QString keyPath, LayerValue from, LayerValue to, double duration);
    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }
    void apply(LayerState& out, const LayerState& model, double parentTime,
               double inherited = 0) const override;

    std::optional<LayerValue> fromValue;
    std::optional<LayerValue> toValue;

protected:
    // Progress (0..1, may overshoot) at `elapsed` seconds of one cycle of length `duration`.
    virtual double progress(double elapsed, double duration) const;
};

// A damped spring from fromValue to toValue. Its duration is set by the caller, usually settlingDuration().
class SpringAnimation : public BasicAnimation {
public:
    using BasicAnimation::BasicAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<SpringAnimation>(*this); }

    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0; // in units of the whole distance per second, towards the target

    // Progress of the spring after t seconds: 0 at the start, 1 at rest, overshooting when underdamped.
    double springProgress(double t) const;
    // The time after which the spring stays within 0.1 % of the distance to its target.
    double settlingDuration() const;
    // A spring given as response (the period of the undamped spring, in seconds) and damping fraction
    // (1 = critically damped), mass 1.
    void setResponse(double response, double dampingFraction);

    // A spring of mass 1 between two values that runs until it settles.
    static SpringAnimation settling(QString keyPath, LayerValue from, LayerValue to, double stiffness,
                                    double damping);

protected:
    double progress(double elapsed, double duration) const override;
};

// Values at key times. Without keyTimes the values are spread evenly. timingFunctions time each segment
// (missing entries are linear). Discrete mode holds each value until the next key time (without key times
// each value holds 1/n of the duration). Cubic mode runs a Catmull-Rom curve through the values. With a path,
// the animated point follows the path: segment i of the path between keyTimes i and i + 1, or evenly by
// segments; in paced mode evenly by length.
class KeyframeAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }
    void apply(LayerState& out, const LayerState& model, double parentTime,
               double inherited = 0) const override;

    std::vector<LayerValue> values;
    std::vector<double> keyTimes;
    std::vector<TimingFunction> timingFunctions;
    CalculationMode calculationMode = CalculationMode::Linear;
    std::optional<QPainterPath> path;

    LayerValue valueAt(double fraction) const;

private:
    QPointF pointOnPath(double fraction) const;
};

// Animations played together; their begin times count from the group's start and they are cut off at the
// group's end. Members without a duration of their own last as long as the group.
class AnimationGroup : public Animation {
public:
    std::unique_ptr<Animation> clone() const override;
    void apply(LayerState& out, const LayerState& model, double parentTime,
               double inherited = 0) const override;

    AnimationGroup& add(const Animation& a) {
        animations.push_back(a.clone());
        return *this;
    }
    std::vector<std::shared_ptr<const Animation>> animations;
};

} // namespace platform::layers
