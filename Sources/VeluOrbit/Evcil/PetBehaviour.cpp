// The pet's poses: changing them, choosing the next one, cues and the actions others ask for.
#include "PetController.h"
#include "Platform/system/Log.h"
#include "Platform/windows/OverlayPanel.h"

#include <QEasingCurve>
#include <QTimer>
#include <QVariantAnimation>

namespace {

double maxY(const QRectF& r) {
    return r.y() + r.height();
}

// The upper edges are left out so that a point on the border of two adjoining screens belongs to
// one only: with frames from 0 to 1000 and 1000 to 2000, x = 1000 lies in the second.
bool containsHalfOpen(const QRectF& r, QPointF p) {
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < maxY(r);
}

} // namespace

// A draw from lo up to but not including hi. Should eight draws in a row hit hi, the result is lo,
// so the loop always ends.
double PetController::drawBelow(double lo, double hi) {
    // The negated test also catches a NaN bound, for which lo < hi is false.
    if (!(lo < hi)) return lo;
    // The closed draw reaches its upper end with vanishing probability; that end is excluded here.
    for (int i = 0; i < 8; ++i) {
        const double r = uniform_(lo, hi);
        if (r < hi) return r;
    }
    return lo;
}

// Enters a pose and restarts its clock, even when the pose is the present one. The duration is
// drawn between lo and hi; equal bounds, as in (99, 99), give a fixed one.
void PetController::setState(PetPose pose, double lo, double hi) {
    // A chase is a run: whatever takes the pet out of its walk (the pointer, a hand, sleep, a fall)
    // ends it, or the pet would wait for a target it no longer runs to and choose nothing else.
    if (pose != PetPose::walk) chaseX.reset();
    state = pose;
    stateTime = 0;
    stateDuration = lo < hi ? uniform_(lo, hi) : lo;
    // Each change clears the variant, so a caller that wants one has to set it after this call, as
    // the swat cue does.
    sitVariant.reset();
    // In snow about half of the sits become swats, and the swat's own length replaces the drawn
    // one. The draw stands last, so no random number is used unless the other conditions hold.
    if (pose == PetPose::sit && snowing && hasExtraSet(QStringLiteral("swat")) && drawBelow(0, 1) < 0.5) {
        sitVariant = QStringLiteral("swat");
        stateDuration = swatSeconds;
    }
}

// Picks what follows the present pose by holding one draw, b, against rising thresholds. From
// idle, for instance, 0.5 leads to a walk, 0.7 to a sit and 0.9 to sleep.
void PetController::chooseNext() {
    double b = drawBelow(0, 1);
    // Scaling cuts off the top of the range, where sleep lies: b stays below 0.74 when sitting
    // (sleep starts at 0.75) and below 0.84 otherwise (idle sleeps from 0.85). Raising these
    // factors past the thresholds would let a lively pet doze off. From a walk it also makes
    // another walk rarer, one in six instead of three in ten.
    if (lively && !forcedSleep) b *= state == PetPose::sit ? 0.74 : 0.84;
    const auto turnMaybe = [this] {
        if (drawBelow(0, 1) < 0.5) facing = -facing;
    };

    switch (state) {
    case PetPose::walk:
        if (b < 0.45) {
            setState(PetPose::idle, 1.5, 4);
        } else if (b < 0.7) {
            setState(PetPose::sit, 4, 10);
        } else {
            turnMaybe();
            setState(PetPose::walk, 3, 7);
        }
        break;
    case PetPose::idle:
        // Without a jump target the code runs on with b still below 0.15, so the pet walks
        // instead.
        if (b < 0.15) {
            if (auto target = pickJumpTarget()) {
                startJump(target->second, target->first.ownerID, false);
                break;
            }
        }
        if (b < 0.65) {
            turnMaybe();
            setState(PetPose::walk, 3, 8);
        } else if (b < 0.85) {
            setState(PetPose::sit, 4, 10);
        } else {
            setState(PetPose::sleep, 25, 50);
        }
        break;
    case PetPose::sit:
        if (b < 0.75)
            setState(PetPose::idle, 1, 3);
        else
            setState(PetPose::sleep, 25, 50);
        break;
    case PetPose::sleep:
        // While sleep is forced, each nap that runs out is followed by another; only clearing the
        // flag lets the pet get up here.
        if (forcedSleep)
            setState(PetPose::sleep, 30, 60);
        else
            setState(PetPose::idle, 2, 4);
        break;
    case PetPose::happy:
        setState(PetPose::idle, 1.5, 3);
        break;
    case PetPose::fall:
    case PetPose::jump:
    case PetPose::held:
        break;
    }
}

void PetController::runNextCue() {
    if (cues.empty()) return;
    // A copy, because erasing the front element ends the life of anything that refers to it.
    const Cue cue = cues.front();
    cues.erase(cues.begin());
    switch (cue.kind) {
    case Cue::Kind::sit:
        setState(PetPose::sit, cue.seconds, cue.seconds);
        platform::logLine(QString::asprintf("[velu] oturdu, %.0f sn bekliyor", cue.seconds));
        break;
    case Cue::Kind::hop: {
        // The facing is put back after startJump, and the duration and hop flag are set after it
        // too, so that the hop's values stand whatever the jump set up.
        const int f = facing;
        startJump(pos, supportID, true);
        facing = f;
        jumpDur = 0.74;
        hopping = true;
        platform::logLine(QStringLiteral("[velu] yerinde hopladı"));
        break;
    }
    case Cue::Kind::swat:
        setState(PetPose::sit, 4, 6);
        // Unlike the chance swat in setState, this one does not depend on snow. Without the swat
        // set the pet simply sits for 4 to 6 s.
        if (hasExtraSet(QStringLiteral("swat"))) {
            sitVariant = QStringLiteral("swat");
            stateDuration = swatSeconds;
        }
        platform::logLine(QStringLiteral("[velu] oturdu, velu atıyor"));
        break;
    }
}

void PetController::attention() {
    forcedSleep = false;
    if (bench || dragging) return;
    chaseX.reset();
    // Assigning the list drops cues still waiting. In the air the pose is left alone and only the
    // queue changes.
    cues = {Cue::hop(), Cue::hop(), Cue::swat()};
    if (!isAirborne()) setState(PetPose::idle, 2, 3);
    platform::logLine(QStringLiteral("[velu] dikkat çekiyor: iki hoplama, sonra velu atma"));
}

// Drops the pet from 60 points above the pointer; y grows upwards here. The support is forgotten
// because the pet no longer stands on what carried it before.
void PetController::comeToCursor() {
    pos = mouseLocation() + QPointF(0, 60);
    vel = QPointF();
    forcedSleep = false;
    hopping = false;
    supportID.reset();
    supportFrame.reset();
    setState(PetPose::fall, 99, 99);
}

void PetController::forceSleep() {
    forcedSleep = true;
    // A pet in the air gets only the flag; its flight is not broken off.
    if (!isAirborne()) setState(PetPose::sleep, 30, 60);
}

void PetController::wake() {
    forcedSleep = false;
    if (state == PetPose::sleep) setState(PetPose::happy, 1.4, 1.8);
}

void PetController::celebrate() {
    if (isAirborne() || dragging || bench) return;
    setState(PetPose::happy, 1.6, 2);
}

void PetController::releaseStay() {
    stay = false;
    if (state == PetPose::sit) setState(PetPose::idle, 1.2, 2.2);
}

void PetController::ringOpened() {
    chaseX.reset();
    if (state == PetPose::walk) setState(PetPose::idle, 2, 4);
    menuOpen = true;
}

void PetController::laserEnded() {
    laserOn = false;
    laserPouncing = false;
    chaseX.reset();
    if (!isAirborne() && !dragging) setState(PetPose::idle, 1.2, 2.5);
}

// Fades the panel from its present opacity and calls done at the end, or at once when there is no
// panel. The animation belongs to the panel, so if the panel is deleted during the fade, done is
// not called.
void PetController::animatePanelAlpha(double to, int ms, bool easeIn, std::function<void()> done) {
    if (!panel) {
        if (done) done();
        return;
    }
    auto* anim = new QVariantAnimation(panel);
    anim->setStartValue(panel->windowOpacity());
    anim->setEndValue(to);
    anim->setDuration(ms);
    anim->setEasingCurve(easeIn ? QEasingCurve::InQuad : QEasingCurve::OutQuad);
    QPointer<platform::OverlayPanel> p(panel);
    connect(anim, &QVariantAnimation::valueChanged, anim, [p](const QVariant& v) {
        if (p) p->setWindowOpacity(v.toDouble());
    });
    // The controller can be gone before the panel is, so done runs only while the controller still
    // exists.
    QPointer<PetController> self(this);
    connect(anim, &QVariantAnimation::finished, anim, [self, done = std::move(done)] {
        if (self && done) done();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void PetController::arrive(const QString& frames, QPointF above, std::optional<quint32> on,
                           std::function<void()> landed) {
    // The benchmark keeps its pet, but landed still runs so that the caller is not left waiting.
    if (bench) {
        if (landed) landed();
        return;
    }
    cues.clear();
    chaseX.reset();
    forcedSleep = false;

    // Nobody would see the farewell behind a full-screen window, so the swap happens at once.
    // Opacity 0 gives the later fade-in its starting point.
    if (hiddenForFullscreen) {
        if (panel) panel->setWindowOpacity(0);
        swapArrival(frames, above, on, std::move(landed));
        return;
    }
    if (!isAirborne() && !dragging) setState(PetPose::happy, 1.3, 1.3);
    QPointer<PetController> self(this);
    // The fade starts at 1.15 s, shortly before the 1.3 s happy pose runs out, and the swap
    // follows 320 ms later, at about 1.47 s.
    QTimer::singleShot(1150, this, [self, frames, above, on, landed = std::move(landed)]() mutable {
        if (!self) return;
        self->animatePanelAlpha(0, 320, true,
                                [self, frames, above, on, landed = std::move(landed)]() mutable {
                                    if (self) self->swapArrival(frames, above, on, std::move(landed));
                                });
    });
}

void PetController::swapArrival(const QString& frames, QPointF above, std::optional<quint32> on,
                                std::function<void()> landed) {
    // On failure the position and pose stay as they are and the panel is faded back in; landed is
    // called although nothing fell.
    if (!loadFrameSet(frames)) {
        platform::logLine(QStringLiteral("[velu] yeni kare seti yüklenemedi: ") + frames);
        animatePanelAlpha(1, 180, false, nullptr);
        if (landed) landed();
        return;
    }
    tracker->refresh(now());
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    double top = above.y() + 400;
    if (!screens.empty()) {
        // A point that lies on no screen takes the top of the first one.
        top = maxY(screens.front().frame);
        for (const platform::ScreenInfo& s : screens)
            if (containsHalfOpen(s.frame, above)) {
                top = maxY(s.frame);
                break;
            }
    }
    // The fall starts 230 points above the target but at least 70 below the screen's top: with a
    // top of 1080 and a target at 900 that is 1010, not 1130.
    pos = QPointF(above.x(), std::min(above.y() + 230, top - 70));
    arrivalOwner = on;
    vel = QPointF();
    facing = lastFacing = 1;
    onLanded = std::move(landed);
    hopping = false;
    supportID.reset();
    supportFrame.reset();
    setState(PetPose::fall, 99, 99);
    // The window is placed before it is shown and faded in, or it could appear at the old spot
    // first.
    placeWindow();
    // Behind a full-screen window the panel stays out; the frame brings it back with the pet.
    if (panel && !hiddenForFullscreen) panel->orderFront();
    animatePanelAlpha(1, 180, false, nullptr);
    platform::logLine(
        QString::asprintf("[velu] yeni hayvan geliyor: (%.0f, %.0f) noktasından düşüyor", pos.x(), pos.y()));
}
