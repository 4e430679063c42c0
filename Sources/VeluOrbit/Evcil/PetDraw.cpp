// What the pet view shows each frame, and the frame rate the loop asks for.
#include "PetController.h"
#include "PetView.h"
#include "Platform/windows/DisplayLink.h"

#include <algorithm>
#include <cmath>

namespace {

bool turnsInPose(PetPose p) {
    return p == PetPose::walk || p == PetPose::idle;
}

// How long the crouch before a chase lasts, and the stretch of the jump frames it shows.
constexpr double kCrouchSeconds = 0.22;
constexpr double kCrouchFirst = 0.04;
constexpr double kCrouchSpan = 0.18;

} // namespace

double PetController::happyProgress(double stateTime, double stateDuration) {
    const double p = stateTime / (stateDuration < 0.1 ? 0.1 : stateDuration);
    const double x = p < 0.5 ? p : p < 1 ? 1 - p : 0;
    const double t = 2 * x;
    return t * t * (3 - 2 * t);
}

void PetController::draw(double dt) {
    if (!view) return;
    // Time stamps feed the benchmark's cost split only.
    const double a = bench ? now() : 0;
    if (useSprites) {
        bool shown = false;
        if (framesMode) {
            // A change of facing plays the turn-around, once, where the pet stands or walks on its own.
            if (facing != lastFacing) {
                if (turnsInPose(state) && !view->turnFrames.empty() && !turnFrom && !chaseX) {
                    turnFrom = lastFacing;
                    turnStart = clock;
                }
                lastFacing = facing;
            }
            if (turnFrom) {
                const double p = (clock - turnStart) / turnDuration;
                if (turnsInPose(state) && p < 1) {
                    view->showTurn(p, *turnFrom);
                    shown = true;
                } else {
                    turnFrom.reset();
                }
            }
            switch (state) {
            case PetPose::happy:
                view->poseProgress = happyProgress(stateTime, stateDuration);
                break;
            case PetPose::jump:
                view->poseProgress = std::min(stateTime / jumpDur, 1.0);
                break;
            default:
                view->poseProgress.reset();
                break;
            }
            // The crouch before a chase is the start of the jump.
            if (!shown && state == PetPose::walk && chaseX && crouchUntil > clock) {
                view->poseProgress =
                    kCrouchFirst + kCrouchSpan * (1 - (crouchUntil - clock) / kCrouchSeconds);
                view->showSprite(PetPose::jump, facing, walkPhase, clock, std::nullopt);
                shown = true;
            }
        }
        if (!shown) {
            std::optional<QString> variant;
            double c = clock;
            if (state == PetPose::walk && chaseX && hasExtraSet(QStringLiteral("run"))) {
                variant = QStringLiteral("run");
            } else if (state == PetPose::sit && sitVariant) {
                variant = sitVariant;
                c = stateTime; // the swat starts from its first frame
            }
            view->showSprite(state, facing, walkPhase, c, variant);
        }
        if (bench) tRender += now() - a;
        return;
    }
    // The live cat turns toward its facing at most 6 rad/s.
    const float target = facing >= 0 ? catYawRight : catYawLeft;
    const float maxTurn = float(6 * dt);
    view->rig.yaw += std::clamp(target - view->rig.yaw, -maxTurn, maxTurn);
    view->rig.update(state, clock, float(dt), walkPhase, heldSwing);
    const double b = bench ? now() : 0;
    if (bench) tRig += b - a;
    view->render(dt);
    if (bench) tRender += now() - b;
}

double PetController::frameRate(const RateInputs& in) {
    if (in.fixed60) return 60;
    // The lowest rate at which each pose still looks right. Pre-drawn frames need fewer frames than
    // the live cat, whose every frame is a render.
    // Columns: PNG frame set, baked sprites, live cat on battery, live cat on mains.
    static constexpr double table[][4] = {
        {30, 30, 30, 60}, // walk
        {12, 8, 20, 30},  // idle
        {10, 6, 20, 30},  // sit
        {8, 4, 10, 10},   // sleep
        {20, 20, 60, 60}, // happy
    };
    const int column = in.framesMode ? 0 : in.useSprites ? 1 : in.onBattery ? 2 : 3;
    double rate = 60;
    switch (in.pose) {
    case PetPose::walk:
        rate = table[0][column];
        break;
    case PetPose::idle:
        rate = table[1][column];
        break;
    case PetPose::sit:
        rate = table[2][column];
        break;
    case PetPose::sleep:
        rate = table[3][column];
        break;
    case PetPose::happy:
        rate = table[4][column];
        break;
    case PetPose::fall:
    case PetPose::jump:
    case PetPose::held:
        rate = 60;
        break;
    }
    if (in.onWindow) rate = std::max(rate, 10.0);
    if (in.laserOn) rate = std::max(rate, 30.0);
    if (in.supportMoving) rate = 60; // the pet must keep up with a dragged window
    return rate;
}

void PetController::adaptFrameRate() {
    if (!link) return; // timer mode runs at its fixed rate
    RateInputs in;
    in.pose = state;
    in.fixed60 = fixed60;
    in.framesMode = framesMode;
    in.useSprites = useSprites;
    in.onBattery = onBattery;
    in.onWindow = supportID.has_value();
    in.laserOn = laserOn;
    in.supportMoving = supportMovingUntil > now();
    const double rate = frameRate(in);
    const auto current = link->preferredFrameRateRange();
    if (current && current->preferred == rate) return;
    link->setPreferredFrameRateRange({std::min(10.0, rate), rate, rate});
}
