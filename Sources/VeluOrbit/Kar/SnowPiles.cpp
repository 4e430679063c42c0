/*
 * Keeps the snow heaps in step with the windows, icons and screen bottom they lie on. refreshWorld
 * drives this: it reads the mouse, scans when due, then rebuilds edges through syncWorld or
 * follows moving windows one by one. A heap is a row of columns 3 points wide, keyed by window id,
 * icon key or 0 for the bottom. h is the real height and shown trails it through easePiles, while
 * ghostEdges outlive a vanished surface until its shown snow has sunk. Pile origins are in desktop
 * coordinates; edges, rects and flakes are local to the screen.
 */
#include "Evcil/WorldTracker.h"
#include "Platform/system/Log.h"
#include "Snow.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// With y up, this is the upper side of the rect, where snow lies.
double maxY(const QRectF& r) {
    return r.y() + r.height();
}

// Rounds up so that the last partial column exists: a width of 100 gives 34 columns. A negative
// width gives the least count.
size_t columnsFor(double width, size_t least) {
    return std::max(size_t(std::max(0.0, std::ceil(width / 3))), least);
}

// Looks at shown rather than h, because an emptied pile has h at zero while its snow is still
// sinking on screen.
bool anyShownAbove(const SnowController::Pile& p, float v) {
    return std::any_of(p.shown.begin(), p.shown.end(), [v](float s) { return s > v; });
}

} // namespace

// The share of snow that stays after dt seconds at this speed. At 775 points a second over 0.1 s
// it is exp(-0.35), about 0.70; at 1200 it is exp(-3.4), about 0.03. Callers pass speeds above
// 450, since a lower one would give more than 1 and make the pile grow.
float SnowController::shedKeep(double speed, double dt) {
    if (speed > 1100) return float(std::exp(-34 * dt));
    return float(std::exp(-7 * (speed - 450) / 650 * dt));
}

// Returns whether the fast pace holds: the button is down outside a grab, fastUntil has not
// passed, or alwaysFast is set.
bool SnowController::refreshWorld(double now) {
    const bool pressed = mouseDown();
    bool fast = false;
    if (pressed && !grabbing) {
        const QPointF m = mouseLocation();
        // Which window a press will drag is not known yet, so up to three under the pointer are
        // followed for a second. A press held with nothing left to follow picks them again.
        if (!wasPressed || moving.empty()) {
            int n = 0;
            for (const TrackedWindow& w : tracker->windows) {
                if (n >= 3) break;
                if (w.frame.contains(m)) {
                    moving[w.id] = now + 1.0;
                    ++n;
                }
            }
        }
        if (wasPressed) {
            // Snow falls off an icon once the pointer is more than 5 points from where it was
            // pressed, so a plain click leaves it. Emptying pressedIcon makes this happen once per
            // press.
            if (pressedIcon && pressAt && std::hypot(m.x() - pressAt->x(), m.y() - pressAt->y()) > 5) {
                const quint32 key = *pressedIcon;
                pressedIcon.reset();
                liftIcon(key);
            }
        } else {
            pressAt = m;
            pressedIcon.reset();
            const bool overWindow = std::any_of(tracker->windows.begin(), tracker->windows.end(),
                                                [&](const TrackedWindow& w) { return w.frame.contains(m); });
            // An icon can be pressed only where no window lies over it. ic.y is its upper side:
            // one 64 wide at y = 500 reacts from 420 to 506.
            if (!overWindow)
                for (const DesktopIcons::Icon& ic : icons.icons)
                    if (ic.minX - 10 <= m.x() && m.x() <= ic.maxX + 10 &&
                        ic.y - (ic.maxX - ic.minX) - 16 <= m.y() && m.y() <= ic.y + 6) {
                        pressedIcon = ic.key;
                        break;
                    }
        }
        wasPressed = true;
        fast = true;
    } else if (pressed) {
        // Remembered during a grab too, so that a grab ending with the button still down is not
        // taken for a new press.
        wasPressed = true;
    } else {
        pressAt.reset();
        pressedIcon.reset();
        wasPressed = false;
    }
    if (!fast) fast = now < fastUntil || alwaysFast;

    // A drag does not scan faster: the windows it moves are followed one by one below, each frame, and a
    // full scan of every window for each step of a drag costs the X server more than the whole snow.
    if (now - tracker->lastRefresh >= (alwaysFast ? 0.1 : 0.5)) {
        tracker->refresh(now);
        ++statScans;
    }
    icons.tick(now, pressed);

    // A new scan or icon change leads to a full rebuild, which measures window movement itself, so
    // the one-by-one following below is left out this time.
    if (tracker->refreshCount != seenRefresh || icons.version != seenIcons) {
        seenRefresh = tracker->refreshCount;
        seenIcons = icons.version;
        syncWorld(now);
        return fast;
    }
    if (fast) {
        // Works on a copy, because the loop erases from moving and follow writes to it.
        std::vector<std::pair<quint32, double>> entries(moving.begin(), moving.end());
        bool moved = false;
        for (const auto& [id, until] : entries) {
            if (now > until) {
                moving.erase(id);
                continue;
            }
            if (auto f = tracker->quickFrame(id); f && follow(id, *f, now)) {
                // Followed frames correct one particular scan; after a newer one they are stale
                // and must not override it.
                if (followedScan != tracker->refreshCount) followed.clear();
                followedScan = tracker->refreshCount;
                followed[id] = *f;
                moved = true;
            }
        }
        // The windows a moved one now covers or uncovers get their edges anew from the frames at hand,
        // without a scan.
        if (moved) syncWorld(now);
        return true;
    }
    return false;
}

// Rebuilds rects, piles and edges from the newest frames. The order matters: windows fill rects
// and seen, piles missing from seen are then retired with the help of the old edges, and the new
// edges come last because they are cut by the complete rects.
void SnowController::syncWorld(double now) {
    const QRectF F = screen.frame;
    const QRectF V = screen.visibleFrame;
    rects.clear();
    rectKeys.clear();
    // Key 0 counts as present from the start, so the pile at the screen's bottom is not retired.
    std::set<quint32> seen{0};

    // A surface that is back has real edges again, so its ghost edges must go.
    auto dropGhosts = [this](quint32 key) {
        std::erase_if(ghostEdges, [key](const Edge& e) { return e.key == key; });
    };

    // The last scan's windows, with the frames of those followed since.
    const std::vector<TrackedWindow>* windows = &tracker->windows;
    const std::vector<Surface>* surfaces = &tracker->snowSurfaces;
    std::vector<TrackedWindow> movedWindows;
    std::vector<Surface> movedSurfaces;
    if (followedScan != tracker->refreshCount) followed.clear();
    if (!followed.empty()) {
        movedWindows = tracker->windows;
        for (TrackedWindow& w : movedWindows)
            if (auto it = followed.find(w.id); it != followed.end()) w.frame = it->second;
        movedSurfaces = WorldTracker::buildSurfaces(movedWindows, {screen}, true);
        windows = &movedWindows;
        surfaces = &movedSurfaces;
    }

    for (const TrackedWindow& w : *windows) {
        if (!w.frame.intersects(F)) continue;
        rects.push_back(w.frame.translated(-F.x(), -F.y()));
        rectKeys.push_back(w.id);
        seen.insert(w.id);
        const size_t n = columnsFor(w.frame.width(), 1);
        dropGhosts(w.id);
        auto it = piles.find(w.id);
        if (it != piles.end()) {
            Pile& p = it->second;
            const double ddx = w.frame.x() - p.originX;
            const double ddy = maxY(w.frame) - p.y;
            if (std::fabs(ddx) > 0.5 || std::fabs(ddy) > 0.5) {
                fastUntil = now + 0.8;
                moving[w.id] = now + 0.8;
                const double dt = now - p.seenAt;
                // A shorter gap would inflate the speed, and a longer one says little about how
                // fast the window moved. 60 points in 0.1 s is 600 a second and keeps about 85% of
                // the snow.
                if (dt > 0.001 && dt < 0.3) {
                    const double v = std::hypot(ddx, ddy) / dt;
                    if (v > 450) avalanche(p, QPointF(ddx / dt, ddy / dt), shedKeep(v, dt));
                }
            }
            // Updated after the avalanche, which reads the origin to start its flakes where the
            // snow lay before the move.
            p.originX = w.frame.x();
            p.y = maxY(w.frame);
            p.seenAt = now;
            if (p.h.size() != n) {
                p.h = resized(p.h, n);
                p.shown = resized(p.shown, n);
            }
        } else {
            Pile p;
            p.h.assign(n, 0);
            p.shown.assign(n, 0);
            p.originX = w.frame.x();
            p.y = maxY(w.frame);
            p.maxH = 13;
            p.seenAt = now;
            piles.emplace(w.id, std::move(p));
        }
    }

    {
        const size_t n = columnsFor(F.width(), 1);
        auto it = piles.find(0);
        if (it != piles.end()) {
            Pile& p = it->second;
            if (p.h.size() != n) {
                p.h = resized(p.h, n);
                p.shown = resized(p.shown, n);
            }
            p.originX = F.x();
            p.y = V.y();
            p.seenAt = now;
        } else {
            Pile p;
            p.h.assign(n, 0);
            p.shown.assign(n, 0);
            p.originX = F.x();
            p.y = V.y();
            p.maxH = 18;
            p.seenAt = now;
            piles.emplace(0u, std::move(p));
        }
    }

    std::vector<DesktopIcons::Icon> visible;
    for (const DesktopIcons::Icon& ic : icons.icons)
        if (ic.maxX > F.x() && ic.minX < F.right() && F.y() < ic.y && ic.y < maxY(F)) visible.push_back(ic);
    // Until the icons are polled again the list still holds a lifted icon at its old place, so
    // lifted hides it for that long.
    if (icons.pollCount != liftedVersion) {
        lifted.clear();
        liftedVersion = icons.pollCount;
    }
    for (const DesktopIcons::Icon& ic : visible) {
        // Left out of seen as well, so a pile it still has is retired below.
        if (lifted.count(ic.key)) continue;
        seen.insert(ic.key);
        dropGhosts(ic.key);
        if (!piles.count(ic.key)) {
            const size_t m = columnsFor(ic.maxX - ic.minX, 2);
            Pile p;
            p.h.assign(m, 0);
            p.shown.assign(m, 0);
            p.originX = ic.minX;
            p.y = ic.y;
            p.maxH = 8;
            p.seenAt = now;
            piles.emplace(ic.key, std::move(p));
        }
    }

    // Keys are gathered first, since erasing from piles inside its own loop would break the
    // iteration.
    std::vector<quint32> gone;
    for (const auto& [key, pile] : piles)
        if (!seen.count(key)) gone.push_back(key);
    for (quint32 key : gone) {
        moving.erase(key);
        // This pile is already sinking under its ghost edges; easePiles removes it when it is
        // done.
        if (std::any_of(ghostEdges.begin(), ghostEdges.end(), [key](const Edge& e) { return e.key == key; }))
            continue;
        std::vector<Edge> last;
        // edges still holds the previous layout here, the last record of where the vanished
        // surface was.
        for (const Edge& e : edges)
            if (e.key == key) last.push_back(e);
        Pile& p = piles[key];
        // Visible snow is thrown off and the old edges stay as ghosts while shown sinks; a nearly
        // bare pile goes at once.
        if (!last.empty() && anyShownAbove(p, 0.3f)) {
            avalanche(p, QPointF(0, 0), 0);
            ghostEdges.insert(ghostEdges.end(), last.begin(), last.end());
        } else {
            piles.erase(key);
        }
    }

    std::vector<Edge> next;
    for (const Surface& s : *surfaces) {
        if (!(s.maxX > F.x() && s.minX < F.right() && F.y() <= s.y && s.y <= maxY(F))) continue;
        const double yl = s.y - F.y();
        std::vector<std::pair<double, double>> segs{
            {std::max(s.minX, F.x()) - F.x(), std::min(s.maxX, F.right()) - F.x()}};
        if (!s.ownerID) {
            std::vector<QRectF> over;
            for (const QRectF& r : rects)
                if (r.y() < yl + 2 && yl + 2 < maxY(r)) over.push_back(r);
            segs = subtract(std::move(segs), over);
        }
        for (const auto& [lo, hi] : segs)
            if (hi - lo >= 20) next.push_back(Edge{s.ownerID.value_or(0u), float(yl), float(lo), float(hi)});
    }
    for (const DesktopIcons::Icon& ic : visible) {
        if (lifted.count(ic.key)) continue;
        const double yl = ic.y - F.y();
        std::vector<QRectF> over;
        // A window hides icon snow if it reaches into the band from 1 below to 9 above the icon's
        // upper side.
        for (const QRectF& r : rects)
            if (r.y() < yl + 9 && maxY(r) > yl - 1) over.push_back(r);
        for (const auto& [lo, hi] : subtract({{ic.minX - F.x(), ic.maxX - F.x()}}, over))
            if (hi - lo >= 12) next.push_back(Edge{ic.key, float(yl), float(lo), float(hi)});
    }
    edges = std::move(next);
    pilesDirty = true;
}

// Moves one window's pile, edges and rect by the same offset, without a rebuild. Returns false
// when there is no pile or the window has moved at most 0.01 each way, so the caller has nothing
// to record.
bool SnowController::follow(quint32 id, const QRectF& frame, double now) {
    auto it = piles.find(id);
    if (it == piles.end()) return false;
    Pile& p = it->second;
    const double ddx = frame.x() - p.originX;
    const double ddy = maxY(frame) - p.y;
    if (std::fabs(ddx) <= 0.01 && std::fabs(ddy) <= 0.01) return false;
    const double dt = now - p.seenAt;
    if (dt < 0.1) {
        // The floor of 4 ms and the clamp to 3000 keep a tiny gap between two frames from making
        // the lead jump. Averaging with the previous lead smooths the rest.
        const double e = std::max(dt, 0.004);
        const double vx = std::clamp(ddx / e, -3000.0, 3000.0);
        const double vy = std::clamp(ddy / e, -3000.0, 3000.0);
        const QPointF prev = lead.count(id) ? lead[id] : QPointF();
        lead[id] = 0.5 * prev + 0.5 * leadSeconds * QPointF(vx, vy);
    }
    if (dt > 0.001 && dt < 0.3) {
        const double v = std::hypot(ddx, ddy) / dt;
        if (v > 450) avalanche(p, QPointF(ddx / dt, ddy / dt), shedKeep(v, dt));
    }
    p.originX = frame.x();
    p.y = maxY(frame);
    p.seenAt = now;
    // The offsets were taken before the origin changed; edges and rects must shift by exactly
    // these to stay in line with the pile.
    for (Edge& e : edges)
        if (e.key == id) {
            e.minX += float(ddx);
            e.maxX += float(ddx);
            e.y += float(ddy);
        }
    for (size_t i = 0; i < rectKeys.size() && i < rects.size(); ++i)
        if (rectKeys[i] == id) {
            rects[i].translate(ddx, ddy);
            break;
        }
    fastUntil = now + 0.8;
    moving[id] = now + 0.8;
    pilesDirty = true;
    return true;
}

// Turns part of a pile into loose flakes and scales its heights by keep, where 0 empties it. The
// velocity is that of the surface, in points a second.
void SnowController::avalanche(Pile& pile, QPointF velocity, float keep) {
    const QRectF F = screen.frame;
    double area = 0;
    for (float h : pile.h)
        if (h > 0.5f) area += h;
    area *= 3;
    // One flake stands for 12 square points of lost snow. 40 columns 6 high make 720, so keep = 0
    // gives 60 flakes. The random part before the floor turns a fraction into a chance of one
    // more.
    int n = int(std::floor((1 - keep) * area / 12 + uniform(0, 1)));
    n = std::min(n, 170);
    if (n > 0 && pile.h.size() >= 2) {
        int counted = 0;
        const int columns = int(pile.h.size());
        // Columns are picked at random and low ones skipped, so the tries are bounded; a pile with
        // few filled columns could otherwise hold the loop for long.
        for (int tries = 0; tries < 6 * n && counted < n; ++tries) {
            int m = std::min(int(uniform(0, columns)), columns - 1);
            if (pile.h[size_t(m)] < 0.5f) continue;
            ++counted;
            // Counted although no flake is made, so a full flake list still lets the loop end.
            if (int(flakes.size()) >= maxFlakes) continue;
            Flake f;
            f.x = float(pile.originX + 3 * m - F.x());
            f.y = float(pile.y - F.y() + uniform(0, pile.h[size_t(m)]));
            f.vx = float(0.3 * velocity.x() + uniform(-50, 50));
            // A surface moving up gives its flakes a quarter of its speed; one moving down adds
            // nothing.
            f.vy = float(uniform(10, 90) + std::max(0.0, 0.25 * velocity.y()));
            f.size = float(uniform(1.6, 3.4));
            f.alpha = 0.9f;
            f.loose = true;
            f.near = true;
            flakes.push_back(f);
        }
    }
    for (float& h : pile.h)
        h *= keep;
    // Lets render send the outlines without its usual rate limit while the pile collapses.
    urgentUntil = now() + 0.7;
    if (n >= 20)
        platform::logLine(QStringLiteral("[kar] kar döküldü · ") + QString::number(n) +
                          QStringLiteral(" tane · kalan oran ") + QString::asprintf("%.2f", double(keep)));
}

// Sheds the snow of an icon being dragged away. Its edges go at once so that nothing more lands
// there, and it stays in lifted so that syncWorld does not bring it back. Without a pile, or if
// already lifted, nothing happens.
void SnowController::liftIcon(quint32 key) {
    auto it = piles.find(key);
    if (it == piles.end() || lifted.count(key)) return;
    lifted.insert(key);
    std::vector<Edge> taken;
    std::erase_if(edges, [&](const Edge& e) {
        if (e.key != key) return false;
        taken.push_back(e);
        return true;
    });
    if (!taken.empty() && anyShownAbove(it->second, 0.3f)) {
        avalanche(it->second, QPointF(0, 120), 0);
        ghostEdges.insert(ghostEdges.end(), taken.begin(), taken.end());
        pilesDirty = true;
        platform::logLine(QStringLiteral("[kar] simge kaldırıldı, üstündeki kar döküldü"));
    } else {
        piles.erase(it);
        pilesDirty = true;
    }
}

// Lets steep snow slide, smooths it, melts it when snow is off, and records the highest column in
// maxPile. Piles with fewer than two columns are skipped.
void SnowController::relax() {
    float highest = 0;
    for (auto& [key, pile] : piles) {
        std::vector<float>& h = pile.h;
        const size_t n = h.size();
        if (n < 2) continue;
        for (size_t i = 0; i + 1 < n; ++i) {
            const float d = h[i] - h[i + 1];
            // Neighbours may differ by 2.2 at most, and half the excess moves across, so no snow
            // is lost. Heights 10 and 4 become 8.1 and 5.9.
            if (d > 2.2f) {
                const float m = (d - 2.2f) / 2;
                h[i] -= m;
                h[i + 1] += m;
            } else if (d < -2.2f) {
                const float m = (-2.2f - d) / 2;
                h[i + 1] -= m;
                h[i] += m;
            }
        }
        if (n > 2) {
            // prev holds the left neighbour's height from before smoothing, as h[i - 1] is already
            // overwritten. With 2, 5, 2 the middle becomes 3.8; the two end columns stay as they
            // are.
            float prev = h[0];
            for (size_t i = 1; i + 1 < n; ++i) {
                const float cur = h[i];
                h[i] = cur + 0.2f * (prev + h[i + 1] - 2 * cur);
                prev = cur;
            }
        }
        if (level_ == Level::off)
            for (float& v : h)
                v *= 0.93f;
        for (float v : h)
            highest = std::max(highest, v);
    }
    maxPile = highest;
}

void SnowController::easePiles(float dt) {
    // The exponential makes the easing independent of the frame rate: 0.1 s closes about half the
    // gap, in one step or several.
    const float k = 1 - std::exp(-7 * dt);
    for (auto& [key, pile] : piles) {
        const size_t n = std::min(pile.h.size(), pile.shown.size());
        for (size_t i = 0; i < n; ++i) {
            const float d = pile.h[i] - pile.shown[i];
            // Differences this small are left alone, so a resting pile stops asking for new
            // outlines.
            if (std::fabs(d) > 0.01f) {
                pile.shown[i] += d * k;
                pilesDirty = true;
            }
        }
    }
    if (!ghostEdges.empty()) {
        std::set<quint32> keys;
        for (const Edge& e : ghostEdges)
            keys.insert(e.key);
        for (quint32 key : keys) {
            auto it = piles.find(key);
            // Ghost edges stay while any shown column is above 0.25. After that the pile goes too,
            // unless a real edge with the same key exists again.
            if (it != piles.end() && anyShownAbove(it->second, 0.25f)) continue;
            std::erase_if(ghostEdges, [key](const Edge& e) { return e.key == key; });
            if (std::none_of(edges.begin(), edges.end(), [key](const Edge& e) { return e.key == key; }))
                piles.erase(key);
            pilesDirty = true;
        }
    }
    if (!lead.empty()) {
        const double f = std::exp(-22.0 * dt);
        for (auto it = lead.begin(); it != lead.end();) {
            it->second *= f;
            // Without this cut-off the lead would shrink for ages without reaching zero, and keep
            // marking the outlines stale.
            if (std::fabs(it->second.x()) + std::fabs(it->second.y()) < 0.05)
                it = lead.erase(it);
            else
                ++it;
        }
        pilesDirty = true;
    }
}

// Takes a screen-local x to a column. The result may lie outside the pile, so callers check or
// clamp it.
int SnowController::index(const Pile& pile, float x) const {
    return int(std::trunc((screen.frame.x() + x - pile.originX) / 3));
}

// Rounds the snow off toward both ends of an edge, from 0 at the end to 1 beyond the ramp. The
// ramp is 42% of the width, held between 9 and 34: on an edge 100 wide it is 34, and 17 points
// from the end the factor is about 0.76.
float SnowController::taper(const Edge& edge, float x) {
    const float w = edge.maxX - edge.minX;
    const float ramp = 0.42f * w <= 9 ? 9 : std::min(0.42f * w, 34.0f);
    const float d = std::min(edge.maxX - x, x - edge.minX);
    const float t = d / ramp;
    if (t >= 1) return 1;
    if (t <= 0) return 0;
    return std::pow(std::sin(t * float(M_PI) / 2), 0.8f);
}

// The real rather than the shown height, tapered just as the landing test in simulate does it.
float SnowController::height(const Edge& edge, float x) const {
    auto it = piles.find(edge.key);
    if (it == piles.end()) return 0;
    const int c = index(it->second, x);
    if (c < 0 || c >= int(it->second.h.size())) return 0;
    return it->second.h[size_t(c)] * taper(edge, x);
}

// Spreads snow over half columns on each side in a bell shape. With half = 3 the weights are 1,
// 0.85, 0.5 and 0.15 outward from the middle.
void SnowController::deposit(const Edge& edge, float x, float amount, int half) {
    auto it = piles.find(edge.key);
    if (it == piles.end()) return;
    Pile& p = it->second;
    const int c = index(p, x);
    const float s = float(edge.key % 97);
    for (int k = -half; k <= half; ++k) {
        const int i = c + k;
        if (i < 0 || i >= int(p.h.size())) continue;
        const float fi = float(i);
        // The limit varies by column between 55% and 100% of maxH, which gives an uneven crest;
        // the key shifts the waves so that piles differ.
        const float cap = p.maxH * (0.55f + 0.45f * (0.5f + 0.2f * std::sin(0.21f * fi + s) +
                                                     0.19f * std::sin(0.082f * fi + 1.7f * s) +
                                                     0.11f * std::sin(0.47f * fi + 0.6f * s)));
        const float weight = 0.5f + 0.5f * std::cos(float(M_PI) * k / (half + 1));
        float& h = p.h[size_t(i)];
        // A column that relax has pushed above its limit keeps its height instead of being cut
        // down to it.
        h = std::min(h + 0.5f * weight * amount, std::max(cap, h));
    }
}

// Takes snow from around x and returns the sum of the heights removed. A strength of 1 empties the
// middle column, and the share falls off toward the rim. A missing pile or a spot beyond its
// columns gives 0.
float SnowController::scoop(const Edge& edge, float x, float radius, float strength) {
    auto it = piles.find(edge.key);
    if (it == piles.end()) return 0;
    Pile& p = it->second;
    const int c = index(p, x);
    const int r = std::max(int(radius / 3), 1);
    const int lo = std::max(c - r, 0);
    const int hi = std::min(c + r, int(p.h.size()) - 1);
    if (hi < lo) return 0;
    float total = 0;
    for (int i = lo; i <= hi; ++i) {
        const float weight = 0.5f + 0.5f * std::cos(float(M_PI) * (i - c) / (r + 1));
        const float take = weight * p.h[size_t(i)] * strength;
        p.h[size_t(i)] -= take;
        total += take;
    }
    if (total > 0.2f) urgentUntil = now() + 0.7;
    return total;
}

// Keeps columns from the left end; surplus ones are cut and new ones start empty.
std::vector<float> SnowController::resized(const std::vector<float>& a, size_t n) {
    std::vector<float> out(a.begin(), a.begin() + std::min(a.size(), n));
    out.resize(n, 0);
    return out;
}

// Cuts the rects' horizontal spans out of the segments: 0 to 100 less 30 to 50 leaves 0 to 30 and
// 50 to 100. Height is ignored, so callers pass just the rects that matter at their level.
std::vector<std::pair<double, double>>
SnowController::subtract(std::vector<std::pair<double, double>> segments, const std::vector<QRectF>& rects) {
    for (const QRectF& r : rects) {
        std::vector<std::pair<double, double>> next;
        for (const auto& [lo, hi] : segments) {
            if (lo >= r.right() || r.x() >= hi) {
                next.emplace_back(lo, hi);
                continue;
            }
            if (r.x() > lo) next.emplace_back(lo, r.x());
            if (hi > r.right()) next.emplace_back(r.right(), hi);
        }
        segments = std::move(next);
    }
    return segments;
}
