#pragma once

#include <functional>

namespace platform {

// Monotonic seconds since an arbitrary start (the system's media clock).
double mediaTime();

// A replaceable time source: components that schedule by time take one so tests can step it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class MediaClock final : public Clock {
public:
    double now() const override { return mediaTime(); }
    static MediaClock& shared();
};

// A clock that only moves when told to; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : t_(start) {}
    double now() const override { return t_; }
    void set(double t) { t_ = t; }
    void advance(double dt) { t_ += dt; }

private:
    double t_;
};

} // namespace platform
