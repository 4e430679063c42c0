#include "Evcil/CatRig.h"

#include "Evcil/PetPose.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr float tau = 2 * std::numbers::pi_v<float>;

// A rig whose blink threshold is fixed, so blinking is predictable.
CatRig rigWithThreshold(float threshold) {
    CatRig r;
    r.blinkThreshold = [threshold] { return threshold; };
    return r;
}

float share(float from, float to, float now) {
    return (now - from) / (to - from);
}

} // namespace

TEST(PetPose, RawValuesRoundTripInOrder) {
    const char* raws[] = {"yürüyor", "duruyor",  "oturuyor",  "uyuyor",
                          "düşüyor", "zıplıyor", "tutuluyor", "seviliyor"};
    static_assert(sizeof(PetPose) == 1);
    QSet<PetPose> seen;
    for (int i = 0; i < 8; ++i) {
        const PetPose p = allPetPoses[i];
        EXPECT_EQ(int(p), i);
        EXPECT_EQ(rawValue(p), QString::fromUtf8(raws[i]));
        EXPECT_EQ(petPoseFromRaw(QString::fromUtf8(raws[i])), p);
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 8);
    EXPECT_EQ(qHash(PetPose::sit, 7), qHash(QStringLiteral("oturuyor"), 7));
    for (const char* english : {"walk", "jump", "sleep", "", "Zıplıyor"})
        EXPECT_FALSE(petPoseFromRaw(QString::fromUtf8(english))) << english;
    int airborne = 0;
    for (PetPose p : allPetPoses)
        airborne += isAirborne(p);
    EXPECT_EQ(airborne, 3);
    EXPECT_TRUE(isAirborne(PetPose::fall) && isAirborne(PetPose::jump) && isAirborne(PetPose::held));
}

TEST(CatRig, TreeAndInitialState) {
    CatRig r;
    EXPECT_EQ(r.legs.size(), 4u);
    EXPECT_EQ(r.tail.size(), 8u);
    ASSERT_EQ(r.eyes.size(), 2u);
    EXPECT_LT(r.eyes[0]->position.z(), 0); // the -z eye first
    EXPECT_GT(r.eyes[1]->position.z(), 0);
    EXPECT_FLOAT_EQ(r.cur.tailBase, -0.7f);
    EXPECT_FLOAT_EQ(r.cur.tailCurl, -0.15f);
    EXPECT_FLOAT_EQ(r.cur.tailAmp, 0.2f);
    EXPECT_FLOAT_EQ(r.cur.eyeOpen, 1);
    EXPECT_FLOAT_EQ(r.yaw, -0.45f);
    EXPECT_FLOAT_EQ(r.blinkUntil, -1);
    EXPECT_FLOAT_EQ(r.bodyPivot->position.y(), 0.48f);
    // Legs: front +z, front -z, back +z, back -z.
    EXPECT_GT(r.legs[0]->position.x(), 0);
    EXPECT_LT(r.legs[1]->position.z(), 0);
    EXPECT_LT(r.legs[2]->position.x(), 0);
    // The tail tip (segments 6 and 7) is dark fur; the balls shrink from 0.06 to 0.0355.
    const QVector4D fur = r.tail[0]->children()[0]->model->material;
    const QVector4D dark = r.tail[7]->children()[0]->model->material;
    for (int k = 0; k < 8; ++k) {
        const auto& ball = r.tail[size_t(k)]->children()[0]->model;
        ASSERT_TRUE(ball);
        EXPECT_NEAR(ball->size.y(), 0.06f - 0.0035f * float(k), 1e-6f);
        EXPECT_EQ(ball->material, k < 6 ? fur : dark) << k;
    }
    EXPECT_NE(fur, dark);
    EXPECT_NEAR(r.tail[7]->children()[0]->model->size.x(), 0.0355f, 1e-6f);
    std::vector<platform::RenderItem> items;
    r.collect(items);
    EXPECT_GT(items.size(), 30u);
    r.root->enabled = false;
    items.clear();
    r.collect(items);
    EXPECT_TRUE(items.empty());
}

TEST(CatRig, EasingFactors) {
    // Idle after sit: the body pitch moves 1 - e^-1 of the way to 0 in one step of 0.1 s.
    CatRig r = rigWithThreshold(100);
    r.update(PetPose::sit, 0, 0, 0, 0, 0.0f);
    ASSERT_FLOAT_EQ(r.cur.bodyPitch, 0.55f);
    r.update(PetPose::idle, 0, 0.1f, 0, 0);
    EXPECT_NEAR(share(0.55f, 0, r.cur.bodyPitch), 1 - std::exp(-1.0f), 1e-5f);

    // Walking at 60 fps: legs about 39 % of the way per frame, the body about 15 %.
    CatRig w = rigWithThreshold(100);
    const float phase = 1.0f;
    const CatRig::Params g = CatRig::target(PetPose::walk, 0, phase, 0);
    const CatRig::Params before = w.cur;
    w.update(PetPose::walk, 0, 1.0f / 60, phase, 0);
    EXPECT_NEAR(share(before.legs[0], g.legs[0], w.cur.legs[0]), 1 - std::exp(-0.5f), 1e-4f);
    EXPECT_NEAR(share(before.legs[3], g.legs[3], w.cur.legs[3]), 1 - std::exp(-0.5f), 1e-4f);
    EXPECT_NEAR(share(before.tailBase, g.tailBase, w.cur.tailBase), 1 - std::exp(-1.0f / 6), 1e-4f);
    // Diagonal legs swing together.
    EXPECT_FLOAT_EQ(g.legs[0], g.legs[3]);
    EXPECT_FLOAT_EQ(g.legs[1], g.legs[2]);
    EXPECT_FLOAT_EQ(g.legs[0], -g.legs[1]);

    // Breathing takes the target at once; eyes ease 2.5 times faster than the body.
    for (float t : {0.3f, 1.7f, 4.0f}) {
        r.update(PetPose::sleep, t, 0.05f, 0, 0);
        EXPECT_FLOAT_EQ(r.cur.breath, CatRig::target(PetPose::sleep, t, 0, 0).breath);
    }
    CatRig e = rigWithThreshold(100);
    e.update(PetPose::happy, 0, 0.01f, 0, 0);
    const float k = 1 - std::exp(-0.1f);
    EXPECT_NEAR(share(1, 0.12f, e.cur.eyeOpen), 2.5f * k, 1e-4f);
    CatRig::Params c;
    c.eyeOpen = 1;
    CatRig::Params to;
    EXPECT_FLOAT_EQ(c.mixed(to, 0.5f, 0.5f).eyeOpen, 0); // min(2.5k, 1) caps at 1
}

TEST(CatRig, EyesAndBlinking) {
    CatRig r = rigWithThreshold(4.0f);
    // A sleeping cat: eyes at 0.06, drawn at 0.08, never blinking, while the clock keeps running.
    float t = 0;
    for (int i = 0; i < 70; ++i)
        r.update(PetPose::sleep, t += 0.1f, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(r.blinkUntil, -1);
    EXPECT_NEAR(r.cur.eyeOpen, 0.06f, 1e-3f);
    EXPECT_FLOAT_EQ(r.eyes[0]->scale.y(), 0.08f);
    EXPECT_FLOAT_EQ(r.eyes[1]->scale.x(), 0.7f);
    EXPECT_GT(r.blinkClock, 6.0f);
    // The first idle update after a long sleep starts a blink at once.
    r.update(PetPose::idle, t += 0.1f, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(r.blinkClock, 0);
    EXPECT_FLOAT_EQ(r.blinkUntil, t + 0.13f);
    // During the blink the eyes aim for 0.08; after it they open again.
    const float during = r.cur.eyeOpen;
    r.update(PetPose::idle, t + 0.05f, 0.05f, 0, 0);
    EXPECT_LT(r.cur.eyeOpen, during + 1e-6f);
    for (int i = 0; i < 30; ++i)
        r.update(PetPose::idle, t += 0.05f, 0.05f, 0, 0);
    EXPECT_GT(r.cur.eyeOpen, 0.95f);
    // Below the threshold nothing blinks.
    CatRig q = rigWithThreshold(6.0f);
    for (int i = 0; i < 50; ++i)
        q.update(PetPose::walk, float(i) * 0.1f, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(q.blinkUntil, -1);
    // The real threshold draw stays within 3.5 .. 6 s.
    CatRig d;
    for (int i = 0; i < 200; ++i) {
        const float th = d.blinkThreshold();
        EXPECT_GE(th, 3.5f);
        EXPECT_LE(th, 6.0f);
    }
}

// After weeks of running the clock and the tail's phase are large; each frame must still move the cat.
TEST(CatRig, KeepsMovingAfterWeeksOfRunning) {
    CatRig r = rigWithThreshold(100);
    const double weeks = 3 * 7 * 86400.0;
    r.update(PetPose::idle, weeks, float(weeks), 0, 0); // three weeks of tail swing in one step
    for (int i = 1; i <= 3; ++i) {
        const CatRig::Params before = r.cur;
        const float tailBefore = r.tailPhase;
        const QVector4D tipBefore = r.tail.back()->rotation.toVector4D();
        r.update(PetPose::idle, weeks + i / 60.0, 1.0f / 60, 0, 0);
        EXPECT_NEAR(std::remainder(double(r.tailPhase) - double(tailBefore), double(tau)), 1.2 * tau / 60,
                    1e-4);
        EXPECT_LE(r.tailPhase, tau);
        EXPECT_GT((r.tail.back()->rotation.toVector4D() - tipBefore).length(), 1e-5f);
        // Breathing and the idle head follow the clock.
        EXPECT_NE(r.cur.breath, before.breath);
        EXPECT_NE(r.cur.headYaw, before.headYaw);
    }
}

TEST(CatRig, BakeAppliesTargetsExactly) {
    for (PetPose p : allPetPoses) {
        CatRig r = rigWithThreshold(0); // would blink at once if the bake blinked
        const float t = 2.5f;
        float rate = 0;
        const CatRig::Params g = CatRig::target(p, t, 0.7f, 0.2f, &rate);
        r.update(p, t, 0.5f, 0.7f, 0.2f, t);
        EXPECT_EQ(r.cur.legs, g.legs) << rawValue(p).toStdString();
        EXPECT_FLOAT_EQ(r.cur.bodyY, g.bodyY);
        EXPECT_FLOAT_EQ(r.cur.bodyPitch, g.bodyPitch);
        EXPECT_FLOAT_EQ(r.cur.headPitch, g.headPitch);
        EXPECT_FLOAT_EQ(r.cur.headYaw, g.headYaw);
        EXPECT_FLOAT_EQ(r.cur.tailBase, g.tailBase);
        EXPECT_FLOAT_EQ(r.cur.tailAmp, g.tailAmp);
        EXPECT_FLOAT_EQ(r.cur.eyeOpen, g.eyeOpen);
        EXPECT_FLOAT_EQ(r.tailPhase, rate * t * tau);
        EXPECT_FLOAT_EQ(r.blinkClock, 0);
        EXPECT_FLOAT_EQ(r.blinkUntil, -1);
    }
    CatRig r;
    r.update(PetPose::idle, 2.5f, 0, 0, 0, 2.5f);
    EXPECT_FLOAT_EQ(r.tailPhase, 1.2f * 2.5f * tau);
    // Posing moves the entities: the body pivot follows bodyY and the held swing tilts the body.
    r.update(PetPose::sleep, 0, 0, 0, 0, 0.0f);
    EXPECT_FLOAT_EQ(r.bodyPivot->position.y(), 0.28f);
    r.update(PetPose::held, 0, 0, 0, 0.5f, 0.0f);
    EXPECT_NEAR(r.bodyPivot->rotation.toEulerAngles().z(), qRadiansToDegrees(0.3f * 0.5f - 0.1f), 1e-3f);
    EXPECT_FLOAT_EQ(r.cur.legs[0], 0.65f);
}

TEST(CatRig, TailSwingTravelsDownTheTail) {
    CatRig r;
    r.update(PetPose::idle, 0, 0, 0, 0, 0.0f); // phase 0
    // Segment k swings sin(-0.55 k) x amp x (0.5 + 0.1 k) about y after its bend about z.
    for (int k = 0; k < 8; ++k) {
        const float a = std::sin(-0.55f * float(k)) * 0.35f * (0.5f + 0.1f * float(k));
        const float z = k == 0 ? -0.55f : -0.2f;
        const QQuaternion want =
            platform::rotationAbout({0, 0, 1}, z) * platform::rotationAbout({0, 1, 0}, a);
        const QQuaternion got = r.tail[size_t(k)]->rotation;
        EXPECT_NEAR(std::abs(QQuaternion::dotProduct(want, got)), 1.0f, 1e-6f) << k;
    }
    // The tail phase advances by dt x rate x 2 pi, kept within one turn: 9.9 turns leave 0.9 of one.
    r.update(PetPose::happy, 0, 1.1f, 0, 0);
    EXPECT_NEAR(r.tailPhase, 0.9f * tau, 1e-3f);
}
