/*
 * Keeps scaled and mirrored copies of pictures so that repeated draws at one size reuse them. at()
 * looks a copy up or makes it, pushing out the least recently used ones to stay within the budget,
 * and starts a timer whose sweeps drop what is no longer asked for. bytes_ has to follow each
 * change to entries_, since the budget check relies on it.
 */
#include "Platform/layers/ScaledPictures.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace platform::layers {

ScaledPictures& ScaledPictures::shared() {
    static ScaledPictures* pictures = new ScaledPictures(); // layers may outlive statics
    return *pictures;
}

double ScaledPictures::clockNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The reference points into entries_, so use it, or copy the QImage, before the next at() or
// sweep().
const QImage& ScaledPictures::at(const QImage& source, QSize size, bool mirrorX, bool mirrorY) {
    const double now = clockNow();
    // The key changes when the picture's pixels are modified, so an edited picture misses its old
    // copies, which then age out.
    const qint64 key = source.cacheKey();
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.key == key && e.size == size && e.mirrorX == mirrorX && e.mirrorY == mirrorY;
    });
    if (it != entries_.end()) {
        it->used = now;
        return it->image;
    }
    QImage copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mirrorX || mirrorY) copy = copy.mirrored(mirrorX, mirrorY);
    const std::size_t added = std::size_t(copy.sizeInBytes());
    // Copies of 2,000,000 bytes fit twelve times into the 25,165,824 allowed; the thirteenth
    // pushes one out. A copy larger than the whole budget empties the cache and is still added.
    while (!entries_.empty() && bytes_ + added > kBudgetBytes) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.used < b.used; });
        bytes_ -= std::size_t(oldest->image.sizeInBytes());
        entries_.erase(oldest);
    }
    bytes_ += added;
    entries_.push_back({key, size, mirrorX, mirrorY, std::move(copy), now});
    armSweep();
    return entries_.back().image;
}

void ScaledPictures::sweep(double now) {
    std::erase_if(entries_, [&](const Entry& e) {
        if (now - e.used < kUnusedSeconds) return false;
        // The predicate runs once per entry, so each dropped copy is subtracted once.
        bytes_ -= std::size_t(e.image.sizeInBytes());
        return true;
    });
}

void ScaledPictures::armSweep() {
    // One timer at a time is enough. Without an application object none is started, and only the
    // budget limits the cache.
    if (sweepArmed_ || !QCoreApplication::instance()) return;
    sweepArmed_ = true;
    // Whatever stops being drawn (a step left, the window closed) is let go within twice the time.
    QTimer::singleShot(int(kUnusedSeconds * 1000), QCoreApplication::instance(), [this] {
        // Cleared first, or the armSweep() below would return at once and the sweeps would end. A
        // copy last used at second 1 survives a sweep at second 10 and goes at second 20.
        sweepArmed_ = false;
        sweep(clockNow());
        if (!entries_.empty()) armSweep();
    });
}

} // namespace platform::layers
