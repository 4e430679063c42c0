/*
 * Takes the snowballs of SnowController from grab and throw through flight, catch and landing to
 * drawing. The tests place balls, pointer, pet and pile heights by hand, step the simulation with
 * a chosen time step, then read back the ball list, piles, flakes and log. The shared setup
 * empties the flake list, because exact flake counts tell trails, catches and landing puffs apart.
 */
#include "Kar/SnowView.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <cmath>
#include <gtest/gtest.h>

using testsupport::CiktiYakala;
using testsupport::SnowRig;
using Ball = SnowController::Ball;
using Edge = SnowController::Edge;

namespace {

// The pet stands at x 1500 on the floor at y 40, apart from the x 500 to 1100 where the flight,
// grab and pointer tests work.
class Balls : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        rig.s().setLevel(SnowController::Level::light);
        rig.s().flakes.clear();
        rig.scan();
        rig.world.pet->state = PetPose::idle;
        rig.world.pet->pos = QPointF(1500, 40);
    }
    SnowRig rig;

    // Ball is filled by position, so a change in its field order must be carried over here. A
    // dying of -1 means not landed yet.
    static Ball flying(float x, float y, float vx, float vy) {
        return Ball{x, y, vx, vy, 10, false, 0, -1, 0};
    }
};

} // namespace

// In one step of 0.1 s gravity takes 1500 x 0.1 = 150 from vy and drag takes 1.2 % from vx; the
// position then moves by the new velocity. The trail comes to 42 x 0.1 = 4.2 flakes: four appear
// and 0.2 is carried over.
TEST_F(Balls, FlightUnderGravityWithATrail) {
    rig.s().balls = {flying(500, 800, 300, 100)};
    rig.s().simulateBalls(0.1f);
    const Ball& b = rig.s().balls[0];
    EXPECT_NEAR(b.vx, 300 * (1 - 0.012f), 1e-3);
    EXPECT_NEAR(b.vy, 100 - 150, 1e-3);
    EXPECT_NEAR(b.x, 500 + b.vx * 0.1f, 1e-3);
    EXPECT_NEAR(b.y, 800 + b.vy * 0.1f, 1e-3);
    EXPECT_EQ(rig.s().flakes.size(), 4u) << "42 trail flakes a second";
    EXPECT_NEAR(b.trail, 0.2f, 1e-4);
    // Off the screen the ball is gone.
    rig.s().balls = {flying(1990, 800, 300, 100)};
    rig.s().simulateBalls(0.1f);
    EXPECT_TRUE(rig.s().balls.empty());
}

// A catch calls onBallCaught alone: landed ends with two entries, one for each pass of the loop
// below.
TEST_F(Balls, ThePetCatchesUnlessAsleepOrInTheAir) {
    int caught = 0;
    std::vector<double> landed;
    rig.s().onBallCaught = [&] { ++caught; };
    rig.s().onBallLanded = [&](double x) { landed.push_back(x); };
    rig.s().balls = {flying(1500, 80, 0, -10)};
    rig.s().simulateBalls(0.01f);
    EXPECT_TRUE(rig.s().balls.empty());
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(rig.s().flakes.size(), 20u);

    // The unary plus turns each lambda into a function pointer; otherwise the two differ in type
    // and the list cannot be deduced.
    for (auto setup : {+[](PetController& p) { p.forcedSleep = true; },
                       +[](PetController& p) { p.state = PetPose::jump; }}) {
        rig.world.pet->forcedSleep = false;
        rig.world.pet->state = PetPose::idle;
        setup(*rig.world.pet);
        rig.fill(0, 0);
        rig.s().balls = {flying(1500, 80, 0, -10)};
        // Landing lifts dying from -1 to 0 and ends the loop; the 35 pt fall takes about 13 of the
        // 30 steps.
        for (int i = 0; i < 30 && !rig.s().balls.empty() && rig.s().balls[0].dying < 0; ++i)
            rig.s().simulateBalls(1.0f / 60);
        ASSERT_EQ(rig.s().balls.size(), 1u);
        EXPECT_GE(rig.s().balls[0].dying, 0) << "it lands instead";
        EXPECT_NEAR(rig.s().balls[0].y, 40 + 5, 1e-3) << "half its radius above the floor";
    }
    EXPECT_EQ(caught, 1);
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_NEAR(landed[0], 1500, 1e-3);
}

// In 0.05 s vy reaches about -375 and y about 33, below the floor at 40, so the first step lands
// the ball. It then stays listed as a splat: still there at 0.1 s, gone at 0.12 s.
TEST_F(Balls, LandingDepositsAndSplatsOver011Seconds) {
    CiktiYakala out;
    rig.s().balls = {flying(800, 52, 0, -300)};
    rig.s().simulateBalls(0.05f);
    ASSERT_EQ(rig.s().balls.size(), 1u);
    EXPECT_EQ(rig.s().balls[0].dying, 0);
    // Columns are 3 pt wide, so x 800 falls in column 266.
    EXPECT_GT(rig.pile(0).h[266], 0);
    EXPECT_EQ(out.say(QStringLiteral("[kar] kar topu yere çarptı · x 800")), 1);
    rig.s().simulateBalls(0.1f);
    EXPECT_EQ(rig.s().balls.size(), 1u);
    rig.s().simulateBalls(0.02f);
    EXPECT_TRUE(rig.s().balls.empty());
}

TEST_F(Balls, GrabGatherAndThrow) {
    CiktiYakala out;
    // Too little snow: no ball, and the bit scooped is gone.
    rig.fill(0, 0.2f);
    rig.s().grabBegan(QPointF(800, 41));
    EXPECT_TRUE(rig.s().balls.empty());
    EXPECT_FALSE(rig.s().grabbing);

    rig.fill(0, 6);
    rig.mouse = QPointF(800, 44);
    rig.s().grabBegan(QPointF(800, 44));
    ASSERT_EQ(rig.s().balls.size(), 1u);
    EXPECT_TRUE(rig.s().grabbing);
    const Ball b = rig.s().balls[0];
    EXPECT_TRUE(b.held);
    EXPECT_GT(b.r, 6);
    EXPECT_LE(b.r, 14);
    // A very fast flick is thrown at 1900 pt/s, direction kept.
    rig.s().throwVX = 3000;
    rig.s().throwVY = 4000;
    std::optional<double> eta;
    rig.s().onBallThrown = [&](double, double t) { eta = t; };
    rig.s().grabEnded();
    const Ball& t = rig.s().balls[0];
    EXPECT_FALSE(t.held);
    // The flick has speed hypot(3000, 4000) = 5000, so both parts shrink by 1900 / 5000 = 0.38, to
    // 1140 and 1520.
    EXPECT_NEAR(std::hypot(t.vx, t.vy), 1900, 1e-2);
    EXPECT_NEAR(t.vy / t.vx, 4.0 / 3.0, 1e-4);
    EXPECT_EQ(out.say(QStringLiteral("[kar] kar topu atıldı · hız 1900 nokta/sn")), 1);
    ASSERT_TRUE(eta);
    EXPECT_LE(*eta, 3.0 + 1e-9) << "the forecast gives up after 3 s";
    // A second release does nothing.
    rig.s().grabEnded();
    EXPECT_EQ(out.say(QStringLiteral("[kar] kar topu atıldı · hız 1900 nokta/sn")), 1);
}

TEST_F(Balls, HoverTakesTheMouseOnlyOverGrabbableSnowWithNoButtonDown) {
    rig.fill(0, 6);
    rig.mouse = QPointF(800, 44);
    rig.s().updateGrab();
    EXPECT_TRUE(rig.s().overGrab);
    rig.pressed = true;
    rig.s().updateGrab();
    EXPECT_FALSE(rig.s().overGrab) << "a held button outside the snow keeps the panel click-through";
    rig.pressed = false;
    rig.mouse = QPointF(800, 200);
    rig.s().updateGrab();
    EXPECT_FALSE(rig.s().overGrab);
}

// The first move covers 16.25 pt in 0.0625 s, both exact in binary, so it hits 260 precisely and
// shows that the limit itself does not brush.
TEST_F(Balls, PointerBrushesSnowOnlyAbove260PointsASecond) {
    rig.fill(0, 6);
    rig.s().lastMouse = QPointF(500, 44);
    rig.mouse = QPointF(516.25, 44); // exactly 260 pt/s
    rig.s().interact(0.0625f);
    EXPECT_EQ(rig.pile(0).h[167], 6);
    rig.mouse = QPointF(1100, 44); // a long jump: cut into 14 test points
    rig.s().interact(0.01f);
    int scooped = 0;
    for (float h : rig.pile(0).h)
        scooped += h < 6;
    EXPECT_GT(scooped, 0);
    EXPECT_EQ(rig.s().flakes.size(), 28u);
}

// The trampled width depends on the pose. Asleep it reaches 58 pt to each side of x 1500: columns
// 1442 / 3 = 480 to 1558 / 3 = 519 sink, while 479 and 520 keep their 6 pt.
TEST_F(Balls, ThePetTramplesByPoseAndPuffsOnLanding) {
    struct Case {
        PetPose pose;
        float half;
    };
    for (const Case& c : {Case{PetPose::sleep, 58}, Case{PetPose::sit, 30}, Case{PetPose::walk, 44}}) {
        rig.fill(0, 6);
        rig.world.pet->state = c.pose;
        rig.s().petWasAirborne = false;
        rig.s().interact(0.01f);
        const auto& h = rig.pile(0).h;
        const int lo = int((1500 - c.half) / 3), hi = int((1500 + c.half) / 3);
        EXPECT_LE(h[size_t(lo)], 3.9f) << int(c.pose);
        EXPECT_LE(h[size_t(hi)], 3.9f);
        EXPECT_EQ(h[size_t(lo - 1)], 6);
        EXPECT_EQ(h[size_t(hi + 1)], 6);
        EXPECT_TRUE(rig.s().flakes.empty());
    }
    rig.fill(0, 6);
    rig.world.pet->state = PetPose::idle;
    // Airborne before and idle now counts as a landing; clearing the flag keeps the next step from
    // puffing again.
    rig.s().petWasAirborne = true;
    rig.s().interact(0.01f);
    EXPECT_EQ(rig.s().flakes.size(), 16u);
    EXPECT_FALSE(rig.s().petWasAirborne);
}

TEST_F(Balls, ShapesAndTheFourBallLayers) {
    auto splat = SnowController::shapeOf(Ball{1, 2, 0, 0, 10, false, 0, 0.055f, 0});
    EXPECT_NEAR(splat.sx, 1.325, 1e-4);
    EXPECT_NEAR(splat.sy, 0.725, 1e-4);
    EXPECT_NEAR(splat.alpha, 0.7, 1e-4);
    auto held = SnowController::shapeOf(Ball{1, 2, 0, 0, 10, true, 0, -1, 0});
    EXPECT_NEAR(held.r, 0, 1e-6) << "pops in from nothing";
    held = SnowController::shapeOf(Ball{1, 2, 0, 0, 10, true, 0.2f, -1, 0});
    EXPECT_NEAR(held.r, 10, 1e-4);
    auto fly = SnowController::shapeOf(Ball{1, 2, 0, 2400, 10, false, 0, -1, 0});
    EXPECT_NEAR(fly.angle, M_PI / 2, 1e-6);
    EXPECT_NEAR(fly.sx, 1.38, 1e-6);
    EXPECT_NEAR(fly.sy, 1 / 1.38, 1e-6);
    EXPECT_EQ(SnowController::shapeOf(Ball{1, 2, 20, 0, 10, false, 0, -1, 0}).angle, 0);

    // The list may hold more balls than there are layers; render has to hide the layers it does
    // not use.
    rig.s().balls.assign(5, flying(500, 900, 0, 0));
    rig.s().render();
    int shown = 0;
    for (const auto& layer : rig.s().view->ballLayers)
        shown += !layer->isHidden();
    EXPECT_EQ(shown, 4);
    rig.s().balls.clear();
    rig.s().render();
    for (const auto& layer : rig.s().view->ballLayers)
        EXPECT_TRUE(layer->isHidden());
}
