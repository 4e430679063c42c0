#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>

namespace platform::layers {

// Copies of pictures at the size they take on screen, shared by every layer that shows them: the frames of a
// sprite clip that several layers play (walkers one after another) are scaled once, not once per layer.
// Copies not asked for during a while go, and the least recently asked go first past a budget. Main thread
// only.
class ScaledPictures {
public:
    static ScaledPictures& shared();

    // `source` at `size` pixels (smoothly scaled), mirrored as asked, premultiplied.
    const QImage& at(const QImage& source, QSize size, bool mirrorX, bool mirrorY);

    // Copies unused for longer than this go (seconds of a monotonic clock).
    static constexpr double kUnusedSeconds = 10;
    static constexpr std::size_t kBudgetBytes = 24u << 20;

    std::size_t count() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    // Drops what has gone unused for `kUnusedSeconds` at time `now` (seconds of the monotonic clock).
    void sweep(double now);
    static double clockNow();

private:
    ScaledPictures() = default;
    void armSweep();

    struct Entry {
        qint64 key;
        QSize size;
        bool mirrorX, mirrorY;
        QImage image;
        double used;
    };
    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
    bool sweepArmed_ = false;
};

} // namespace platform::layers
