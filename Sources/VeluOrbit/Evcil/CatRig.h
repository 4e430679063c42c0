#pragma once

#include "PetPose.h"
#include "Platform/gl/SceneNode.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The small orange cat built from spheres, cones and cylinders. The rig builds its node tree once
// and poses it every frame: each pose has target parameters that the rig eases towards; a bake
// applies the targets exactly.
//
// Scene axes: +x is the way the cat faces before `yaw` turns it, +y is up, +z towards the camera.
class CatRig {
public:
    struct Params {
        std::array<float, 4> legs{}; // rotation of each hip about z, in the order of `legs`
        float bodyY = 0;
        float bodyPitch = 0;
        float headPitch = 0;
        float headYaw = 0;
        float tailBase = 0;
        float tailCurl = 0;
        float tailAmp = 0;
        float breath = 0;
        float eyeOpen = 0;

        // Blends towards `to`: legs by `legK`, the body and tail by `k`, the eyes by min(2.5k, 1);
        // the breathing takes the target at once.
        Params mixed(const Params& to, float k, float legK) const;
    };

    CatRig();

    // Poses the cat for `pose` at time `t` (the controller's clock) after a step `dt`. With a bake
    // time the targets apply exactly and nothing else changes (no blinking, no easing).
    void update(PetPose pose, double t, float dt, float walkPhase, float swing,
                std::optional<float> bakeTime = std::nullopt);

    // The pose's target parameters and its tail rate in cycles per second.
    static Params target(PetPose pose, double t, float walkPhase, float swing, float* tailRate = nullptr);

    // The node tree. `root` is turned about y by `yaw`.
    platform::SceneNode* root = nullptr;
    platform::SceneNode* bodyMesh = nullptr;
    platform::SceneNode* bodyPivot = nullptr;
    platform::SceneNode* headPivot = nullptr;
    std::vector<platform::SceneNode*> legs; // front +z, front -z, back +z, back -z
    std::vector<platform::SceneNode*> tail; // eight segments, base first
    std::vector<platform::SceneNode*> eyes; // the -z eye first

    Params cur;
    float tailPhase = 0;
    float blinkClock = 0;
    double blinkUntil = -1;
    float yaw = -0.45f;

    // The draw list of the whole cat (nothing while the root is switched off).
    void collect(std::vector<platform::RenderItem>& out) const;

    // Seam for tests: the blink threshold draw (uniform between 3.5 and 6 s by default).
    std::function<float()> blinkThreshold;

private:
    void apply();
    std::unique_ptr<platform::SceneNode> tree_;
};

// The yaw the cat turns to for a facing: -0.45 for +1, -(pi - 0.45) for -1.
inline constexpr float catYawRight = -0.45f;
inline constexpr float catYawLeft = -2.6915925f;
