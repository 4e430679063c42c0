/*
 * Builds the cat as a tree of simple shapes and moves it by turning a few joints. For each update,
 * target gives the ideal joint values for a pose, the current values are either eased towards them
 * or replaced outright for a bake, and apply writes them into the nodes. collect then flattens the
 * tree into items to draw, so it shows the state of the last apply. The constructor keeps plain
 * pointers to the joints that move; the tree owns the nodes and has to live as long as they are
 * used.
 */
#include "CatRig.h"

#include "Phase.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numbers>

using platform::MeshShape;
using platform::SceneMaterial;
using platform::SceneModel;
using platform::SceneNode;

namespace {

constexpr float twoPi = 2 * std::numbers::pi_v<float>;

// sin(rate * t), worked out in double: the clock runs for weeks, and in single precision its
// frame steps would vanish.
float wave(double rate, double t) {
    return float(std::sin(rate * t));
}
const QVector3D axisX(1, 0, 0), axisY(0, 1, 0), axisZ(0, 0, 1);

const SceneMaterial fur{0.95f, 0.58f, 0.26f, 0.85f};
const SceneMaterial darkFur{0.72f, 0.37f, 0.13f, 0.85f};
const SceneMaterial cream{1.0f, 0.92f, 0.80f, 0.9f};
const SceneMaterial black{0.05f, 0.04f, 0.04f, 0.2f};
const SceneMaterial pink{0.96f, 0.56f, 0.60f, 0.6f};
const SceneMaterial white{1.0f, 1.0f, 1.0f, 0.1f};

SceneNode* node(SceneNode* parent, QVector3D position, QVector3D scale = {1, 1, 1}) {
    SceneNode* n = parent->addChild();
    n->position = position;
    n->scale = scale;
    return n;
}

SceneNode* sphere(SceneNode* parent, float radius, const SceneMaterial& m, QVector3D position,
                  QVector3D scale = {1, 1, 1}) {
    SceneNode* n = node(parent, position, scale);
    n->model = SceneModel{MeshShape::sphere, {radius, radius, radius}, m.linear()};
    return n;
}

SceneNode* shape(SceneNode* parent, MeshShape s, float height, float radius, const SceneMaterial& m,
                 QVector3D position) {
    SceneNode* n = node(parent, position);
    n->model = SceneModel{s, {radius, height, radius}, m.linear()};
    return n;
}

float lerp(float c, float g, float k) {
    return c + k * (g - c);
}

} // namespace

// Eases each value by k and the legs by legK. Breath is taken over directly, since it is already a
// smooth wave and easing would only lag and flatten it. The eyes move 2.5 times as fast, capped at
// 1 so they do not overshoot: k = 0.2 gives 0.5, and from k = 0.4 on they arrive in one step.
CatRig::Params CatRig::Params::mixed(const Params& to, float k, float legK) const {
    Params r;
    for (size_t i = 0; i < 4; ++i)
        r.legs[i] = lerp(legs[i], to.legs[i], legK);
    r.bodyY = lerp(bodyY, to.bodyY, k);
    r.bodyPitch = lerp(bodyPitch, to.bodyPitch, k);
    r.headPitch = lerp(headPitch, to.headPitch, k);
    r.headYaw = lerp(headYaw, to.headYaw, k);
    r.tailBase = lerp(tailBase, to.tailBase, k);
    r.tailCurl = lerp(tailCurl, to.tailCurl, k);
    r.tailAmp = lerp(tailAmp, to.tailAmp, k);
    r.breath = to.breath;
    r.eyeOpen = lerp(eyeOpen, to.eyeOpen, std::min(2.5f * k, 1.0f));
    return r;
}

CatRig::CatRig() {
    cur.tailBase = -0.7f;
    cur.tailCurl = -0.15f;
    cur.tailAmp = 0.2f;
    cur.eyeOpen = 1;
    // Each call draws a new number from 3.5 up to 6, so the comparison in update changes from
    // frame to frame: no blink comes before 3.5 seconds, and one is certain by 6.
    blinkThreshold = [] { return 3.5f + float(QRandomGenerator::global()->bounded(2.5)); };

    tree_ = std::make_unique<SceneNode>();
    root = tree_.get();
    // The cat is built facing +x, with its left and right along z. Head, legs and tail hang from
    // this pivot and follow the body, while the body mesh is a separate child so that breathing
    // scales it alone.
    bodyPivot = node(root, {0, 0.48f, 0});
    bodyMesh = sphere(bodyPivot, 0.5f, fur, {0, 0, 0}, {1, 0.46f, 0.46f});
    sphere(bodyPivot, 0.5f, cream, {0.10f, -0.07f, 0}, {0.78f, 0.36f, 0.40f});   // belly
    sphere(bodyPivot, 0.19f, cream, {0.36f, 0, 0}, {0.9f, 1.1f, 1.1f});          // chest
    sphere(bodyPivot, 0.5f, darkFur, {-0.10f, 0.14f, 0}, {0.55f, 0.18f, 0.40f}); // back patch

    headPivot = node(bodyPivot, {0.40f, 0.20f, 0});
    sphere(headPivot, 0.27f, fur, {0.14f, 0.10f, 0}, {1, 0.92f, 1.06f}); // head
    SceneNode* face = node(headPivot, {0.14f, 0.10f, 0});
    sphere(face, 0.12f, cream, {0.21f, -0.08f, 0}, {0.85f, 0.72f, 1.2f}); // muzzle
    sphere(face, 0.034f, pink, {0.30f, -0.035f, 0});                      // nose
    for (float s : {-1.0f, 1.0f}) {
        SceneNode* eye = sphere(face, 0.05f, black, {0.225f, 0.045f, 0.125f * s}, {0.7f, 1, 1});
        sphere(eye, 0.015f, white, {0.03f, 0.02f, 0.015f * s}); // glint
        eyes.push_back(eye);
    }
    for (float s : {-1.0f, 1.0f}) {
        SceneNode* ear = shape(face, MeshShape::cone, 0.2f, 0.095f, fur, {-0.02f, 0.24f, 0.13f * s});
        ear->rotation = platform::rotationAbout(axisX, 0.32f * s);
        shape(ear, MeshShape::cone, 0.13f, 0.055f, pink, {0.04f, -0.02f, 0}); // inner ear
    }

    // Front pair first, then rear, with +z before -z in each. The leg values in target are listed
    // in this same order.
    const QVector3D hips[4] = {
        {0.29f, -0.02f, 0.14f}, {0.29f, -0.02f, -0.14f}, {-0.30f, -0.02f, 0.14f}, {-0.30f, -0.02f, -0.14f}};
    for (const QVector3D& h : hips) {
        SceneNode* hip = node(bodyPivot, h);
        shape(hip, MeshShape::cylinder, 0.40f, 0.068f, fur, {0, -0.22f, 0});   // leg
        sphere(hip, 0.08f, cream, {0.025f, -0.425f, 0}, {1.3f, 0.72f, 1.05f}); // paw
        legs.push_back(hip);
    }

    SceneNode* parent = bodyPivot;
    // Each segment is a child of the one before, so turns add up along the tail: a curl of -0.1 on
    // the seven segments after the first bends the tip by -0.7 on top of the base angle.
    for (int k = 0; k < 8; ++k) {
        SceneNode* seg = node(parent, k == 0 ? QVector3D(-0.45f, 0.07f, 0) : QVector3D(-0.095f, 0, 0));
        sphere(seg, 0.06f - 0.0035f * float(k), k < 6 ? fur : darkFur, {-0.05f, 0, 0}, {1.7f, 1, 1});
        tail.push_back(seg);
        parent = seg;
    }
    // Puts the starting values into the nodes, so the tree can be collected before the first
    // update.
    apply();
}

// Works only from its arguments and leaves the current pose alone, which lets live drawing and
// bakes share it. The rate handed back counts tail swings per second; update multiplies it by a
// full turn.
CatRig::Params CatRig::target(PetPose pose, double t, float w, float s, float* tailRate) {
    Params g;
    float rate = 1;
    switch (pose) {
    case PetPose::walk: {
        const float sw = std::sin(w);
        // Diagonal legs move together. At w = pi/2 the legs are at 0.5, -0.5, -0.5 and 0.5 and the
        // body is at its lowest, -0.01; at w = 0 the legs pass under the body and it rises to
        // 0.012. The body thus bobs twice per stride, as does the head with 2 * w.
        g.legs = {sw * 0.5f, sw * -0.5f, sw * -0.5f, sw * 0.5f};
        g.bodyY = std::abs(std::cos(w)) * 0.022f - 0.01f;
        g.headPitch = 0.05f + 0.03f * std::sin(2 * w);
        g.tailBase = -0.75f;
        g.tailCurl = -0.1f;
        g.tailAmp = 0.18f;
        g.eyeOpen = 1;
        rate = 2.5f;
        break;
    }
    case PetPose::idle:
        g.headPitch = 0.08f + 0.08f * wave(0.53, t);
        // Two slow waves of different rates are added so that the glance around does not visibly
        // repeat.
        g.headYaw = 0.12f * wave(0.91, t) + 0.35f * wave(0.37, t);
        g.tailBase = -0.55f;
        g.tailCurl = -0.2f;
        g.tailAmp = 0.35f;
        g.breath = 0.015f * wave(2.4, t);
        g.eyeOpen = 1;
        rate = 1.2f;
        break;
    case PetPose::sit:
        g.legs = {-0.55f, -0.55f, 1.05f, 1.05f};
        g.bodyY = -0.04f;
        g.bodyPitch = 0.55f;
        g.headPitch = -0.45f;
        g.headYaw = 0.25f * wave(0.3, t);
        g.tailBase = 0.35f;
        g.tailCurl = -0.22f;
        g.tailAmp = 0.12f;
        g.breath = 0.012f * wave(2.2, t);
        g.eyeOpen = 1;
        rate = 0.8f;
        break;
    case PetPose::sleep:
        g.legs = {1.1f, 1.1f, 1.15f, 1.15f};
        g.bodyY = -0.2f;
        g.headPitch = -0.45f;
        g.headYaw = -0.25f;
        g.tailBase = 0.7f;
        g.tailCurl = -0.12f;
        g.tailAmp = 0.03f;
        g.breath = 0.025f * wave(1.3, t);
        g.eyeOpen = 0.06f;
        rate = 0.5f;
        break;
    case PetPose::fall:
        g.legs = {0.9f, 0.9f, -0.9f, -0.9f};
        g.headPitch = 0.25f;
        g.tailBase = -1.2f;
        g.tailCurl = 0.05f;
        g.tailAmp = 0.35f;
        g.eyeOpen = 1.15f;
        rate = 7;
        break;
    case PetPose::jump:
        g.legs = {1.0f, 1.0f, -1.1f, -1.1f};
        g.headPitch = 0.15f;
        g.tailBase = -0.4f;
        g.tailCurl = -0.05f;
        g.tailAmp = 0.1f;
        g.eyeOpen = 1;
        rate = 3;
        break;
    case PetPose::held:
        // The swing shifts all four legs by the same amount and tilts the body with them; the
        // small fixed offsets keep the legs from lining up.
        g.legs = {0.15f + s, 0.10f + s, -0.05f + s, -0.10f + s};
        g.bodyPitch = 0.3f * s - 0.1f;
        g.headPitch = 0.2f;
        g.tailBase = 1.0f;
        g.tailCurl = 0.05f;
        g.tailAmp = 0.2f;
        g.eyeOpen = 1.1f;
        rate = 3;
        break;
    case PetPose::happy:
        // The absolute value turns the wave into hops that never go below the resting height, one
        // every pi / 10 or about 0.31 seconds.
        g.bodyY = std::abs(wave(10, t)) * 0.035f;
        g.headPitch = 0.35f;
        g.headYaw = -0.5f;
        g.tailBase = -1.25f;
        g.tailCurl = -0.05f;
        g.tailAmp = 0.25f;
        g.eyeOpen = 0.12f;
        rate = 9;
        break;
    }
    if (tailRate) *tailRate = rate;
    return g;
}

void CatRig::update(PetPose pose, double t, float dt, float walkPhase, float swing,
                    std::optional<float> bakeTime) {
    float rate = 1;
    Params g = target(pose, t, walkPhase, swing, &rate);
    // Easing and blinking are both skipped, so the result depends only on the arguments and yaw.
    // The tail closes its loop when rate times duration is a whole number: at 2.5 swings per
    // second, 2 seconds make 5 full swings.
    if (bakeTime) {
        cur = g;
        tailPhase = rate * *bakeTime * twoPi;
        apply();
        return;
    }
    // The clock runs in every pose, though only three of them blink, so a cat that has slept for
    // long may blink as soon as it sits up.
    blinkClock += dt;
    if (pose == PetPose::walk || pose == PetPose::idle || pose == PetPose::sit) {
        if (blinkClock > blinkThreshold()) {
            blinkClock = 0;
            blinkUntil = t + 0.13;
        }
        // Only the target closes; the easing below still shapes the lid's movement over the 0.13
        // seconds.
        if (t < blinkUntil) g.eyeOpen = 0.08f;
    }
    // The exponential makes easing independent of the frame rate: two steps of half the time leave
    // the same remainder as one whole step. At 30 frames a second k is about 0.28, while walking
    // legs get about 0.63 so they keep up with the stride. A dt of 0 changes nothing.
    const float k = 1 - std::exp(-10 * dt);
    const float legK = pose == PetPose::walk ? 1 - std::exp(-30 * dt) : k;
    cur = cur.mixed(g, k, legK);
    // The phase is accumulated rather than worked out as rate times t, so the tail does not jump
    // when a new pose brings another rate.
    tailPhase = advancedPhase(tailPhase, double(dt) * double(rate) * double(twoPi));
    apply();
}

// Every value is set from fixed base sizes and the current parameters, not from what the nodes
// held before, so repeated calls do not add up.
void CatRig::apply() {
    root->rotation = platform::rotationAbout(axisY, yaw);
    // 0.48 is the resting height also given to the pivot in the constructor; the two have to
    // agree.
    bodyPivot->position = {0, cur.bodyY + 0.48f, 0};
    bodyPivot->rotation = platform::rotationAbout(axisZ, cur.bodyPitch);
    bodyMesh->scale = {1, 0.46f * (1 + cur.breath), 0.46f * (1 + 0.6f * cur.breath)};
    headPivot->rotation =
        platform::rotationAbout(axisY, cur.headYaw) * platform::rotationAbout(axisZ, cur.headPitch);
    for (size_t i = 0; i < legs.size(); ++i)
        legs[i]->rotation = platform::rotationAbout(axisZ, cur.legs[i]);
    for (size_t k = 0; k < tail.size(); ++k) {
        const float kf = float(k);
        // Each segment trails the one before by 0.55 radians, which sends a wave down the tail.
        // The swing grows from 0.5 times tailAmp at the base to 1.2 times at the eighth segment.
        const float a = std::sin(tailPhase - 0.55f * kf) * cur.tailAmp * (0.5f + 0.1f * kf);
        const float z = k == 0 ? cur.tailBase : cur.tailCurl;
        tail[k]->rotation = platform::rotationAbout(axisZ, z) * platform::rotationAbout(axisY, a);
    }
    for (SceneNode* e : eyes)
        e->scale = {0.7f, std::max(cur.eyeOpen, 0.08f), 1};
}

void CatRig::collect(std::vector<platform::RenderItem>& out) const {
    root->collect(QMatrix4x4(), out);
}
