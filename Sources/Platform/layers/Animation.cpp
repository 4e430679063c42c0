/*
 * Turns a layer's time into animated values written into a LayerState. simpleTime() maps the
 * parent's time to a position within one simple duration, or to nothing when the animation is not
 * showing; basic, spring and keyframe animations turn that position into a value, while a group
 * passes it on to its members as their parent time. No progress is stored between calls, so any
 * moment can be evaluated on its own. Where several animations write the same property into the
 * same state, the last one applied wins.
 */
#include "Platform/layers/Animation.h"

#include <algorithm>
#include <cmath>

namespace platform::layers {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// The result is above zero whatever the fields hold, which simpleTime() relies on when it divides
// by the cycle length.
double Animation::simpleDuration(double inherited) const {
    if (duration > 0) return duration;
    if (inherited > 0) return inherited;
    return 0.25;
}

// repeatDuration wins over repeatCount, even an endless one. With duration 0.5, autoreverses and
// repeatCount 3, a cycle is 1 s and the result 3 s.
double Animation::activeDuration(double inherited) const {
    const double cycle = simpleDuration(inherited) * (autoreverses ? 2 : 1);
    if (repeatDuration > 0) return repeatDuration;
    if (repeatCount == kInf) return kInf;
    return cycle * (repeatCount > 0 ? repeatCount : 1);
}

// `d` is filled in before any early return; callers need it to turn the returned seconds into a
// fraction.
std::optional<double> Animation::simpleTime(double parentTime, double inherited, double& d) const {
    d = simpleDuration(inherited);
    const double active = activeDuration(inherited);
    double t = localTime(parentTime);
    if (t < 0) {
        if (fillMode != FillMode::Backwards && fillMode != FillMode::Both) return std::nullopt;
        t = 0;
    }
    const double cycle = d * (autoreverses ? 2 : 1);
    double tc;
    if (t >= active) {
        // The end counts as showing, so groups and forward fills hold their final values.
        if (t > active && fillMode != FillMode::Forwards && fillMode != FillMode::Both) return std::nullopt;
        // The final value depends on where the last cycle stops. With duration 1 and repeatCount
        // 2.5, n is 2.5 and tc is 0.5, so the animation ends halfway. A whole number of cycles
        // ends at d, or back at 0 when autoreversing; fmod would give 0 for both.
        const double n = active / cycle;
        const double frac = n - std::floor(n);
        if (frac == 0)
            tc = autoreverses ? 0 : d;
        else
            tc = frac * cycle;
        if (autoreverses && tc > d) tc = 2 * d - tc;
    } else {
        tc = std::fmod(t, cycle);
        // The second half of an autoreversing cycle is folded back: with d = 1 and t = 3.25, tc is
        // 1.25 and becomes 0.75. The timing function runs after the fold, so the way back retraces
        // the same eased curve.
        if (autoreverses && tc > d) tc = 2 * d - tc;
    }
    const double f = d > 0 ? std::clamp(tc / d, 0.0, 1.0) : 1.0;
    return timingFunction.evaluate(f) * d;
}

PropertyAnimation::PropertyAnimation(QString keyPath)
    : keyPathText_(std::move(keyPath)), path_(parseKeyPath(keyPathText_)) {}

BasicAnimation::BasicAnimation(QString keyPath, LayerValue from, LayerValue to, double d)
    : PropertyAnimation(std::move(keyPath)), fromValue(std::move(from)), toValue(std::move(to)) {
    duration = d;
}

double BasicAnimation::progress(double elapsed, double d) const {
    return d > 0 ? elapsed / d : 1;
}

void BasicAnimation::apply(LayerState& out, const LayerState& model, double parentTime,
                           double inherited) const {
    if (keyPathId() == KeyPath::Invalid) return;
    double d = 0;
    const auto elapsed = simpleTime(parentTime, inherited, d);
    if (!elapsed) return;
    // Read from `out` before it is overwritten below, so the order in which animations are applied
    // matters when fromValue is missing.
    const LayerValue from = fromValue ? *fromValue : getValue(out, keyPathId());
    const LayerValue to = toValue ? *toValue : getValue(model, keyPathId());
    setValue(out, keyPathId(), LayerValue::interpolate(from, to, progress(*elapsed, d)));
}

// Solves the damped oscillator for the displacement x, which goes from 1 to 0, and answers 1 - x.
// The damping ratio zeta picks the formula; the defaults (mass 1, stiffness 100, damping 10) give
// w0 = 10 and zeta = 0.5, an underdamped spring.
double SpringAnimation::springProgress(double t) const {
    const double m = mass > 0 ? mass : 1;
    const double k = stiffness > 0 ? stiffness : 1;
    const double c = std::max(0.0, damping);
    const double w0 = std::sqrt(k / m);
    const double zeta = c / (2 * std::sqrt(k * m));
    const double v0 = -initialVelocity; // velocity of the displacement, which starts at 1
    double x;
    // The narrow band around 1 goes to the critical formula, because wd and root approach zero
    // there and the other two divide by them or by a multiple of them.
    if (zeta < 1 - 1e-9) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (zeta * w0 + v0) / wd;
        x = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta <= 1 + 1e-9) {
        x = std::exp(-w0 * t) * (1 + (v0 + w0) * t);
    } else {
        const double root = w0 * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * w0 + root, r2 = -zeta * w0 - root;
        // c1 and c2 are chosen so that x starts at 1 with slope v0.
        const double c2 = (v0 - r1) / (r2 - r1);
        const double c1 = 1 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - x;
}

double SpringAnimation::settlingDuration() const {
    // Walk forward in millisecond steps and remember the last moment the spring was still outside the band.
    // Every curve here decays at least as fast as its slowest exponential, which bounds the walk.
    const double m = mass > 0 ? mass : 1;
    const double k = stiffness > 0 ? stiffness : 1;
    const double c = std::max(0.0, damping);
    const double w0 = std::sqrt(k / m);
    const double zeta = c / (2 * std::sqrt(k * m));
    // The slowest decay rate: the envelope's when underdamped, else that of the root nearer zero.
    double rate = zeta < 1 ? zeta * w0 : w0 * (zeta - std::sqrt(std::max(0.0, zeta * zeta - 1)));
    // Without damping the spring never settles, so the cap of 60 s is the answer.
    if (rate <= 1e-6) return 60;
    // The first logarithm is the time factor for decaying to 0.001, the second makes room for the
    // starting velocity. The default spring has rate 5, so the walk ends after about 2.5 s.
    const double limit =
        std::min(60.0, (std::log(1e3) + std::log(2 + std::fabs(initialVelocity))) / rate + 1);
    const double step = 0.001;
    double last = 0;
    for (double t = 0; t <= limit; t += step)
        if (std::fabs(1 - springProgress(t)) > 0.001) last = t;
    // One step past the last moment outside the band; rounding to milliseconds removes the drift
    // of the repeated additions.
    return std::round((last + step) * 1000) / 1000;
}

void SpringAnimation::setResponse(double response, double dampingFraction) {
    mass = 1;
    const double w0 = 2 * M_PI / std::max(response, 1e-3);
    stiffness = w0 * w0;
    damping = 2 * dampingFraction * w0;
}

// The spring runs in real seconds: a shorter duration cuts it off rather than speeding it up.
double SpringAnimation::progress(double elapsed, double) const {
    return springProgress(elapsed);
}

LayerValue KeyframeAnimation::valueAt(double f) const {
    const size_t n = values.size();
    if (n == 0) return {};
    if (n == 1) return values[0];
    // With fewer key times than values, all key times are ignored and the spacing is even: three
    // values sit at 0, 0.5 and 1.
    const bool useKeys = keyTimes.size() >= n;
    auto key = [&](size_t i) { return useKeys ? keyTimes[i] : double(i) / double(n - 1); };

    if (calculationMode == CalculationMode::Discrete) {
        // With four values, f = 0.6 picks index 2; f = 1 would give 4, so the index is held at the
        // last value.
        if (!useKeys) return values[std::min(n - 1, size_t(std::max(0.0, std::floor(f * double(n)))))];
        size_t idx = 0;
        for (size_t i = 0; i < n; ++i)
            if (keyTimes[i] <= f) idx = i;
        return values[idx];
    }

    if (f <= key(0)) return values[0];
    if (f >= key(n - 1)) return values[n - 1];
    size_t i = 0;
    while (i + 2 < n && f >= key(i + 1))
        ++i;
    const double k0 = key(i), k1 = key(i + 1);
    double u = k1 > k0 ? (f - k0) / (k1 - k0) : 1;
    if (i < timingFunctions.size()) u = timingFunctions[i].evaluate(u);
    if (calculationMode == CalculationMode::Cubic) {
        // The first and last segments lack an outer neighbour, so their own end point is used
        // twice.
        const LayerValue& p0 = values[i > 0 ? i - 1 : i];
        const LayerValue& p3 = values[i + 2 < n ? i + 2 : i + 1];
        return LayerValue::cubic(p0, values[i], values[i + 1], p3, u);
    }
    return LayerValue::interpolate(values[i], values[i + 1], u);
}

// Requires `path` to be set; apply() checks that first.
QPointF KeyframeAnimation::pointOnPath(double f) const {
    const QPainterPath& p = *path;
    if (p.isEmpty()) return {};
    if (calculationMode == CalculationMode::Paced) return p.pointAtPercent(std::clamp(f, 0.0, 1.0));
    // Segments: each line or cubic after the first move. Quadratic curves are stored as cubics, exactly.
    int segments = 0;
    // A cubic takes three elements, but only its first has type CurveToElement, so it counts once.
    for (int i = 1; i < p.elementCount(); ++i)
        if (p.elementAt(i).type == QPainterPath::LineToElement ||
            p.elementAt(i).type == QPainterPath::CurveToElement)
            ++segments;
    if (segments == 0) return p.elementAt(0);
    // Segments have one more boundary than their number, hence the extra key time.
    const bool useKeys = int(keyTimes.size()) >= segments + 1;
    auto key = [&](int i) { return useKeys ? keyTimes[size_t(i)] : double(i) / double(segments); };
    int seg = 0;
    while (seg + 1 < segments && f >= key(seg + 1))
        ++seg;
    const double k0 = key(seg), k1 = key(seg + 1);
    // At or past the last key time u is 1, the end of the last segment; a segment of no length
    // also gives 1 instead of dividing by zero.
    double u = k1 > k0 ? std::clamp((f - k0) / (k1 - k0), 0.0, 1.0) : 1;
    if (size_t(seg) < timingFunctions.size()) u = timingFunctions[size_t(seg)].evaluate(u);
    // Find the element that starts segment `seg`.
    int s = 0;
    QPointF start = p.elementAt(0);
    for (int i = 1; i < p.elementCount(); ++i) {
        const auto& e = p.elementAt(i);
        // A move takes up no segment and no time: the point jumps to the next subpath.
        if (e.type == QPainterPath::MoveToElement) {
            start = e;
            continue;
        }
        if (e.type == QPainterPath::LineToElement) {
            if (s == seg) return start + (QPointF(e) - start) * u;
            start = e;
            ++s;
        } else if (e.type == QPainterPath::CurveToElement) {
            // The curve's own element is its first control point; the next two hold the second
            // control point and the end, and are skipped below.
            const QPointF c1 = e, c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
            if (s == seg) {
                const double v = 1 - u;
                return start * (v * v * v) + c1 * (3 * v * v * u) + c2 * (3 * v * u * u) + end * (u * u * u);
            }
            start = end;
            i += 2;
            ++s;
        }
    }
    return start;
}

void KeyframeAnimation::apply(LayerState& out, const LayerState&, double parentTime, double inherited) const {
    if (keyPathId() == KeyPath::Invalid) return;
    double d = 0;
    const auto elapsed = simpleTime(parentTime, inherited, d);
    if (!elapsed) return;
    const double f = d > 0 ? *elapsed / d : 1;
    // A path takes precedence over `values`. For a single coordinate only that part of the point
    // is written, so the other axis stays as it was.
    if (path) {
        const QPointF pt = pointOnPath(f);
        if (keyPathId() == KeyPath::PositionX)
            setValue(out, keyPathId(), pt.x());
        else if (keyPathId() == KeyPath::PositionY)
            setValue(out, keyPathId(), pt.y());
        else
            setValue(out, keyPathId(), pt);
        return;
    }
    if (values.empty()) return;
    setValue(out, keyPathId(), valueAt(f));
}

// The copy shares the member animations with the original; they are held as const, so neither
// group changes them through its list.
std::unique_ptr<Animation> AnimationGroup::clone() const {
    return std::make_unique<AnimationGroup>(*this);
}

void AnimationGroup::apply(LayerState& out, const LayerState& model, double parentTime,
                           double inherited) const {
    double d = 0;
    const auto t = simpleTime(parentTime, inherited, d);
    if (!t) return;
    // Members see the group's time after its repeats and easing, so they replay with each cycle.
    // In a group of 2 s, a member with beginTime 0.5 and no duration is a quarter through at group
    // time 1.
    for (const auto& a : animations)
        a->apply(out, model, *t, d);
}

SpringAnimation SpringAnimation::settling(QString keyPath, LayerValue from, LayerValue to, double stiffness,
                                          double damping) {
    SpringAnimation spring(std::move(keyPath));
    spring.fromValue = std::move(from);
    spring.toValue = std::move(to);
    spring.mass = 1;
    spring.stiffness = stiffness;
    spring.damping = damping;
    // Computed last, since it reads the mass, stiffness and damping set above; changing any of
    // them later, or initialVelocity, calls for a new duration.
    spring.duration = spring.settlingDuration();
    return spring;
}

} // namespace platform::layers
