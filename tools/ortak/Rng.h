#pragma once

// A small seeded generator of our own (xorshift), shared by the programs that paint pictures and sounds at
// build time, so that what they draw does not depend on how a library shapes its distributions: the same
// seed always gives the same files.

#include <cstdint>

namespace ortak {

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    // Uniform in [0, 1).
    double uni() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uni(); }

private:
    uint64_t s_;
};

} // namespace ortak
