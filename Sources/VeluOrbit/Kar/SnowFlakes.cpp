/*
 * Moves the falling snow forward by one step and fills the view with the result. Positions are
 * local to the screen with y up, so a flake starts just above H and falls toward zero. simulate
 * moves the flakes, drops those that leave the screen and turns one that crosses an edge from
 * above into pile height through deposit; spawning then pays off a running debt. render copies the
 * flakes to be drawn into the view's buffer and passes on pile outlines and balls.
 */
#include "Snow.h"
#include "SnowView.h"

#include <algorithm>
#include <cmath>

namespace {

bool insideAny(const std::vector<QRectF>& rects, float x, float y) {
    const QPointF p(x, y);
    for (const QRectF& r : rects)
        if (r.contains(p)) return true;
    return false;
}

} // namespace

SnowController::Flake SnowController::newFlake(float W, float H) {
    Flake f;
    f.near = nearEnabled && uniform(0, 1) < nearShare;
    f.size = float(f.near ? uniform(1.7, 3.2) : uniform(1.2, 3.4));
    f.x = float(uniform(-30, W + 30));
    f.y = H + 4;
    f.vx = 0;
    // Larger flakes fall faster: size 1.2 gives 52 to 62 points a second, size 3.4 gives 85 to 95.
    f.vy = -float(34 + 15 * f.size + uniform(0, 10));
    f.alpha = f.near ? 0.74f : 0.55f + 0.4f * (f.size - 1.2f) / 2.2f;
    f.phase = float(uniform(0, 6.28));
    f.sway = float(uniform(6, 20));
    f.freq = float(uniform(0.5, 1.4));
    f.loose = false;
    return f;
}

void SnowController::simulate(float dt) {
    clock += dt;
    const float W = float(screen.frame.width());
    const float H = float(screen.frame.height());
    float target = level_ == Level::off ? 0 : level_ == Level::light ? 320 : 900;
    if (pet && pet->onBattery) target *= 0.8f;
    // H / 62 is the time to fall the screen's height at 62 points a second. With H = 1240 that is
    // 20 s, so a target of 320 needs 16 new flakes a second.
    spawnDebt += target / (H / 62) * dt;
    // The clock runs for weeks: in single precision a frame's step would vanish from it and the
    // wind and the sway would stand still, so the waves are worked out in double.
    const double t = clock;
    const float gust = float(5 * std::sin(0.29 * t + 1.7) + 9 * std::sin(0.11 * t));
    const double left = screen.frame.x();

    int live = 0;
    size_t i = 0;
    while (i < flakes.size()) {
        Flake f = flakes[i];
        const float oldY = f.y;
        if (f.loose) {
            f.vy = std::max(f.vy - 520 * dt, -300.0f);
            f.vx = f.vx * (1 - 1.2f * dt);
            f.x += f.vx * dt;
            f.y += f.vy * dt;
        } else {
            const float sway = float(std::cos(double(f.freq) * t + double(f.phase)));
            f.x += (f.sway * sway + (f.size / 3.2f + 0.4f) * gust) * dt;
            f.y += f.vy * dt;
        }
        // The last flake takes the freed slot, so the caller must not advance i or that flake
        // would miss its step.
        auto removeAt = [this](size_t k) {
            flakes[k] = flakes.back();
            flakes.pop_back();
        };
        if (f.y < -6 || f.x < -40 || f.x > W + 40) {
            removeAt(i);
            continue;
        }
        bool settled = false;
        if (f.y < oldY) {
            for (const Edge& e : edges) {
                if (!(e.minX <= f.x && f.x <= e.maxX)) continue;
                float top = e.y;
                auto it = piles.find(e.key);
                if (it != piles.end()) {
                    const int c = int(std::trunc((left + f.x - it->second.originX) / 3));
                    if (c >= 0 && c < int(it->second.h.size()))
                        top = e.y + it->second.h[size_t(c)] * taper(e, f.x);
                }
                // Landing needs a step that begins at or above the snow and ends below it; a flake
                // already underneath falls on.
                if (!(oldY >= top && f.y < top)) continue;
                float amount = f.size * depositGain;
                if (f.near && !f.loose && e.key != 0) {
                    const float r = float(uniform(0, 1));
                    // A window covers the spot just above this edge, so 70% of near flakes pass by
                    // and the rest leave five times the snow.
                    if (insideAny(rects, f.x, top + 5)) {
                        if (r > 0.3f) continue;
                        amount *= 5;
                    } else if (r > nearLandChance) {
                        continue;
                    }
                }
                deposit(e, f.x, amount, 3);
                settled = true;
                break;
            }
        }
        if (settled) {
            removeAt(i);
            continue;
        }
        flakes[i] = f;
        if (!f.loose) ++live;
        ++i;
    }
    looseCount = int(flakes.size()) - live;

    const int whole = int(target);
    if (spawnDebt >= 1 && live < whole) {
        while (int(flakes.size()) < maxFlakes) {
            spawnDebt -= 1;
            flakes.push_back(newFlake(W, H));
            if (spawnDebt < 1) break;
            ++live;
            if (live >= whole) break;
        }
    }
    // While the live count is at its target the debt keeps growing; the cap limits the burst once
    // there is room again.
    if (spawnDebt > 4) spawnDebt = 4;
}

void SnowController::render() {
    if (!view) return;
    if (view->capacity() < int(flakes.size())) view->grow(int(flakes.size()) + 400);
    const int cap = view->capacity();
    int n = 0;
    for (const Flake& f : flakes) {
        if (n >= cap) break;
        // Far flakes vanish behind windows, near ones are drawn in front of them.
        if (!f.near && insideAny(rects, f.x, f.y)) continue;
        view->buffer[size_t(n++)] = SnowView::Instance{f.x, f.y, f.size, f.alpha};
    }
    view->count = n;
    if (!headless && !noFlakes) view->draw();

    const double t = now();
    const bool urgent = fastNow || !balls.empty() || !lead.empty() || t < urgentUntil;
    // Outlines go out at most 21 times a second unless something urgent moves; pilesDirty stays
    // set until they do.
    if (!noPiles && pilesDirty && (urgent || t - lastPathAt >= 1.0 / 21)) {
        view->setPileOutlines(pileOutlines());
        pilesDirty = false;
        lastPathAt = t;
    }

    std::vector<BallShape> shapes;
    shapes.reserve(balls.size());
    for (const Ball& b : balls)
        shapes.push_back(shapeOf(b));
    view->setBalls(shapes);
}
