#pragma once

#include <cmath>
#include <numbers>

// A cyclic phase in radians moved on by `step`, kept within one period. Phases only ever feed sines,
// cosines and frame indices, so nothing is lost by wrapping; an unwrapped single-precision phase
// stops moving once it is so large that a frame's step falls below its precision (days of walking).
inline float advancedPhase(float phase, double step) {
    constexpr double period = 2 * std::numbers::pi;
    double p = std::fmod(double(phase) + step, period);
    if (p < 0) p += period;
    return float(p);
}
