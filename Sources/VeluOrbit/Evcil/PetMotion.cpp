// The pet's motion: falling, jumping, being held, riding its edge and walking along it.
#include "PetController.h"
#include "Phase.h"
#include "Platform/system/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// For a window this is the edge the pet stands on.
double maxY(const QRectF& r) {
    return r.y() + r.height();
}

} // namespace

// With floors at 0 and 1080 over one x, a pet at 1200 gets 1080, one at 500 gets 0 and one at -50
// also gets 0. Null means no screen floor spans x. The result points into the tracker's list, so
// it must not be kept past a refresh.
const Surface* PetController::floorAt(double x, double y) const {
    // Screens stacked one above the other have several floors over one x: the pet's own is the highest
    // one not above it; a pet below them all belongs on the lowest.
    const Surface* under = nullptr;
    const Surface* lowest = nullptr;
    for (const Surface& s : tracker->surfaces) {
        if (s.ownerID || s.minX > x || x > s.maxX) continue;
        // Half a point of slack keeps a pet resting on a floor from being counted as just under
        // it.
        if (s.y <= y + 0.5 && (!under || s.y > under->y)) under = &s;
        if (!lowest || s.y < lowest->y) lowest = &s;
    }
    return under ? under : lowest;
}

void PetController::endChase() {
    chaseX.reset();
    setState(PetPose::idle, 1.2, 2.5);
}

// Advances the pet by `dt` according to its pose. Falling, jumping and being held finish inside
// the switch; the ground poses leave it to follow their support, walk, and then choose what comes
// next.
void PetController::tick(double dt) {
    switch (state) {
    case PetPose::fall: {
        vel.ry() -= gravity * dt;
        // Sideways speed halves each second whatever the frame rate: 100 becomes 50 after one
        // second.
        vel.rx() *= std::pow(2.0, -dt);
        const double previousY = pos.y();
        pos += vel * dt;
        clampToScreens();
        if (std::abs(vel.x()) > 30) facing = vel.x() > 0 ? 1 : -1;

        const Surface* best = nullptr;
        for (const Surface& s : tracker->surfaces) {
            // Tests the whole stretch fallen in this step, not just its end: from 310 down to 290
            // the pet still catches an edge at 300. Rising by more than half a point in a step
            // catches none, so it passes up through edges.
            if (!(previousY >= s.y - 0.5 && s.y >= pos.y())) continue;
            if (!(s.minX + 6 <= pos.x() && pos.x() <= s.maxX - 6)) continue;
            // While a certain window is awaited, other windows are fallen past, but the screen
            // floors still catch the pet.
            if (arrivalOwner && s.ownerID && s.ownerID != arrivalOwner) continue;
            if (!best || s.y > best->y) best = &s;
        }
        if (!best) {
            // The net below the sweep: a pet that ended up under its floor without crossing it
            // inside the 6 point margins is lifted back onto it.
            const Surface* floor = floorAt(pos.x(), pos.y());
            if (floor && floor->y > pos.y()) best = floor;
        }
        if (best) {
            // Copied, because `best` points into the tracker's list and land runs a callback that
            // may cause that list to change.
            const Surface s = *best;
            pos.setY(s.y);
            land(s);
        }
        return;
    }
    case PetPose::jump: {
        if (jumpOwner)
            if (auto w = tracker->window(*jumpOwner))
                jumpTo = QPointF(w->frame.x() + jumpRelX, maxY(w->frame));
        const double p = std::min(stateTime / jumpDur, 1.0);
        if (hopping) {
            // The first 22 % of a hop is spent on the ground with q at 0. After that the height is
            // 184 * q * (1 - q), which peaks at 46 points when q = 0.5, that is at p = 0.61.
            const double q = std::max((p - 0.22) / 0.78, 0.0);
            pos = QPointF(jumpFrom.x() + (jumpTo.x() - jumpFrom.x()) * q, jumpTo.y() + 184 * q * (1 - q));
        } else {
            // `h` is the height of the arc over the straight line at half way. A rise of 100 gives
            // 35 + 36 = 71, so the pet is 121 above its start there; a jump down uses 36.
            const double h = std::max(jumpTo.y() - jumpFrom.y(), 0.0) * 0.35 + 36;
            pos = QPointF(jumpFrom.x() + (jumpTo.x() - jumpFrom.x()) * p,
                          jumpFrom.y() + (jumpTo.y() - jumpFrom.y()) * p + 4 * h * p * (1 - p));
        }
        if (p >= 1) {
            hopping = false;
            for (const Surface& s : tracker->surfaces) {
                // Floors have no owner and a floor jump has none either, so this one comparison
                // serves both kinds of target.
                if (s.ownerID != jumpOwner) continue;
                if (std::abs(s.y - jumpTo.y()) > 3) continue;
                if (!(s.minX - 6 <= jumpTo.x() && jumpTo.x() <= s.maxX + 6)) continue;
                const Surface target = s;
                land(target);
                return;
            }
            // The landing edge is gone (closed, moved away): drop from where it was.
            vel = QPointF();
            supportID.reset();
            supportFrame.reset();
            setState(PetPose::fall, 99, 99);
        }
        return;
    }
    case PetPose::held: {
        // Eases toward the target by 8 * dt of the gap, about 13 % at 60 frames a second; the cap
        // at 1 prevents overshoot. The swing leans against the drag and is full from 1120 points a
        // second on.
        const double a = std::min(8 * dt, 1.0);
        const double target = std::clamp(-dragVel.x() / 1600, -0.7, 0.7);
        heldSwing += float((target - double(heldSwing)) * a);
        // The drag speed fades to 2 % within a second, so the swing comes to rest when the hand
        // stops.
        dragVel *= std::pow(0.02, dt);
        return;
    }
    case PetPose::walk:
    case PetPose::idle:
    case PetPose::sit:
    case PetPose::sleep:
    case PetPose::happy:
        break;
    }

    // On the ground.
    if (!followSupport()) {
        if (!bench)
            platform::logLine(QStringLiteral(
                "[velu] üstünde durduğu kenar kayboldu (kapandı, küçüldü ya da örtüldü), düşüyor"));
        hopping = false;
        supportID.reset();
        supportFrame.reset();
        setState(PetPose::fall, 99, 99);
        return;
    }
    if (state == PetPose::fall) return; // flung off a fast window

    if (state == PetPose::walk) {
        bool moving = true;
        double speed = walkSpeed;
        double rate = walkPhaseRate;
        if (chaseX) {
            if (clock > chaseUntil || std::abs(*chaseX - pos.x()) <= 12) {
                endChase();
                moving = false;
            } else {
                facing = *chaseX > pos.x() ? 1 : -1;
                speed = runSpeed;
                rate = runPhaseRate;
            }
        }
        if (moving) {
            double dx = 0;
            if (!turnFrom && clock >= crouchUntil) {
                // Phase and position stand still together while the pet turns or crouches, so the
                // legs don't run on the spot.
                walkPhase = advancedPhase(walkPhase, dt * double(rate));
                dx = facing * speed * dt;
            }
            const double x = pos.x() + dx;
            const auto range = currentRange();
            // The pet keeps 16 points from both ends: on a stretch from 100 to 400 it walks
            // between 116 and 384, and on one of 32 or less it can't step at all.
            if (range && range->first + 16 < x && x < range->second - 16) {
                pos.setX(x);
                // Without this followSupport would set the pet back to its old offset on the next
                // frame.
                if (supportID && supportFrame) relX = x - supportFrame->x();
            } else if (bench) {
                facing = -facing;
            } else if (!chaseX) {
                reachedEdge();
            } else {
                endChase();
            }
        }
    }
    if (isAirborne()) return; // jumped off the end of the edge

    // The order is the priority: staying put, the laser, waiting cues, then the pet's own choice.
    if (stay && !bench) {
        if (state != PetPose::sit && stateTime > stateDuration) setState(PetPose::sit, 9999, 9999);
    } else if (laserOn && !menuOpen && !bench) {
        laserTick();
    } else if (!cues.empty() && !menuOpen && !chaseX && state == PetPose::idle && stateTime > 0.3) {
        runNextCue();
    } else if (stateTime > stateDuration && !chaseX && !menuOpen) {
        chooseNext();
    }
}

// Puts the pet on its floor or window and returns false when that support is gone. True does not
// always mean grounded: after a fling the pose is already fall, which tick checks next.
bool PetController::followSupport() {
    if (!supportID) {
        const Surface* floor = floorAt(pos.x(), pos.y());
        if (!floor) return false;
        pos.setY(floor->y);
        return true;
    }

    const double t = now();
    // The window is polled about ten times a second at rest. For 0.6 s after a move the wait drops
    // to 14.7 ms, short enough for every frame at 60 a second.
    const bool due =
        !supportFrame || t - lastQuick >= 0.098 || (supportMovingUntil > t && t - lastQuick >= 11.0 / 750.0);
    if (due) {
        const std::optional<QRectF> old = supportFrame;
        const double oldQuick = lastQuick;
        const double a = bench ? now() : 0;
        supportFrame = tracker->quickFrame(*supportID);
        if (bench) tWorld += now() - a;
        ++quickCount;
        lastQuick = t;

        if (old && !supportFrame) return false;
        if (!old || oldQuick <= 0) {
            // The first look at this window since landing on it: nothing to measure against yet.
            supportFrameSince = t;
            fastMoves = 0;
        } else if (*supportFrame != *old) {
            const QRectF& f = *supportFrame;
            // A window manager moves a window in one step when it maximises, tiles, snaps or sends it to
            // another monitor; a hand throws it only after moving it fast for a while. So the speed is
            // the move over the time the old frame held, and a fling takes two fast moves in a row.
            const double step = std::max(t - supportFrameSince, 1.0 / 120.0);
            supportFrameSince = t;
            const double vx = (f.x() - old->x()) / step;
            const double vy = (maxY(f) - maxY(*old)) / step;
            supportMovingUntil = t + 0.6;
            const double speed = std::hypot(vx, vy);
            fastMoves = speed > 1900 ? fastMoves + 1 : 0;
            if (fastMoves >= 2) {
                pos = QPointF(f.x() + relX, maxY(f));
                // The pet keeps half the window's speed, but at least 420 upward, so a sideways
                // throw also tosses it into the air.
                vel = QPointF(vx * 0.5, std::max(420.0, vy * 0.5));
                hopping = false;
                supportID.reset();
                supportFrame.reset();
                setState(PetPose::fall, 99, 99);
                platform::logLine(
                    QString::asprintf("[velu] pencere fırlatıldı (%.0f nokta/sn), kedi uçtu", speed));
                return true;
            }
            if (!bench && t - lastRideLog >= 0.6) {
                lastRideLog = t;
                platform::logLine(
                    QString::asprintf("[velu] pencereyle birlikte taşınıyor · x %.0f · hız %.0f nokta/sn",
                                      f.x() + relX, speed));
            }
        }
    }
    if (!supportFrame) return false;
    pos = QPointF(supportFrame->x() + relX, maxY(*supportFrame));
    // The window is still there, but the pet may stay only while the spot under it is uncovered.
    return tracker->visibleRelSegment(*supportID, relX).has_value();
}

// The stretch the pet can walk, in screen coordinates. Window stretches are relative to its left
// side: 50 to 300 on a window at x = 200 becomes 250 to 500.
std::optional<std::pair<double, double>> PetController::currentRange() {
    if (!supportID) {
        const Surface* floor = floorAt(pos.x(), pos.y());
        if (!floor) return std::nullopt;
        return std::make_pair(floor->minX, floor->maxX);
    }
    if (!supportFrame) return std::nullopt;
    const auto segment = tracker->visibleRelSegment(*supportID, relX);
    if (!segment) return std::nullopt;
    const double left = supportFrame->x();
    return std::make_pair(segment->first + left, segment->second + left);
}

// Tries a jump about 65 % of the time. With no jump or no target the pet turns round, and about
// half of those turns begin with a rest.
void PetController::reachedEdge() {
    if (drawBelow(0, 1) < 0.65) {
        if (auto target = pickJumpTarget()) {
            startJump(target->second, target->first.ownerID, false);
            return;
        }
    }
    facing = -facing;
    if (drawBelow(0, 1) < 0.5) setState(PetPose::idle, 1, 3);
}

// Gathers one landing point for each edge within reach and draws one by weight, with edges higher
// up counting double.
std::optional<std::pair<Surface, QPointF>> PetController::pickJumpTarget() {
    struct Candidate {
        Surface edge;
        QPointF point;
        double weight;
    };
    std::vector<Candidate> candidates;
    for (const Surface& s : tracker->surfaces) {
        if (s.ownerID == supportID && std::abs(s.y - pos.y()) < 2 && s.minX - 8 <= pos.x() &&
            pos.x() <= s.maxX + 8)
            continue; // the edge under the pet
        const double dy = s.y - pos.y();
        if (!(dy > -700 && dy < 260) || !(s.maxX - s.minX > 70)) continue;
        const double r = uniform_(50, 170);
        // The point lies 50 to 170 ahead, then is pulled 26 points inside the edge. From x = 500
        // facing right with r = 100, an edge from 300 to 560 gives 534 and is taken; one from 300
        // to 500 gives 474, which is 26 behind, and is dropped.
        double x = pos.x() + facing * r;
        x = std::max(x, s.minX + 26);
        x = std::min(x, s.maxX - 26);
        const double d = x - pos.x();
        if (!(std::abs(d) < 320 && d * facing > -20)) continue;
        candidates.push_back(Candidate{s, QPointF(x, s.y), dy > 0 ? 2.0 : 1.0});
    }
    double total = 0;
    for (const Candidate& c : candidates)
        total += c.weight;
    if (total <= 0) return std::nullopt;
    // Weights 2 and 1 total 3: a draw of 1.5 picks the first, 2.4 the second. The last return
    // covers a rounding remainder.
    double u = drawBelow(0, total);
    for (const Candidate& c : candidates) {
        u -= c.weight;
        if (u <= 0) return std::make_pair(c.edge, c.point);
    }
    return std::make_pair(candidates.back().edge, candidates.back().point);
}

void PetController::startJump(QPointF to, std::optional<quint32> owner, bool quiet) {
    jumpFrom = pos;
    jumpTo = to;
    jumpOwner = owner;
    if (owner)
        if (auto w = tracker->window(*owner)) jumpRelX = to.x() - w->frame.x();
    const double dist = std::hypot(to.x() - pos.x(), to.y() - pos.y());
    // 350 points take 0.8 s; up to 84 points the time stays at 0.42 s, and from 455 on at 0.95 s.
    jumpDur = std::clamp(dist / 700 + 0.3, 0.42, 0.95);
    if (!quiet && !bench)
        platform::logLine(
            QString::asprintf("[velu] zıpladı → %s (%.0f nokta)", owner ? "pencere" : "zemin", dist));
    facing = to.x() >= pos.x() ? 1 : -1;
    supportID.reset();
    supportFrame.reset();
    setState(PetPose::jump, 99, 99);
}

void PetController::land(const Surface& s) {
    pos.setY(s.y);
    vel = QPointF();
    supportID = s.ownerID;
    supportFrame.reset();
    if (s.ownerID)
        if (auto w = tracker->window(*s.ownerID)) {
            relX = pos.x() - w->frame.x();
            supportFrame = w->frame;
            // Zero tells followSupport that its next look is the first since landing, so no speed
            // is worked out from it.
            lastQuick = 0;
        }
    setState(forcedSleep ? PetPose::sleep : PetPose::idle, 0.6, 1.8);
    resolvePounce();
    if (!bench) {
        const QString where =
            s.ownerID ? QStringLiteral("pencerenin üstüne (#%1)").arg(*s.ownerID) : QStringLiteral("zemine");
        platform::logLine(
            QString::asprintf("[velu] %s kondu · x %.0f y %.0f", qUtf8Printable(where), pos.x(), pos.y()));
    }
    arrivalOwner.reset();
    if (onLanded) {
        // Taken out and cleared before the call, so it runs once and may itself set a new one. The
        // happy pose is set first, leaving the callback free to change it.
        std::function<void()> landed = std::move(onLanded);
        onLanded = nullptr;
        setState(PetPose::happy, 1.6, 1.9);
        landed();
    }
}

void PetController::clampToScreens() {
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (screens.empty()) return;
    QRectF u = screens.front().frame;
    for (const platform::ScreenInfo& s : screens)
        u = u.united(s.frame);

    // Bounces off the outer sides at 40 % of the speed. The top only stops a rise, and the bottom
    // is left to the floors.
    if (pos.x() < u.x() + 30) {
        pos.setX(u.x() + 30);
        vel.setX(std::abs(vel.x()) * 0.4);
    } else if (pos.x() > u.x() + u.width() - 30) {
        pos.setX(u.x() + u.width() - 30);
        vel.setX(-std::abs(vel.x()) * 0.4);
    }
    if (pos.y() > maxY(u) - 60) {
        pos.setY(maxY(u) - 60);
        vel.setY(std::min(vel.y(), 0.0));
    }
    if (floorAt(pos.x(), pos.y())) return;

    // Above a gap between screens of different sizes: back over the nearest screen.
    const platform::ScreenInfo* nearest = nullptr;
    double best = 0;
    for (const platform::ScreenInfo& s : screens) {
        const double d = std::abs(s.frame.center().x() - pos.x());
        if (!nearest || d < best) {
            nearest = &s;
            best = d;
        }
    }
    double x = std::max(pos.x(), nearest->frame.x() + 30);
    x = std::min(x, nearest->frame.x() + nearest->frame.width() - 30);
    pos.setX(x);
}
