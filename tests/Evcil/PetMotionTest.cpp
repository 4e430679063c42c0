#include "Evcil/PetController.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using testsupport::PetRig;

namespace {

constexpr double kStep = 1.0 / 60.0;

Surface windowEdge(quint32 id, double y, double minX, double maxX) {
    return Surface{id, y, minX, maxX};
}
Surface floorEdge(double y, double minX, double maxX) {
    return Surface{std::nullopt, y, minX, maxX};
}

struct MotionTest : ::testing::Test {
    void SetUp() override { testsupport::ensureQtApp(); }
    PetRig rig;
    PetController& pet() { return *rig.pet; }

    // A falling pet at a point with a velocity, over the edges given (the tracker is not asked).
    void fallFrom(QPointF at, QPointF v, std::vector<Surface> edges) {
        rig.tracker().surfaces = std::move(edges);
        pet().pos = at;
        pet().vel = v;
        pet().setState(PetPose::fall, 99, 99);
    }
    // Puts the pet on window `id` of the tracker, at x.
    void standOnWindow(quint32 id, double x) {
        rig.refresh();
        const TrackedWindow w = *rig.tracker().window(id);
        pet().pos = QPointF(x, w.frame.y() + w.frame.height());
        for (const Surface& s : rig.tracker().surfaces)
            if (s.ownerID == id) {
                pet().land(s);
                return;
            }
        FAIL() << "no edge of window " << id;
    }
};

TEST_F(MotionTest, FallAcceleratesWithGravityAndSideSpeedHalvesEverySecond) {
    fallFrom({960, 1000}, {100, 0}, {floorEdge(-10000, 0, 1920)});
    pet().tick(kStep);
    EXPECT_NEAR(pet().vel.y(), -2300 * kStep, 1e-9);
    EXPECT_NEAR(pet().pos.y(), 1000 - 2300 * kStep * kStep, 1e-9);
    for (int i = 1; i < 60; ++i)
        pet().tick(kStep);
    EXPECT_NEAR(pet().vel.x(), 50, 1e-6);
    EXPECT_NEAR(pet().vel.y(), -2300, 1e-6);
    EXPECT_EQ(pet().facing, 1); // sideways faster than 30 pt/s
}

// The foot point must lie at least 6 pt inside an edge's ends to land on it.
TEST_F(MotionTest, LandingNeedsSixPointsOfEdge) {
    struct Case {
        double x;
        bool onWindow;
    } cases[] = {{405, false}, {406, true}, {700, true}, {994, true}, {995, false}};
    for (const Case& c : cases) {
        fallFrom({c.x, 705}, {0, -600}, {windowEdge(7, 700, 400, 1000), floorEdge(40, 0, 1920)});
        pet().tick(kStep);
        if (c.onWindow) {
            EXPECT_EQ(pet().supportID, std::optional<quint32>(7)) << c.x;
            EXPECT_EQ(pet().pos.y(), 700) << c.x;
            EXPECT_EQ(pet().state, PetPose::idle) << c.x;
        } else {
            EXPECT_EQ(pet().state, PetPose::fall) << c.x;
        }
    }
}

TEST_F(MotionTest, LandingRules) {
    // Two edges crossed in one frame: the higher wins.
    fallFrom({700, 705}, {0, -2400},
             {windowEdge(8, 690, 400, 1000), windowEdge(7, 700, 400, 1000), floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().supportID, std::optional<quint32>(7));

    // An edge within half a point below the previous height still catches the pet.
    fallFrom({700, 699.6}, {0, -60}, {windowEdge(7, 700, 400, 1000), floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().supportID, std::optional<quint32>(7));
    fallFrom({700, 699.4}, {0, -60}, {windowEdge(7, 700, 400, 1000), floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().state, PetPose::fall);

    // Ending a frame below the floor puts the pet back on it.
    fallFrom({700, 30}, {0, 0}, {floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().pos.y(), 40);
    EXPECT_FALSE(pet().supportID);

    // A put-to-sleep pet lands asleep.
    pet().forcedSleep = true;
    fallFrom({700, 45}, {0, -600}, {floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().state, PetPose::sleep);
}

TEST_F(MotionTest, ArrivingPetPassesEveryEdgeButItsOwn) {
    bool landed = false;
    pet().arrivalOwner = 8;
    pet().onLanded = [&] { landed = true; };
    fallFrom({700, 900}, {0, 0},
             {windowEdge(7, 700, 400, 1000), windowEdge(8, 500, 400, 1000), floorEdge(40, 0, 1920)});
    for (int i = 0; i < 200 && pet().isAirborne(); ++i)
        pet().tick(kStep);
    EXPECT_EQ(pet().supportID, std::optional<quint32>(8));
    EXPECT_EQ(pet().pos.y(), 500);
    EXPECT_TRUE(landed);
    EXPECT_FALSE(pet().arrivalOwner);
    EXPECT_FALSE(pet().onLanded);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(1.6, 1.9));
}

TEST_F(MotionTest, JumpDurationsAndArcs) {
    struct Case {
        QPointF from, to;
        double duration, rise; // rise: height of the arc's middle above the straight line
    } cases[] = {
        {{100, 40}, {450, 40}, 0.8, 36},                 // level, 350 pt
        {{100, 40}, {100, 240}, 200.0 / 700 + 0.3, 106}, // 200 pt up
        {{100, 240}, {100, 40}, 200.0 / 700 + 0.3, 36},  // 200 pt down
        {{100, 40}, {120, 40}, 0.42, 36},                // short: the minimum
        {{100, 40}, {1000, 40}, 0.95, 36},               // long: the maximum
    };
    for (const Case& c : cases) {
        rig.tracker().surfaces = {floorEdge(40, 0, 1920)};
        pet().pos = c.from;
        pet().startJump(c.to, std::nullopt, true);
        EXPECT_EQ(pet().state, PetPose::jump);
        EXPECT_NEAR(pet().jumpDur, c.duration, 1e-9);
        pet().stateTime = pet().jumpDur / 2;
        pet().tick(0);
        const QPointF mid = (c.from + c.to) / 2;
        EXPECT_NEAR(pet().pos.x(), mid.x(), 1e-9);
        EXPECT_NEAR(pet().pos.y() - mid.y(), c.rise, 1e-9);
    }
}

TEST_F(MotionTest, HopCrouchesThenPeaksFortySixPointsUp) {
    rig.tracker().surfaces = {floorEdge(40, 0, 1920)};
    pet().pos = {500, 40};
    pet().facing = -1;
    pet().startJump(pet().pos, std::nullopt, true);
    pet().hopping = true;
    pet().jumpDur = 0.74;
    pet().stateTime = 0.2 * 0.74; // still crouching
    pet().tick(0);
    EXPECT_EQ(pet().pos, QPointF(500, 40));
    pet().stateTime = (0.22 + 0.39) * 0.74;
    pet().tick(0);
    EXPECT_NEAR(pet().pos.y(), 86, 1e-9);
    pet().stateTime = 0.74;
    pet().tick(0);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_FALSE(pet().hopping);
    EXPECT_EQ(pet().pos, QPointF(500, 40));
}

TEST_F(MotionTest, JumpLandsOnItsWindowAndFollowsIt) {
    rig.addWindow(7, QRectF(400, 300, 600, 400)); // top edge at y 700
    rig.refresh();
    pet().pos = {300, 40};
    pet().startJump({500, 700}, 7, false);
    EXPECT_EQ(pet().jumpRelX, 100);
    rig.moveWindow(7, QRectF(450, 320, 600, 400));
    rig.refresh();
    pet().stateTime = 10;
    pet().tick(0);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().supportID, std::optional<quint32>(7));
    EXPECT_EQ(pet().pos, QPointF(550, 720));
    EXPECT_EQ(pet().relX, 100);
}

TEST_F(MotionTest, JumpToAClosedWindowFallsFromTheLandingPoint) {
    rig.addWindow(7, QRectF(400, 300, 600, 400));
    rig.refresh();
    pet().pos = {300, 40};
    pet().startJump({500, 700}, 7, true);
    rig.removeWindow(7);
    rig.refresh();
    pet().stateTime = 10;
    pet().tick(0);
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(pet().pos, QPointF(500, 700));
    EXPECT_EQ(pet().vel, QPointF());
    EXPECT_TRUE(rig.untilLanded());
    EXPECT_EQ(pet().pos.y(), 40);
}

TEST_F(MotionTest, HeldPetSwingsAgainstTheDragAndTheDragDecays) {
    pet().setState(PetPose::held, 999, 999);
    for (int i = 0; i < 30; ++i) {
        pet().dragVel = {-3000, 0}; // dragged fast to the left
        pet().tick(kStep);
    }
    EXPECT_GT(pet().heldSwing, 0.5f);
    EXPECT_LE(pet().heldSwing, 0.7f);
    // A second of stillness leaves 2 % of the drag speed.
    pet().dragVel = {-1000, 0};
    for (int i = 0; i < 60; ++i)
        pet().tick(kStep);
    EXPECT_NEAR(pet().dragVel.x(), -20, 1e-6);
}

TEST_F(MotionTest, PetRidesASlowWindowAndIsFlungOffAFastOne) {
    testsupport::CiktiYakala out;
    rig.addWindow(7, QRectF(400, 300, 600, 400));
    standOnWindow(7, 600);
    ASSERT_EQ(pet().supportFrame, QRectF(400, 300, 600, 400));
    ASSERT_EQ(pet().lastQuick, 0);

    // The first poll after landing does not count as movement, even when the window moved.
    rig.moveWindow(7, QRectF(500, 300, 600, 400));
    rig.frames(1, 0.1);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().pos, QPointF(700, 700));
    EXPECT_EQ(pet().supportMovingUntil, 0);

    // 1500 pt/s: rides along.
    rig.moveWindow(7, QRectF(650, 300, 600, 400));
    rig.frames(1, 0.1);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().pos, QPointF(850, 700));
    EXPECT_NEAR(pet().supportMovingUntil, rig.media.now() + 0.6, 1e-9);
    EXPECT_EQ(out.say(QStringLiteral("[velu] pencereyle birlikte taşınıyor · x 850 · hız 1500 nokta/sn")), 1);

    // 2000 pt/s level, once: still riding; a second time in a row: flung with half the speed sideways and
    // at least 420 pt/s up.
    rig.moveWindow(7, QRectF(850, 300, 600, 400));
    rig.frames(1, 0.1);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().pos, QPointF(1050, 700));
    rig.moveWindow(7, QRectF(1050, 300, 600, 400));
    rig.media.advance(0.1);
    pet().tick(kStep);
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(pet().vel, QPointF(1000, 420));
    EXPECT_EQ(pet().pos, QPointF(1250, 700));
    EXPECT_FALSE(pet().supportID);
    EXPECT_EQ(out.say(QStringLiteral("[velu] pencere fırlatıldı (2000 nokta/sn), kedi uçtu")), 1);
}

// A window manager moves a window in one step (maximising, tiling, snapping, another monitor): whether
// the window stood still for long or only just, the pet keeps its place on it.
TEST_F(MotionTest, AWindowMovedInOneStepCarriesThePetWithoutThrowingIt) {
    for (double rest : {2.0, 0.1}) {
        testsupport::CiktiYakala out;
        rig.addWindow(7, QRectF(400, 300, 600, 400));
        standOnWindow(7, 600);
        pet().menuOpen = true; // it stays idle meanwhile
        rig.frames(1, 0.1);    // first poll after landing
        rig.frames(1, rest);
        rig.moveWindow(7, QRectF(700, 300, 600, 400)); // 300 pt in one poll
        rig.frames(1, 0.098);
        rig.frames(20, 1.0 / 60); // polled fast for a while: nothing more moves
        EXPECT_EQ(pet().state, PetPose::idle) << rest;
        EXPECT_EQ(pet().supportID, std::optional<quint32>(7)) << rest;
        EXPECT_EQ(pet().pos, QPointF(900, 700)) << rest;
        EXPECT_TRUE(out.satirlar().filter(QStringLiteral("fırlatıldı")).isEmpty()) << rest;
        rig.removeWindow(7);
    }
}

TEST_F(MotionTest, WhileTheWindowMovesItIsPolledAboutSixtyEightTimesASecond) {
    rig.addWindow(7, QRectF(400, 300, 600, 400));
    standOnWindow(7, 600);
    rig.frames(1, 0.1); // first poll after landing
    const int before = pet().quickCount;
    rig.frames(6, 1.0 / 60); // nothing moves: polled at most every 0.098 s
    EXPECT_EQ(pet().quickCount - before, 1);
    pet().supportMovingUntil = rig.media.now() + 0.6;
    const int moving = pet().quickCount;
    rig.frames(6, 1.0 / 60);
    EXPECT_EQ(pet().quickCount - moving, 6);
}

TEST_F(MotionTest, LosingTheEdgeDropsThePet) {
    testsupport::CiktiYakala out;
    const QString line =
        QStringLiteral("[velu] üstünde durduğu kenar kayboldu (kapandı, küçüldü ya da örtüldü), düşüyor");

    // Covered by another window in front.
    rig.addWindow(7, QRectF(400, 300, 600, 400));
    standOnWindow(7, 600);
    rig.addWindow(9, QRectF(300, 500, 800, 400));
    rig.refresh();
    rig.frames(1);
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_FALSE(pet().supportID);
    EXPECT_EQ(out.say(line), 1);

    // Closed: the next poll finds nothing.
    rig.removeWindow(9);
    rig.refresh();
    standOnWindow(7, 600);
    rig.frames(1, 0.1);
    rig.removeWindow(7);
    rig.frames(1, 0.1);
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(out.say(line), 2);
    EXPECT_TRUE(rig.untilLanded());
    EXPECT_EQ(pet().pos.y(), 40);
}

TEST_F(MotionTest, WalkingAlongTheEdge) {
    rig.refresh();
    pet().pos = {1000, 40};
    pet().setState(PetPose::walk, 5, 5);
    pet().tick(0.5);
    EXPECT_NEAR(pet().pos.x(), 1023, 1e-9); // 46 pt/s
    EXPECT_NEAR(pet().walkPhase, 4.5f, 1e-5);

    // No step while crouching or turning.
    pet().crouchUntil = pet().clock + 1;
    pet().tick(0.5);
    EXPECT_NEAR(pet().pos.x(), 1023, 1e-9);
    pet().crouchUntil = 0;
    pet().turnFrom = -1;
    pet().tick(0.5);
    EXPECT_NEAR(pet().pos.x(), 1023, 1e-9);
}

// A pet walks for weeks: its gait phase stays within one turn, so every frame's step still moves the legs.
TEST_F(MotionTest, GaitKeepsMovingAfterWeeksOfWalking) {
    rig.refresh();
    pet().bench = true; // at the floor's ends it turns and walks on
    pet().pos = {1000, 40};
    pet().setState(PetPose::walk, 9999, 9999);
    pet().tick(3 * 7 * 86400.0); // three weeks of strides in one step
    for (int i = 0; i < 3; ++i) {
        const float before = pet().walkPhase;
        pet().tick(kStep);
        EXPECT_NEAR(std::remainder(double(pet().walkPhase) - double(before), 2 * std::numbers::pi), 9 * kStep,
                    1e-4);
        EXPECT_GE(pet().walkPhase, 0);
        EXPECT_LE(pet().walkPhase, float(2 * std::numbers::pi));
    }
}

TEST_F(MotionTest, EndOfTheEdgeTurnsOrJumps) {
    rig.refresh(); // the floor 0...1920 at y 40
    struct Case {
        std::vector<double> draws; // fractions: jump chance, then the idle chance
        bool bench;
        int facing;
        PetPose pose;
    } cases[] = {
        {{0.9, 0.2}, false, -1, PetPose::idle}, // no jump, idles
        {{0.9, 0.7}, false, -1, PetPose::walk}, // no jump, walks back
        {{0.1, 0.2}, false, -1, PetPose::idle}, // would jump, but no edge to jump to
        {{}, true, -1, PetPose::walk},          // a benchmark run always turns
    };
    for (const Case& c : cases) {
        rig.random.queue.assign(c.draws.begin(), c.draws.end());
        pet().bench = c.bench;
        pet().facing = 1;
        pet().pos = {1903.5, 40};
        pet().setState(PetPose::walk, 5, 5);
        pet().tick(kStep);
        EXPECT_EQ(pet().facing, c.facing);
        EXPECT_EQ(pet().state, c.pose);
        EXPECT_EQ(pet().pos.x(), 1903.5);
    }

    // Walking off the end of a window with another edge in reach: the pet jumps to it.
    rig.addWindow(7, QRectF(400, 300, 600, 400));  // top at 700, 400...1000
    rig.addWindow(8, QRectF(1100, 400, 500, 100)); // top at 500, 1100...1600
    standOnWindow(7, 983.5);
    pet().bench = false;
    pet().facing = 1;
    pet().setState(PetPose::walk, 5, 5);
    // Jump chance, run-ups for window 8 and the floor (50 pt each), then the pick among the two.
    rig.random.queue = {0.1, 0.0, 0.0, 0.25};
    pet().tick(kStep);
    EXPECT_EQ(pet().state, PetPose::jump);
    EXPECT_EQ(pet().jumpOwner, std::optional<quint32>(8));
    EXPECT_EQ(pet().jumpTo, QPointF(1126, 500));
    EXPECT_FALSE(pet().supportID);
}

TEST_F(MotionTest, JumpTargetChoice) {
    struct Case {
        const char* name;
        Surface edge;
        int facing;
        std::optional<double> landingX;
    } cases[] = {
        {"ahead and higher", windowEdge(1, 200, 400, 900), 1, 550},
        {"260 above is too high", windowEdge(1, 300, 400, 900), 1, std::nullopt},
        {"259 above", windowEdge(1, 299, 400, 900), 1, 550},
        {"700 below is too low", windowEdge(1, -660, 400, 900), 1, std::nullopt},
        {"699 below", windowEdge(1, -659, 400, 900), 1, 550},
        {"70 long is too short", windowEdge(1, 200, 500, 570), 1, std::nullopt},
        {"71 long", windowEdge(1, 200, 500, 571), 1, 545},
        {"behind the pet", windowEdge(1, 200, 0, 300), 1, std::nullopt},
        {"19 behind", windowEdge(1, 200, 300, 507), 1, 481},
        {"21 behind", windowEdge(1, 200, 300, 505), 1, std::nullopt},
        {"too far ahead", windowEdge(1, 200, 900, 1500), 1, std::nullopt},
        {"facing left", windowEdge(1, 200, 0, 700), -1, 450},
        {"the edge under the pet", floorEdge(40, 0, 1920), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        rig.tracker().surfaces = {c.edge};
        pet().pos = {500, 40};
        pet().supportID.reset();
        pet().facing = c.facing;
        rig.random.queue = {0.0, 0.5}; // the run-up 50 pt, then the weighted pick
        const auto target = pet().pickJumpTarget();
        ASSERT_EQ(target.has_value(), c.landingX.has_value()) << c.name;
        if (target) {
            EXPECT_EQ(target->second, QPointF(*c.landingX, c.edge.y)) << c.name;
            EXPECT_EQ(target->first, c.edge) << c.name;
        }
    }
}

TEST_F(MotionTest, HigherEdgesWeighTwice) {
    const Surface lower = windowEdge(1, 0, 400, 900);
    const Surface higher = windowEdge(2, 200, 400, 900);
    rig.tracker().surfaces = {lower, higher};
    pet().pos = {500, 40};
    // Weights 1 and 2: a pick below a third of the total takes the lower edge.
    for (auto [pick, owner] : {std::pair{0.3, 1u}, std::pair{0.34, 2u}, std::pair{0.99, 2u}}) {
        rig.random.queue = {0.0, 0.0, pick};
        const auto target = pet().pickJumpTarget();
        ASSERT_TRUE(target);
        EXPECT_EQ(target->first.ownerID, std::optional<quint32>(owner)) << pick;
    }
}

TEST_F(MotionTest, FallingPetStaysOnTheScreens) {
    // Bounces off the sides with 40 % of its speed and stays 60 pt below the top.
    fallFrom({10, 1100}, {-300, 500}, {floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().pos.x(), 30);
    EXPECT_NEAR(pet().vel.x(), 0.4 * 300 * std::pow(2.0, -kStep), 1e-9);
    EXPECT_EQ(pet().pos.y(), 1020);
    EXPECT_EQ(pet().vel.y(), 0);

    fallFrom({1915, 500}, {300, 0}, {floorEdge(40, 0, 1920)});
    pet().tick(kStep);
    EXPECT_EQ(pet().pos.x(), 1890);
    EXPECT_LT(pet().vel.x(), 0);

    // Above the gap between two screens: back over the nearer one.
    rig.screens = {{QRectF(0, 0, 1000, 800), QRectF(0, 40, 1000, 760), "a"},
                   {QRectF(1200, 0, 1000, 1200), QRectF(1200, 0, 1000, 1200), "b"}};
    fallFrom({1090, 500}, {0, 0}, {floorEdge(40, 0, 1000), floorEdge(0, 1200, 2200)});
    pet().tick(kStep);
    EXPECT_EQ(pet().pos.x(), 970);
    fallFrom({1110, 500}, {0, 0}, {floorEdge(40, 0, 1000), floorEdge(0, 1200, 2200)});
    pet().tick(kStep);
    EXPECT_EQ(pet().pos.x(), 1230);
}

// Screens stacked one above the other: both floors span every x, and each holds the pet that reaches it,
// whichever the tracker lists first.
TEST_F(MotionTest, StackedScreensEachKeepTheirFloor) {
    rig.screens = {{QRectF(0, 0, 1920, 1080), QRectF(0, 40, 1920, 1040), "low"},
                   {QRectF(0, 1080, 1920, 1080), QRectF(0, 1120, 1920, 1040), "high"}};
    const Surface low = floorEdge(40, 0, 1920), high = floorEdge(1120, 0, 1920);
    const struct {
        const char* what;
        double fromY;
        std::vector<Surface> floors;
        double landsOn;
    } cases[] = {
        {"upper screen, its floor listed second", 1600, {low, high}, 1120},
        {"upper screen, its floor listed first", 1600, {high, low}, 1120},
        {"lower screen, its floor listed second", 600, {high, low}, 40},
        {"lower screen, its floor listed first", 600, {low, high}, 40},
    };
    for (const auto& c : cases) {
        fallFrom({500, c.fromY}, {0, 0}, c.floors);
        for (int i = 0; i < 240 && pet().state == PetPose::fall; ++i)
            pet().tick(kStep);
        EXPECT_EQ(pet().state, PetPose::idle) << c.what;
        EXPECT_EQ(pet().pos.y(), c.landsOn) << c.what;
        pet().setState(PetPose::walk, 20, 20);
        for (int i = 0; i < 30; ++i)
            pet().tick(kStep);
        EXPECT_EQ(pet().pos.y(), c.landsOn) << c.what << ", walking";
    }
}

TEST_F(MotionTest, ChaseEndsAtTheTargetOrTheEdge) {
    rig.refresh();
    pet().pos = {1000, 40};
    pet().chaseX = 1100;
    pet().chaseUntil = pet().clock + 5;
    pet().setState(PetPose::walk, 20, 20);
    pet().tick(0.5);
    EXPECT_EQ(pet().pos.x(), 1075); // 150 pt/s
    pet().tick(0.1);
    pet().tick(0.1);
    EXPECT_EQ(pet().state, PetPose::idle); // within 12 pt
    EXPECT_FALSE(pet().chaseX);

    pet().pos = {1890, 40};
    pet().chaseX = 2500; // beyond the end of the edge
    pet().chaseUntil = pet().clock + 5;
    pet().setState(PetPose::walk, 20, 20);
    pet().tick(0.1);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_FALSE(pet().chaseX);
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(1.2, 2.5));
}

} // namespace
