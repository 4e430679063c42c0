#pragma once

namespace platform::layers {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with two control points, as used by every animation.
// evaluate() maps an elapsed fraction of the duration to a progress fraction; it solves the curve's x(t) = f
// exactly (Newton steps, falling back to bisection) and returns y(t).
class TimingFunction {
public:
    constexpr TimingFunction() = default; // linear
    constexpr TimingFunction(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    static constexpr TimingFunction linear() { return {0, 0, 1, 1}; }
    static constexpr TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static constexpr TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }

    double evaluate(double fraction) const;
    bool isLinear() const { return x1_ == y1_ && x2_ == y2_; }

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }

    bool operator==(const TimingFunction&) const = default;

private:
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
};

} // namespace platform::layers
