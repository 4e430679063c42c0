// What the pet view shows each frame, and the frame rate the loop asks for.
#include "PetController.h"
#include "PetView.h"
#include "Platform/DisplayLink.h"

#include <algorithm>
#include <cmath>

void PetController::draw(double dt) {
    if (!view) return;
    const double a = now();
    if (useSprites) {
        std::optional<QString> variant;
        double c = clock;
        if (state == PetPose::walk && chaseX && hasExtraSet(QStringLiteral("run"))) {
            variant = QStringLiteral("run");
        } else if (state == PetPose::sit && sitVariant) {
            variant = sitVariant;
            c = stateTime; // the swat starts from its first frame
        }
        view->showSprite(state, facing, walkPhase, c, variant);
        tRender += now() - a;
        return;
    }
    // The live cat turns toward its facing at most 6 rad/s.
    const float target = facing >= 0 ? catYawRight : catYawLeft;
    const float maxTurn = float(6 * dt);
    view->rig.yaw += std::clamp(target - view->rig.yaw, -maxTurn, maxTurn);
    view->rig.update(state, float(clock), float(dt), walkPhase, heldSwing);
    const double b = now();
    tRig += b - a;
    view->render(dt);
    tRender += now() - b;
}

void PetController::adaptFrameRate() {
    double rate = 60;
    if (!fixed60) {
        // Columns: PNG frame set, baked sprites, live cat on battery, live cat on mains.
        int column = framesMode ? 0 : useSprites ? 1 : onBattery ? 2 : 3;
        static constexpr double table[][4] = {
            {30, 30, 30, 60}, // walk
            {12, 8, 20, 30},  // idle
            {10, 6, 20, 30},  // sit
            {8, 4, 10, 10},   // sleep
            {20, 20, 60, 60}, // happy
        };
        switch (state) {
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
        if (supportID) rate = std::max(rate, 10.0);
        if (laserOn) rate = std::max(rate, 30.0);
        if (supportMovingUntil > now()) rate = 60;
    }
    if (!link) return;
    const auto current = link->preferredFrameRateRange();
    if (current && current->preferred == rate) return;
    link->setPreferredFrameRateRange({std::min(10.0, rate), rate, rate});
}
