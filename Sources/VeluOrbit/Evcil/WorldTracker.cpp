#include "WorldTracker.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// Windows smaller than this are badges, grips and the like: not tracked at all.
constexpr double kMinWindowWidth = 120;
constexpr double kMinWindowHeight = 60;
// Nearly transparent windows are invisible to the user.
constexpr double kMinAlpha = 0.05;
// Shortest edges worth keeping.
constexpr double kPetMinEdge = 70;
constexpr double kSnowMinEdge = 24;
// A pet edge must leave room below the screen's visible top.
constexpr double kPetTopClearance = 30;
// Edges within this distance of another window's bottom or top are not cut by it.
constexpr double kEdgeSlack = 2;
// How far beyond a segment's ends a standing pet still counts as on it.
constexpr double kSegmentReach = 8;

// Rectangles here are y up: a rectangle's y is its bottom and y + height its top.
double minY(const QRectF& r) {
    return r.y();
}
double maxY(const QRectF& r) {
    return r.y() + r.height();
}

// Without a window manager that keeps the windows' states, a window that covers a whole screen (within a
// point on every side) is taken for a full-screen one.
bool coversAScreen(const QRectF& f, const std::vector<platform::ScreenInfo>& screens) {
    return std::any_of(screens.begin(), screens.end(), [&](const platform::ScreenInfo& s) {
        const QRectF grown = s.frame.adjusted(-1, -1, 1, 1);
        return grown.contains(f) && f.width() >= s.frame.width() - 1 && f.height() >= s.frame.height() - 1;
    });
}

} // namespace

WorldTracker::WorldTracker()
    : WorldTracker(platform::systemWindowList(), [] { return platform::screens(); }) {}

WorldTracker::WorldTracker(std::shared_ptr<platform::WindowList> windowList, ScreenSource screens)
    : ownPID(qint32(QCoreApplication::applicationPid())), windowList_(std::move(windowList)),
      screens_(std::move(screens)) {}

void WorldTracker::refresh(double now) {
    lastRefresh = now;
    ++refreshCount;

    if (!screens_ || screens_().empty()) return;
    const std::vector<platform::ScreenInfo> screens = screens_();

    if (!windowList_) return;
    std::optional<std::vector<platform::WindowInfo>> list = windowList_->onScreenWindows();
    if (!list) return;

    std::vector<TrackedWindow> kept;
    std::vector<QRectF> fullscreen;
    kept.reserve(list->size());
    for (const platform::WindowInfo& w : *list) {
        if (w.layer != 0) continue;
        // Many windows never say which process owns them; they are not ours, and ours always say.
        if (w.ownerPid == ownPID && !ownSurfaceWindows.count(w.number)) continue;
        if (w.alpha && *w.alpha < kMinAlpha) continue;
        if (w.number == 0) continue;
        if (!w.frame.isValid()) continue;
        if (w.frame.width() < kMinWindowWidth || w.frame.height() < kMinWindowHeight) continue;

        const QRectF f = w.frame;
        if (w.fullscreenKnown ? w.fullscreen : coversAScreen(f, screens)) fullscreen.push_back(f);
        kept.push_back(TrackedWindow{w.number, f});
    }

    windows = std::move(kept);
    fullscreenRects = std::move(fullscreen);
    byID.clear();
    // Walking back to front lets the front entry win when two share a number.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        byID[it->id] = *it;
    surfaces = buildSurfaces(windows, screens, false);
    snowSurfaces = buildSurfaces(windows, screens, true);
}

std::optional<TrackedWindow> WorldTracker::window(quint32 id) const {
    auto it = byID.find(id);
    if (it == byID.end()) return std::nullopt;
    return it->second;
}

std::optional<std::pair<double, double>> WorldTracker::visibleRelSegment(quint32 id, double relX) const {
    auto it = byID.find(id);
    if (it == byID.end()) return std::nullopt;
    const double left = it->second.frame.left();
    for (const Surface& s : surfaces) {
        if (s.ownerID != id) continue;
        const double lo = s.minX - left;
        const double hi = s.maxX - left;
        if (lo - kSegmentReach <= relX && relX <= hi + kSegmentReach) return std::make_pair(lo, hi);
    }
    return std::nullopt;
}

std::optional<QRectF> WorldTracker::quickFrame(quint32 id) const {
    if (!screens_ || screens_().empty() || !windowList_) return std::nullopt;
    std::optional<platform::WindowInfo> w = windowList_->describe(id);
    if (!w || !w->onScreen || !w->frame.isValid()) return std::nullopt;
    return w->frame;
}

std::vector<Surface> WorldTracker::buildSurfaces(const std::vector<TrackedWindow>& windows,
                                                 const std::vector<platform::ScreenInfo>& screens,
                                                 bool forSnow) {
    const double minLength = forSnow ? kSnowMinEdge : kPetMinEdge;
    std::vector<Surface> out;
    std::vector<std::pair<double, double>> segments, cut;

    for (size_t k = 0; k < windows.size(); ++k) {
        const QRectF& w = windows[k].frame;
        const double top = maxY(w);
        const QPointF probe(w.center().x(), top - kEdgeSlack);

        const platform::ScreenInfo* screen = nullptr;
        for (const platform::ScreenInfo& s : screens) {
            // Half-open on the far sides, as a point in a rectangle is on screen.
            const QRectF& f = s.frame;
            if (probe.x() >= f.left() && probe.x() < f.right() && probe.y() >= minY(f) &&
                probe.y() < maxY(f)) {
                screen = &s;
                break;
            }
        }
        if (!screen) continue;
        if (!forSnow && top > maxY(screen->visibleFrame) - kPetTopClearance) continue;

        segments.assign(
            1, {std::max(w.left(), screen->frame.left()), std::min(w.right(), screen->frame.right())});
        for (size_t j = 0; j < k && !segments.empty(); ++j) {
            const QRectF& o = windows[j].frame;
            if (!(minY(o) < top - kEdgeSlack && maxY(o) > top + kEdgeSlack)) continue;
            cut.clear();
            for (const auto& [a, b] : segments) {
                if (a >= o.right() || b <= o.left()) {
                    cut.emplace_back(a, b);
                    continue;
                }
                if (a < o.left()) cut.emplace_back(a, o.left());
                if (b > o.right()) cut.emplace_back(o.right(), b);
            }
            segments.swap(cut);
        }
        for (const auto& [a, b] : segments)
            if (b - a >= minLength) out.push_back(Surface{windows[k].id, top, a, b});
    }

    for (const platform::ScreenInfo& s : screens)
        out.push_back(Surface{std::nullopt, minY(s.visibleFrame), s.frame.left(), s.frame.right()});
    return out;
}
