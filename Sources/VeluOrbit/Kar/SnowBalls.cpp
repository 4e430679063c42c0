/*
 * Lets the pointer and the pet disturb the snow: a press on a pile scoops up a ball, the ball
 * trails the pointer, and letting go throws it at piles or the pet. grabBegan() adds a held ball,
 * simulateBalls() moves it and smooths its speed into the shared throw velocity, and grabEnded()
 * turns that into flight. Each frame also runs updateGrab() before the balls and interact() after
 * them. Balls, edges and flakes are screen-local while mouse and pet are global, so the screen's
 * origin is subtracted on the way in and added back for the pet.
 */
#include "Platform/system/Log.h"
#include "Platform/windows/OverlayPanel.h"
#include "Snow.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace {

// Qt keeps override cursors on a stack, so the previous one is popped before a new one is pushed,
// and the arrow means no override. Without a GUI application there is no cursor to set.
void setCursorShape(Qt::CursorShape shape) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (shape != Qt::ArrowCursor) QGuiApplication::setOverrideCursor(QCursor(shape));
}

} // namespace

void SnowController::updateGrab() {
    if (!panel && !view) return;
    // During a grab the panel must keep taking mouse events even when the pointer has left the
    // pile, or the release would go to the window below.
    if (grabbing) {
        if (panel) panel->setIgnoresMouseEvents(false);
        return;
    }
    // Hovering is tested only with no button down, so a drag begun elsewhere passes over the snow
    // undisturbed.
    if (!mouseDown()) {
        const QPointF m = mouseLocation();
        const float lx = float(m.x() - screen.frame.x());
        const float ly = float(m.y() - screen.frame.y());
        for (const Edge& e : edges) {
            if (!(e.minX <= lx && lx <= e.maxX)) continue;
            const float h = height(e, lx);
            // With an edge at 100 and 10 points of snow, the pointer counts from 97 to 116.
            // overGrab limits cursor and panel changes to entering and leaving.
            if (h >= 2.5f && e.y - 3 <= ly && ly <= e.y + h + 6) {
                if (!overGrab) {
                    overGrab = true;
                    if (panel) panel->setIgnoresMouseEvents(false);
                    setCursorShape(Qt::OpenHandCursor);
                }
                return;
            }
        }
    }
    if (overGrab) {
        overGrab = false;
        if (panel) panel->setIgnoresMouseEvents(true);
        setCursorShape(Qt::ArrowCursor);
    }
}

// Takes a local point. The limits are looser than the hover test in updateGrab(), and snow from
// all edges in reach is added up; a total of 2 or less makes no ball.
void SnowController::grabBegan(QPointF point) {
    const float px = float(point.x());
    const float py = float(point.y());
    float total = 0;
    for (const Edge& e : edges) {
        if (!(e.minX <= px && px <= e.maxX)) continue;
        const float h = height(e, px);
        if (h >= 1.5f && e.y - 6 <= py && py <= e.y + h + 10) total += scoop(e, px, 30, 0.9f);
    }
    if (total <= 2) return;
    grabbing = true;
    throwVX = throwVY = 0;
    lastMouse = mouseLocation();
    Ball b;
    b.x = px;
    b.y = py + 3;
    // The radius grows with the square root of the snow taken: 100 gives 6 + 5.5 = 11.5, and from
    // about 212 on it stays at 14.
    b.r = std::min(6 + 0.55f * std::sqrt(total), 14.0f);
    b.held = true;
    balls.push_back(b);
    setCursorShape(Qt::ClosedHandCursor);
    platform::logLine(QString::asprintf("[kar] kar topu yapıldı · yarıçap %.0f nokta", double(b.r)));
}

void SnowController::grabEnded() {
    if (!grabbing) return;
    grabbing = false;
    setCursorShape(Qt::ArrowCursor);
    // Searching from the back finds the newest held ball. If there is none, the grab has still
    // been ended above.
    auto it = std::find_if(balls.rbegin(), balls.rend(), [](const Ball& b) { return b.held; });
    if (it == balls.rend()) return;
    Ball& b = *it;
    float vx = 1.15f * throwVX, vy = 1.15f * throwVY;
    float speed = std::hypot(vx, vy);
    // Limits the speed but keeps the direction: a throw velocity of (1600, 1200) becomes (1840,
    // 1380), speed 2300, and is scaled to (1520, 1140).
    if (speed > 1900) {
        vx *= 1900 / speed;
        vy *= 1900 / speed;
        speed = 1900;
    }
    b.vx = vx;
    b.vy = vy;
    b.held = false;
    b.age = 0;
    platform::logLine(QString::asprintf("[kar] kar topu atıldı · hız %.0f nokta/sn", double(speed)));
    if (pet) {
        const double c = pet->pos.y() - screen.frame.y() + 50;
        const auto [x, t] = forecast(b.x, b.y, b.vx, b.vy, b.r, c);
        tellPetThrown(screen.frame.x() + x, t);
    }
}

// A ball is dying, held or flying, tested in that order. Each is changed as a copy and written
// back; after an erase the index stays put, because the next ball has moved into that slot.
void SnowController::simulateBalls(float dt) {
    if (balls.empty()) return;
    const float W = float(screen.frame.width());
    const QRectF F = screen.frame;
    size_t i = 0;
    while (i < balls.size()) {
        Ball b = balls[i];
        // Negative means alive. After an impact this counts up for 0.11 s, the time shapeOf()
        // takes to flatten the ball, and then the ball is removed.
        if (b.dying >= 0) {
            b.dying += dt;
            if (b.dying > 0.11f) {
                balls.erase(balls.begin() + long(i));
                continue;
            }
            b.age += dt;
            balls[i++] = b;
            continue;
        }
        if (b.held) {
            const QPointF m = mouseLocation();
            const float tx = float(m.x() - F.x());
            const float ty = float(m.y() - F.y()) + 3;
            // Exponential approach makes the trailing independent of the frame rate: a step of
            // 1/60 s covers about 35% of the remaining distance.
            const float k = 1 - std::exp(-26 * dt);
            const float nx = b.x + (tx - b.x) * k;
            const float ny = b.y + (ty - b.y) * k;
            b.vx = (nx - b.x) / dt;
            b.vy = (ny - b.y) / dt;
            b.x = nx;
            b.y = ny;
            // Averages over roughly the last 1/16 s, so one jerky frame does not decide the throw,
            // and holding still before release lets it fade.
            const float s = 1 - std::exp(-16 * dt);
            throwVX += (b.vx - throwVX) * s;
            throwVY += (b.vy - throwVY) * s;
            // Rolling through a pile picks up more snow, up to radius 15, slightly above the 14 a
            // fresh ball can have.
            if (b.r < 15)
                for (const Edge& e : edges) {
                    if (!(e.minX <= b.x && b.x <= e.maxX)) continue;
                    const float h = height(e, b.x);
                    if (h > 1 && e.y - 4 <= b.y && b.y <= e.y + h + b.r)
                        b.r = std::min(b.r + 0.03f * scoop(e, b.x, 16, 0.35f), 15.0f);
                }
            b.age += dt;
            balls[i++] = b;
            continue;
        }
        // Kept for the landing test, which compares both ends of the step so that a fast ball
        // cannot skip an edge.
        const float oldY = b.y;
        b.vx *= (1 - 0.12f * dt);
        b.vy -= 1500 * dt;
        b.x += b.vx * dt;
        b.y += b.vy * dt;
        b.trail += 42 * dt;
        // 42 flakes a second is 0.7 per frame at 60 Hz, so the fraction carries over. When the
        // flakes are full the debt is still spent, which prevents a sudden rush later.
        while (b.trail >= 1) {
            b.trail -= 1;
            if (int(flakes.size()) >= maxFlakes) continue;
            Flake f;
            f.x = b.x + 0.6f * float(uniform(-b.r, b.r));
            f.y = b.y + 0.6f * float(uniform(-b.r, b.r));
            f.vx = 0.18f * b.vx + float(uniform(-25, 25));
            f.vy = 0.18f * b.vy + float(uniform(-10, 40));
            f.size = float(uniform(0.9, 1.7));
            f.alpha = 0.9f;
            f.loose = true;
            f.near = true;
            flakes.push_back(f);
        }
        // There is no upper limit: a ball thrown above the screen falls back in.
        if (b.y < -40 || b.x < -80 || b.x > W + 80) {
            balls.erase(balls.begin() + long(i));
            continue;
        }
        // Tested before the edges, so a pet standing on one catches the ball before it lands. The
        // box is global: 54 points to each side, from 6 below the pet's position to 94 above.
        if (pet && !pet->isAirborne() && !pet->forcedSleep) {
            const QPointF g(b.x + F.x(), b.y + F.y());
            const QRectF box(pet->pos.x() - 54, pet->pos.y() - 6, 108, 100);
            if (box.contains(g)) {
                burst(b.x, b.y, 20, 0.2f * b.vx, 150, b.r);
                tellPetCaught();
                balls.erase(balls.begin() + long(i));
                continue;
            }
        }
        if (b.vy < 0) {
            for (const Edge& e : edges) {
                if (!(e.minX <= b.x && b.x <= e.maxX)) continue;
                const float top = e.y + height(e, b.x);
                // The ball's bottom must pass the snow surface within this step, with 2 points of
                // slack. With the surface at 100 and radius 10, moving from 112 to 104 takes the
                // bottom from 102 to 94: a hit.
                if (oldY - b.r >= top - 2 && b.y - b.r < top) {
                    deposit(e, b.x, 1.5f * b.r, std::max(3, int(1.4f * b.r / 3)));
                    burst(b.x, top + 2, int(b.r + 10), 0.25f * b.vx, 140, 1.3f * b.r);
                    tellPetLanded(F.x() + b.x);
                    platform::logLine(QString::asprintf("[kar] kar topu yere çarptı · x %.0f", double(b.x)));
                    b.y = top + 0.5f * b.r;
                    b.vx = b.vy = 0;
                    b.dying = 0;
                    break;
                }
            }
        }
        b.age += dt;
        balls[i++] = b;
    }
}

void SnowController::interact(float dt) {
    const QPointF p = mouseLocation();
    const QPointF p0 = lastMouse;
    // Updated on every call, also during a grab, so that the next distance covers one frame only.
    lastMouse = p;
    const QRectF F = screen.frame;
    const double dist = std::hypot(p.x() - p0.x(), p.y() - p0.y());
    if (!grabbing && dist / dt > 260) {
        // Samples the path about every 12 points so a quick swipe leaves no gaps: 60 points make 5
        // samples. Beyond 168 points the cap of 14 spreads them wider.
        const int steps = std::clamp(int(std::ceil(dist / 12)), 1, 14);
        const float kick = float(0.25 * (p.x() - p0.x()) / dt);
        for (int k = 1; k <= steps; ++k) {
            const QPointF q = p0 + (p - p0) * (double(k) / steps);
            const float lx = float(q.x() - F.x());
            const float ly = float(q.y() - F.y());
            for (const Edge& e : edges) {
                if (!(e.minX <= lx && lx <= e.maxX)) continue;
                const float h = height(e, lx);
                if (!(h > 0.8f && e.y - 3 <= ly && ly <= e.y + h + 9)) continue;
                if (scoop(e, lx, 13, 0.5f) > 0.4f)
                    for (int j = 0; j < 2; ++j) {
                        if (int(flakes.size()) >= maxFlakes) break;
                        Flake f;
                        f.x = lx + float(uniform(-8, 8));
                        f.y = e.y + 2 + float(uniform(0, 6));
                        f.vx = kick + float(uniform(-110, 110));
                        f.vy = float(uniform(36, 120));
                        f.size = float(uniform(1.2, 3.0));
                        f.alpha = 0.9f;
                        f.loose = true;
                        f.near = true;
                        flakes.push_back(f);
                    }
            }
        }
    }

    if (!pet) return;
    if (!pet->isAirborne()) {
        const quint32 key = pet->supportID.value_or(0u);
        const float px = float(pet->pos.x() - F.x());
        const float py = float(pet->pos.y() - F.y());
        for (const Edge& e : edges) {
            if (e.key != key || !(e.minX <= px && px <= e.maxX) || std::fabs(e.y - py) >= 5) continue;
            // True only on the first grounded frame after a flight, so landing throws up snow
            // once; trampling then repeats while the pet stays.
            if (petWasAirborne && height(e, px) > 1.2f) {
                scoop(e, px, 46, 0.6f);
                burst(px, e.y + 2, 16, 0, 130, 30);
            }
            const float half = pet->state == PetPose::sleep ? 58 : pet->state == PetPose::sit ? 30 : 44;
            trample(e, px, half);
            break;
        }
    }
    petWasAirborne = pet->isAirborne();
}

// Random values are drawn before the limit is checked, so a burst uses the same number of draws
// whether or not its flakes fit.
void SnowController::burst(float x, float y, int count, float kickX, float up, float spread) {
    for (int k = 0; k < count; ++k) {
        const float dx = float(uniform(-spread, spread));
        const float dy = float(uniform(0, 6));
        const float side = float(uniform(-110, 110));
        const float upward = float(uniform(0.3 * up, up));
        const float size = float(uniform(1.2, 3.0));
        if (int(flakes.size()) >= maxFlakes) continue;
        Flake f;
        f.x = x + dx;
        f.y = y + dy;
        f.vx = kickX + side;
        f.vy = upward;
        f.size = size;
        f.alpha = 0.9f;
        f.loose = true;
        f.near = true;
        flakes.push_back(f);
    }
}

void SnowController::trample(const Edge& edge, float x, float half) {
    auto it = piles.find(edge.key);
    if (it == piles.end()) return;
    Pile& p = it->second;
    // half is in points: the columns under x - half ... x + half.
    const int lo = std::max(0, index(p, x - half));
    const int hi = std::min(index(p, x + half), int(p.h.size()) - 1);
    for (int i = lo; i <= hi; ++i) {
        // The cap depends on the column number alone, so repeated steps leave the same uneven
        // surface instead of wearing it down: column 0 keeps up to 2.6 points, column 1 about 3.9.
        const float cap = 2.6f + 1.3f * std::sin(1.7f * i);
        if (p.h[size_t(i)] > cap) p.h[size_t(i)] = cap;
    }
}

SnowController::BallShape SnowController::shapeOf(const Ball& b) {
    BallShape s;
    s.center = QPointF(b.x, b.y);
    const double speed = std::hypot(double(b.vx), double(b.vy));
    if (b.dying >= 0) {
        const double t = std::min(b.dying / 0.11, 1.0);
        s.r = b.r;
        s.angle = 0;
        // At the end of the impact the ball is 1.65 times as wide, 0.45 times as high and 40%
        // opaque.
        s.sx = 1 + 0.65 * t;
        s.sy = 1 - 0.55 * t;
        s.alpha = float(1 - 0.6 * t);
        return s;
    }
    // Below 30 points a second the direction is too unsteady to turn the shape by.
    s.angle = speed > 30 ? std::atan2(double(b.vy), double(b.vx)) : 0;
    if (b.held) {
        const double a = std::min(b.age / 0.2, 1.0);
        // Grows a new ball from nothing to full size in 0.2 s with a slight overshoot: about 1.10
        // at 0.12 s, exactly 1 at the end.
        const double pop = 1 + 2.70158 * std::pow(a - 1, 3) + 1.70158 * std::pow(a - 1, 2);
        s.r = b.r * pop;
        s.sx = 1 + std::min(speed / 3200, 0.22);
    } else {
        s.r = b.r;
        s.sx = 1 + std::min(speed / 2400, 0.38);
    }
    // Keeps the drawn area constant: a flying ball at speed 600 has sx = 1.25 and sy = 0.8.
    s.sy = 1 / s.sx;
    s.alpha = 1;
    return s;
}
