#include "SnowFlakeSprites.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSizeSteps = 16;  // per point
constexpr int kAlphaSteps = 63; // from clear to opaque
constexpr int kMaxSizeStep = 1023;
// A long run of odd sizes and opacities must not grow the set without end; dropping it all is rare
// enough that drawing the few in use again costs nothing that shows.
constexpr size_t kMaxKept = 4096;

// How many whole pixels the disc reaches beyond its centre pixel.
int reachPixels(float size) {
    return int(std::ceil(size + 0.75f));
}

} // namespace

float SnowFlakeSprites::discAlpha(float d) {
    const float t = std::clamp((d - 1.0f) / (0.3f - 1.0f), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float SnowFlakeSprites::exactAlpha(double dx, double dy, float size, float alpha) {
    const double reach = double(std::max(size, 0.0f)) + 0.75;
    return discAlpha(float(std::hypot(dx, dy) / reach)) * std::clamp(alpha, 0.0f, 1.0f);
}

SnowFlakeSprites::Placed SnowFlakeSprites::place(double cx, double cy, float size, float alpha) {
    const int sizeStep = std::clamp(int(std::lround(size * kSizeSteps)), 0, kMaxSizeStep);
    const int alphaStep = std::clamp(int(std::lround(alpha * kAlphaSteps)), 0, kAlphaSteps);
    int ix = int(std::floor(cx));
    int iy = int(std::floor(cy));
    int qx = int(std::lround((cx - ix) * kSubpixel));
    int qy = int(std::lround((cy - iy) * kSubpixel));
    if (qx == kSubpixel) ++ix, qx = 0;
    if (qy == kSubpixel) ++iy, qy = 0;
    const float s = float(sizeStep) / kSizeSteps;
    const int reach = reachPixels(s);

    const quint32 key = quint32(sizeStep) << 12 | quint32(alphaStep) << 4 | quint32(qx) << 2 | quint32(qy);
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        if (sprites_.size() >= kMaxKept) sprites_.clear();
        // The centre lies at reach + q / kSubpixel in the picture; one more pixel each way holds the rim
        // whatever the offset.
        const int side = 2 * reach + 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        const double ox = reach + double(qx) / kSubpixel;
        const double oy = reach + double(qy) / kSubpixel;
        const float a = float(alphaStep) / kAlphaSteps;
        for (int y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < side; ++x) {
                const int v = int(std::lround(255 * exactAlpha(x + 0.5 - ox, y + 0.5 - oy, s, a)));
                row[x] = qRgba(v, v, v, v);
            }
        }
        it = sprites_.emplace(key, std::move(image)).first;
    }
    return {&it->second, QPoint(ix - reach, iy - reach)};
}
