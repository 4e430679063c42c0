#include "Platform/layers/TimingFunction.h"

#include <cmath>

namespace platform::layers {

namespace {

// One coordinate of the Bézier curve with end points 0 and 1 and the control values a and b.
double bezier(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierSlope(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

} // namespace

double TimingFunction::evaluate(double f) const {
    if (!(f > 0)) return 0;
    if (f >= 1) return 1;
    if (isLinear()) return f;
    // Solve x(t) = f. x is monotonic for control x values in [0, 1], which every curve we use has.
    double t = f;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(t, x1_, x2_) - f;
        if (std::fabs(err) < 1e-12) return bezier(t, y1_, y2_);
        const double d = bezierSlope(t, x1_, x2_);
        if (std::fabs(d) < 1e-9) break;
        t -= err / d;
        if (t < 0 || t > 1) break;
    }
    double lo = 0, hi = 1;
    t = f;
    for (int i = 0; i < 64; ++i) {
        const double x = bezier(t, x1_, x2_);
        if (std::fabs(x - f) < 1e-12) break;
        if (x < f)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, y1_, y2_);
}

} // namespace platform::layers
