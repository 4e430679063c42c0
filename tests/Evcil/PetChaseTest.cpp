/*
 * Steps a pet through simulated frames and checks how it runs after snowballs, plays the laser
 * game and reacts to commands. Tests put the pet in a known pose, call an entry point such as
 * ballThrown or laserStarted, advance frames, then read back the pose, chaseX, timers, bond and
 * captured log lines. A chase goes from a target into walk, waits out a short crouch, runs, and
 * ends when chaseX is cleared. In the laser game the pet idles while watching, then pounces, runs
 * or changes edges depending on where the dot is. Many checks read private timing fields, so the
 * order of setup calls matters.
 */
#include "Evcil/PetController.h"
#include "Komutlar/LaserDot.h"
#include "Komutlar/SmartCommands.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using testsupport::CiktiYakala;
using testsupport::PetRig;

namespace {

using Reaction = PetController::CommandReaction;
using Cue = PetController::Cue;

// Googletest builds a new fixture for each test, so bond, snowballs and catches start from zero
// and expected totals can be written as plain numbers.
struct ChaseTest : ::testing::Test {
    void SetUp() override { testsupport::ensureQtApp(); }
    PetRig rig;
    PetController& pet() { return *rig.pet; }

    // A pet on this floor has y 40, which is where the 40 in expected jump targets and surfaces
    // comes from. The default x of 960 leaves room to run either way.
    void onFloor(PetPose pose, double x = 960) { rig.standOnFloor(pose, x); }
    // Frames until `done` holds or `seconds` of media time passed; the time it took.
    template <typename F> double until(F done, double seconds) {
        const double start = pet().clock;
        // The condition is tested before the first frame, so one that already holds returns 0.
        // Running out of time is not reported: the loop just stops after seconds * 60 frames,
        // which is why callers check the pose or chaseX again afterwards.
        for (int i = 0; i < int(seconds * 60) && !done(); ++i)
            rig.frames(1);
        return pet().clock - start;
    }
    // Starts the laser game with the dot at a point the test moves.
    QPointF* startLaser(QPointF dot) {
        laserDot = dot;
        // The dot is read through the fixture at each call, so a test moves it by assigning
        // laserDot and makes it vanish by resetting it. Both hooks are in place before
        // laserStarted, so the first step already sees a dot.
        pet().laserPoint = [this]() -> std::optional<QPointF> { return laserDot; };
        pet().onLaserCatch = [this] { ++catches; };
        pet().laserStarted();
        // Points into the optional's own storage. It can be written through as long as laserDot
        // holds a value; after a reset it must not be used, and tests assign laserDot itself
        // instead.
        return &*laserDot;
    }
    std::optional<QPointF> laserDot;
    int catches = 0;
};

// ---------------------------------------------------------------------------------------------
// Snowballs

TEST_F(ChaseTest, ThrownBallStartsARunWhoseLengthFollowsTheFlightTime) {
    // The durations fit flight time plus 1.2 s with a lower bound of 1.5 s: 2.0 gives 3.2 and 0.5
    // gives 1.7, while 0.1 would give only 1.3 and gets 1.5.
    struct Case {
        double landingX, eta, chaseFor;
        int facing;
    } cases[] = {
        {1300, 2.0, 3.2, +1},
        {700, 0.1, 1.5, -1}, // a quick ball still gives a short chase
        {960, 0.5, 1.7, -1}, // exactly under the pet: not to the right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landingX);
        onFloor(PetPose::idle);
        // The pet starts out facing away from the expected side with a turn already under way, so
        // a throw that left either untouched would fail the checks below.
        pet().facing = pet().lastFacing = -c.facing;
        pet().turnFrom = 3;
        CiktiYakala out;
        pet().ballThrown(c.landingX, c.eta);
        EXPECT_EQ(pet().state, PetPose::walk);
        EXPECT_EQ(pet().stateDuration, 20);
        EXPECT_EQ(pet().chaseX, c.landingX);
        EXPECT_DOUBLE_EQ(pet().chaseUntil, pet().clock + c.chaseFor);
        // The pet crouches for the first 0.22 s of the chase, and that time counts against
        // chaseUntil.
        EXPECT_DOUBLE_EQ(pet().crouchUntil, pet().clock + 0.22);
        EXPECT_FALSE(pet().turnFrom); // turns at once
        EXPECT_EQ(pet().facing, c.facing);
        EXPECT_EQ(pet().lastFacing, c.facing);
        // The capture is opened anew for each row, so the count of 1 covers this throw alone.
        EXPECT_EQ(out.say(QString::asprintf("[velu] kar topunu kovalıyor → x %.0f (%.1f sn sonra düşecek)",
                                            c.landingX, c.eta)),
                  1);
    }
}

TEST_F(ChaseTest, ThrownBallIsIgnoredByAPetThatCannotRun) {
    struct Case {
        const char* name;
        void (*setup)(PetController&);
    } cases[] = {
        {"put to sleep", [](PetController& p) { p.forcedSleep = true; }},
        {"dragged", [](PetController& p) { p.dragging = true; }},
        {"falling", [](PetController& p) { p.state = PetPose::fall; }},
        {"jumping", [](PetController& p) { p.state = PetPose::jump; }},
        {"laser game", [](PetController& p) { p.laserOn = true; }},
        {"benchmark", [](PetController& p) { p.bench = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own rig because flags such as bench or laserOn would otherwise stay
        // set and block the throw in later rows for the wrong reason.
        PetRig r;
        r.refresh();
        r.pet->pos = {960, 40};
        // Sleep is a pose that a throw does interrupt, as the end of this test shows. Rows that
        // only set a flag therefore prove that the flag blocks the run, not the pose.
        r.pet->setState(PetPose::sleep, 30, 30);
        c.setup(*r.pet);
        // Read after the setup, since the falling and jumping rows change the pose themselves.
        const PetPose before = r.pet->state;
        r.pet->ballThrown(1300, 1);
        EXPECT_FALSE(r.pet->chaseX);
        EXPECT_EQ(r.pet->state, before);
    }
    // Napping on its own, it jumps up and runs.
    onFloor(PetPose::sleep);
    pet().ballThrown(1300, 1);
    EXPECT_EQ(pet().state, PetPose::walk);
    EXPECT_EQ(pet().chaseX, 1300);
}

TEST_F(ChaseTest, ChaseCrouchesThenRunsAndStopsNearTheLandingPoint) {
    onFloor(PetPose::idle);
    pet().ballThrown(1200, 3);
    // 12 frames at 60 per second are 0.2 s, just short of the 0.22 s crouch, so x must not have
    // moved yet.
    rig.frames(12); // 0.2 s: crouching
    EXPECT_EQ(pet().pos.x(), 960);
    EXPECT_EQ(pet().state, PetPose::walk);
    // 42 frames in all are 0.7 s; minus the crouch that leaves about 0.48 s of running, hence the
    // bounds of 0.4 and 0.5 times the run speed.
    rig.frames(30); // half a second later it runs at the run speed
    EXPECT_GT(pet().pos.x(), 960 + pet().runSpeed * 0.4);
    EXPECT_LT(pet().pos.x(), 960 + pet().runSpeed * 0.5 + 1);
    until([&] { return !pet().chaseX; }, 3);
    EXPECT_FALSE(pet().chaseX);
    // The run counts as arrived within 12 pt of the target instead of exactly on it; the extra
    // 0.01 absorbs rounding.
    EXPECT_NEAR(pet().pos.x(), 1200, 12.01);
    EXPECT_EQ(pet().state, PetPose::idle);
    // The last random range asked for is that of the idle pause, which shows that the pet went
    // back to an ordinary idle of 1.2 to 2.5 s.
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(1.2, 2.5));
}

TEST_F(ChaseTest, CaughtBallCheersAndCounts) {
    onFloor(PetPose::idle);
    pet().bond = 5;
    pet().snowballs = 2;
    pet().ballThrown(1200, 1);
    CiktiYakala out;
    // A catch ends the chase early, adds one ball and two bond points (5 to 7), and starts a cheer
    // of 1.6 to 2.0 s.
    pet().ballCaught();
    EXPECT_FALSE(pet().chaseX);
    EXPECT_EQ(pet().snowballs, 3);
    EXPECT_EQ(pet().bond, 7);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(1.6, 2.0));
    EXPECT_EQ(out.say("[velu] kar topunu yakaladı · 3. top · bağ puanı 7"), 1);

    // In the air the pet is not pulled out of its jump; it still gets the ball.
    pet().setState(PetPose::jump, 99, 99);
    pet().ballCaught();
    EXPECT_EQ(pet().state, PetPose::jump);
    EXPECT_EQ(pet().snowballs, 4);
}

TEST_F(ChaseTest, MissedBallRedirectsOnlyARunningChase) {
    onFloor(PetPose::idle);
    {
        CiktiYakala out;
        // With no chase running, a landing ball must neither start one nor write the log line.
        pet().ballLanded(1500);
        EXPECT_FALSE(pet().chaseX);
        EXPECT_EQ(out.say("[velu] topu kaçırdı, düştüğü yere bakıyor"), 0);
    }
    pet().ballThrown(1200, 1);
    rig.frames(30);
    CiktiYakala out;
    pet().ballLanded(1100);
    EXPECT_EQ(pet().chaseX, 1100);
    // The landing replaces the old deadline. The throw allowed 1 + 1.2 = 2.2 s, of which 1.7 s are
    // left after 30 frames; the pet now gets a full 2.5 s to reach the new spot.
    EXPECT_DOUBLE_EQ(pet().chaseUntil, pet().clock + 2.5);
    EXPECT_EQ(out.say("[velu] topu kaçırdı, düştüğü yere bakıyor"), 1);
    until([&] { return !pet().chaseX; }, 3);
    EXPECT_NEAR(pet().pos.x(), 1100, 12.01);
}

// Whatever takes the pet out of its run ends the chase, and the pet goes back to its own life: it
// does not wait, idle or cheering, for a target it no longer runs to.
TEST_F(ChaseTest, InterruptedChaseEndsAndThePetLivesOn) {
    struct Case {
        const char* name;
        bool onWindow; // the chase runs on a window's top edge rather than the floor
        std::function<void(PetRig&)> interrupt;
    } cases[] = {
        {"pointer rests on the running pet", false,
         [](PetRig& r) {
             r.mouse = r.pet->pos + QPointF(0, 33);
             r.frames(1);
             EXPECT_EQ(r.pet->state, PetPose::idle);
         }},
        {"petted", false, [](PetRig& r) { r.pet->petted(); }},
        {"dragged and thrown", false,
         [](PetRig& r) {
             r.mouse = r.pet->pos + QPointF(0, 30);
             r.pet->mouseDown(1.0);
             // A move of 40 by 60 pt within 0.05 s, released 0.05 s later, so the pet is let go
             // while in motion.
             r.mouse += QPointF(40, 60);
             r.pet->mouseDragged(1.05);
             r.pet->mouseUp(1.1);
         }},
        {"put to sleep, then woken", false,
         [](PetRig& r) {
             r.pet->forceSleep();
             r.frames(30);
             r.pet->wake();
         }},
        {"called to the pointer", false,
         [](PetRig& r) {
             r.mouse = QPointF(700, 400);
             r.pet->comeToCursor();
         }},
        {"dropped by the test hook", false, [](PetRig& r) { r.pet->drop(QPointF(700, 500), false); }},
        {"edge under it lost", true,
         [](PetRig& r) {
             r.removeWindow(7);
             // The loss of the window is noticed while frames run, so a few have to pass before
             // the pet is falling.
             r.frames(10);
             EXPECT_TRUE(r.pet->isAirborne());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PetRig r;
        if (c.onWindow) {
            r.addWindow(7, QRectF(300, 300, 1400, 400)); // top edge at y 700
            // The y axis points up: the window's top edge is 300 + 400 = 700, and a drop from 800
            // lands on it. The support check makes sure the pet did not fall through to the floor.
            ASSERT_TRUE(r.dropAndLand(QPointF(960, 800)));
            ASSERT_EQ(r.pet->supportID, 7u);
        } else {
            r.refresh();
            r.pet->pos = QPointF(960, 40);
            r.pet->setState(PetPose::idle, 5, 5);
        }
        r.pet->ballThrown(1500, 2);
        r.frames(30); // past the crouch: running
        ASSERT_EQ(r.pet->state, PetPose::walk);
        ASSERT_TRUE(r.pet->chaseX);

        c.interrupt(r);
        // Some rows leave the pointer on or near the pet, where it could keep stopping it. Moving
        // it far off leaves the pet undisturbed for the long run below.
        r.mouse = QPointF(-5000, -5000);
        // The interruption has already cleared chaseX, so this landing must be ignored like one
        // without a throw. Redirecting here would bring the ended chase back to life.
        r.pet->ballLanded(1100); // the missed ball comes down afterwards
        EXPECT_FALSE(r.pet->chaseX);

        // Back on the ground, the pet keeps changing its pose on its own.
        std::vector<PetPose> poses;
        // 40 s of frames. Only changes of pose on the ground are recorded, so a pet stuck in one
        // pose yields a single entry however long it waits; at least four entries and a walk prove
        // that it moves on.
        for (int i = 0; i < 40 * 60; ++i) {
            r.frames(1);
            if (!r.pet->isAirborne() && (poses.empty() || poses.back() != r.pet->state))
                poses.push_back(r.pet->state);
        }
        EXPECT_FALSE(r.pet->chaseX);
        EXPECT_GE(poses.size(), 4u);
        EXPECT_NE(std::find(poses.begin(), poses.end(), PetPose::walk), poses.end());
    }
}

TEST_F(ChaseTest, SnowTellsThePetAboutItsBalls) {
    testsupport::SnowRig snow;
    snow.s().setLevel(SnowController::Level::light);
    snow.scan();
    PetController& p = *snow.world.pet;
    p.state = PetPose::idle;
    p.pos = QPointF(1500, 40);
    int heard = 0;
    snow.s().onBallCaught = [&] { ++heard; };
    // Replaces whatever balls were in flight with a single one right above the pet, at y 80 over
    // its y of 40, so one 0.01 s step is enough for a catch.
    snow.s().balls = {SnowController::Ball{1500, 80, 0, -10, 10, false, 0, -1, 0}};
    snow.s().simulateBalls(0.01f);
    // One ball and two bond points are what ballCaught adds, so the snow must have called it
    // exactly once.
    EXPECT_EQ(p.snowballs, 1);
    EXPECT_EQ(p.bond, 2);
    EXPECT_EQ(heard, 1); // listeners still hear it
}

// ---------------------------------------------------------------------------------------------
// Laser

TEST_F(ChaseTest, LaserStartWakesAndStillsThePet) {
    // Everything that could compete with the game is set beforehand: a walk, a forced sleep, a
    // queued cue and a chase. Starting the laser has to clear them all.
    onFloor(PetPose::walk);
    pet().forcedSleep = true;
    pet().cues = {Cue::hop()};
    pet().chaseX = 1200;
    pet().laserStarted();
    EXPECT_TRUE(pet().laserOn);
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_TRUE(pet().cues.empty());
    EXPECT_FALSE(pet().chaseX);
    // laserReact is measured against the time spent in the current pose, so the pet watches for
    // 0.5 s before its first move.
    EXPECT_EQ(pet().laserReact, 0.5);
    EXPECT_EQ(pet().state, PetPose::idle);
    // Such a long idle keeps the pose from running out by itself; the laser step decides when the
    // pet leaves it.
    EXPECT_EQ(pet().stateDuration, 99);

    // Cleared so that the flag checked below can only come from the second start.
    pet().laserOn = false;
    pet().setState(PetPose::fall, 99, 99);
    pet().laserStarted();
    EXPECT_TRUE(pet().laserOn);
    EXPECT_EQ(pet().state, PetPose::fall); // stays in the air

    PetRig bench;
    bench.pet->bench = true;
    bench.pet->laserStarted();
    EXPECT_FALSE(bench.pet->laserOn);
}

TEST_F(ChaseTest, PounceOnANearDotCatchesIt) {
    onFloor(PetPose::idle);
    pet().bond = 3;
    CiktiYakala out;
    startLaser({1020, 60}); // 60 pt ahead, 20 pt higher
    const double watched = until([&] { return pet().state == PetPose::jump; }, 2);
    EXPECT_NEAR(watched, 0.5, 0.02);            // the first reaction comes half a second later
    // The dot is 60 pt ahead but the hop is cut to 48, so 960 becomes 1008. The height stays that
    // of the floor even though the dot is 20 pt higher.
    EXPECT_EQ(pet().jumpTo, QPointF(1008, 40)); // 48 pt at most
    EXPECT_EQ(pet().jumpDur, 0.7);
    EXPECT_TRUE(pet().hopping);
    EXPECT_TRUE(pet().laserPouncing);
    EXPECT_EQ(out.say("[velu] lazere atıldı"), 1);
    for (const QString& line : out.satirlar())
        EXPECT_FALSE(line.startsWith(QStringLiteral("[velu] zıpladı"))) << "a quiet jump";

    const double flight = until([&] { return !pet().isAirborne(); }, 2);
    EXPECT_NEAR(flight, 0.7, 0.02);
    EXPECT_EQ(pet().pos.x(), 1008);
    EXPECT_FALSE(pet().laserPouncing);
    // The pet lands 12 pt short of the dot and 20 pt below it, which is still close enough for a
    // catch.
    EXPECT_EQ(catches, 1);
    EXPECT_EQ(pet().bond, 4);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(out.say("[velu] lazeri yakaladı · bağ puanı 4"), 1);

    // After the happy pose it watches again.
    until([&] { return pet().state != PetPose::happy; }, 3);
    EXPECT_EQ(pet().state, PetPose::idle);
    // A catch does not end the game: the pet returns to the long watching idle that laserStarted
    // gave it.
    EXPECT_EQ(pet().stateDuration, 99);
}

TEST_F(ChaseTest, PounceMissesADotThatMovedAway) {
    onFloor(PetPose::idle);
    QPointF* dot = startLaser({1000, 40});
    // The hop's target is fixed at take-off. Moving the dot to 1200 afterwards leaves the pet
    // landing near 1000, about 200 pt away from it.
    until([&] { return pet().state == PetPose::jump; }, 2);
    ASSERT_EQ(pet().state, PetPose::jump);
    *dot = QPointF(1200, 40);
    CiktiYakala out;
    until([&] { return !pet().isAirborne(); }, 2);
    EXPECT_EQ(catches, 0);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(out.say("[velu] lazeri kaçırdı"), 1);
    EXPECT_GE(pet().laserReact, 0.35); // it looks again a little later
    EXPECT_LE(pet().laserReact, 0.7);

    // Too high above the pet is out of reach too; a landing without a pounce is no catch attempt.
    pet().laserPouncing = true;
    *dot = QPointF(pet().pos.x(), pet().pos.y() + 150);
    // Landing is called directly to test the height alone: the dot is straight above the pet, but
    // 150 pt up.
    pet().land(Surface{std::nullopt, 40, 0, 1920});
    EXPECT_EQ(catches, 0);
    *dot = QPointF(pet().pos.x(), pet().pos.y());
    // The landing before has used up laserPouncing, so a dot right at the pet's feet is neither a
    // catch nor a miss. The two miss lines come from the flight and from the first direct landing.
    pet().land(Surface{std::nullopt, 40, 0, 1920});
    EXPECT_EQ(catches, 0);
    EXPECT_EQ(out.say("[velu] lazeri kaçırdı"), 2);
}

TEST_F(ChaseTest, FarDotOnTheSameEdgeIsChasedUntilThePetGivesUp) {
    onFloor(PetPose::idle);
    // 200 pt ahead is too far to pounce, so the pet runs instead.
    QPointF* dot = startLaser({1160, 40});
    CiktiYakala out;
    until([&] { return pet().state == PetPose::walk; }, 2);
    ASSERT_EQ(pet().state, PetPose::walk);
    EXPECT_EQ(pet().chaseX, 1160);
    EXPECT_EQ(out.say("[velu] lazeri kovalıyor → x 1160"), 1);
    const double started = pet().clock;
    EXPECT_DOUBLE_EQ(pet().chaseUntil, started + 2.6);
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(0.3, 0.65));

    // The dot keeps running away: the target follows it while it is more than 14 pt ahead.
    double crouchX = pet().pos.x();
    rig.frames(12);
    EXPECT_EQ(pet().pos.x(), crouchX); // crouching
    // Keeping the dot 200 pt ahead means the pet can't arrive, so only the 2.6 s deadline can end
    // the run. The cap of 300 frames is 5 s, well beyond it.
    for (int i = 0; i < 300 && pet().state == PetPose::walk; ++i) {
        *dot = QPointF(pet().pos.x() + 200, 40);
        rig.frames(1);
    }
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_NEAR(pet().clock - started, 2.6, 0.02);
    // Without following the dot, the run would have ended near the first target, only 200 pt from
    // the start. More than 300 pt proves that the target moved along.
    EXPECT_GT(pet().pos.x(), 960 + 300);
}

TEST_F(ChaseTest, RunTargetStaysWithinTheEdge) {
    onFloor(PetPose::idle, 1700);
    startLaser({1950, 40}); // beyond the screen's right end
    until([&] { return pet().state == PetPose::walk; }, 2);
    ASSERT_EQ(pet().state, PetPose::walk);
    const auto range = pet().currentRange();
    ASSERT_TRUE(range);
    // The target is held 22 pt inside the end of the edge, so chasing a dot off the screen can't
    // carry the pet over it.
    EXPECT_EQ(pet().chaseX, range->second - 22);
}

TEST_F(ChaseTest, DotBeyondTheEdgeMakesThePetChangeEdgesAtMostEvery2_5s) {
    // A window top from x 1500 to 1900 at y 200, next to the end of the floor.
    rig.addWindow(7, QRectF(1500, 100, 400, 100));
    onFloor(PetPose::idle);
    const auto floor = pet().currentRange();
    ASSERT_TRUE(floor);
    // At 30 pt from the end, the furthest allowed target (22 pt from the end) is only 8 pt away.
    // That rules out a run and leaves changing edges as the way to follow the dot.
    pet().pos.setX(floor->second - 30);
    startLaser({floor->second + 300, 60});
    std::vector<double> jumps;
    for (int i = 0; i < 60 * 8; ++i) {
        const bool wasJumping = pet().state == PetPose::jump;
        rig.frames(1);
        // Counts the frame in which a jump begins, so a flight lasting many frames gives one
        // entry.
        if (pet().state == PetPose::jump && !wasJumping) jumps.push_back(pet().clock);
        EXPECT_NE(pet().state, PetPose::walk) << "no run: the target within the edge is too close";
    }
    ASSERT_GE(jumps.size(), 2u);
    for (size_t i = 1; i < jumps.size(); ++i)
        EXPECT_GE(jumps[i] - jumps[i - 1], 2.5 - 1e-9);
}

TEST_F(ChaseTest, OnAShortEdgeThePetPouncesOnTheSpot) {
    // A screen only 44 pt wide: its floor is too short to run on.
    rig.screens = {{QRectF(0, 0, 44, 1080), QRectF(0, 40, 44, 1015), QStringLiteral("narrow")}};
    // The middle of the narrow floor, with 22 pt to either side.
    onFloor(PetPose::idle, 22);
    const double x = pet().pos.x();
    // The dot is 60 pt away, as in the near pounce, but there is no room to travel: the pet jumps
    // straight up and comes down where it stood.
    startLaser({x + 60, 60});
    until([&] { return pet().state == PetPose::jump; }, 2);
    ASSERT_EQ(pet().state, PetPose::jump);
    EXPECT_EQ(pet().jumpTo.x(), x);
    until([&] { return !pet().isAirborne(); }, 2);
    EXPECT_EQ(pet().pos, QPointF(x, 40));

    // Farther along it never runs.
    *laserDot = QPointF(x + 100, 40);
    for (int i = 0; i < 120; ++i) {
        rig.frames(1);
        EXPECT_NE(pet().state, PetPose::walk);
    }
}

TEST_F(ChaseTest, LaserStepByPose) {
    // Sitting or sleeping when the dot shows up: the pet gets up.
    for (PetPose pose : {PetPose::sit, PetPose::sleep}) {
        onFloor(PetPose::idle);
        startLaser({1000, 40});
        // Must come after startLaser, because laserStarted itself puts the pet into idle and would
        // hide what the laser step does.
        pet().setState(pose, 30, 30);
        rig.frames(1);
        EXPECT_EQ(pet().state, PetPose::idle);
        EXPECT_EQ(pet().stateDuration, 99);
    }
    // A walking pet stops when the dot vanishes; an idle one stays as it is.
    onFloor(PetPose::idle);
    startLaser({1400, 40});
    until([&] { return pet().state == PetPose::walk; }, 2);
    ASSERT_EQ(pet().state, PetPose::walk);
    // From now on laserPoint returns no point. One frame is enough to end the run and drop its
    // target.
    laserDot.reset();
    rig.frames(1);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_FALSE(pet().chaseX);
    const double x = pet().pos.x();
    rig.frames(60);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().pos.x(), x);
    // A walk without a chase becomes idle.
    laserDot = QPointF(1400, 40);
    pet().setState(PetPose::walk, 5, 5);
    rig.frames(1);
    EXPECT_EQ(pet().state, PetPose::idle);
}

TEST_F(ChaseTest, DotBehindThePetTurnsItFirst) {
    onFloor(PetPose::idle);
    pet().facing = 1;
    startLaser({900, 40}); // 60 pt behind
    rig.frames(1);
    EXPECT_EQ(pet().facing, -1);
    // Turning takes the place of the first reaction and moves it to 0.3 s from now, so the pet is
    // seen to turn before it jumps.
    EXPECT_NEAR(pet().laserReact, pet().stateTime + 0.3, 1e-9);
    const double turned = pet().clock;
    until([&] { return pet().state == PetPose::jump; }, 2);
    EXPECT_NEAR(pet().clock - turned, 0.3, 0.02);
    // The same 48 pt limit holds backwards: 960 - 48 = 912.
    EXPECT_EQ(pet().jumpTo.x(), 912);
    EXPECT_EQ(pet().facing, -1);

    // Within 24 pt behind it pounces without turning first.
    onFloor(PetPose::idle);
    pet().facing = 1;
    // Makes a reaction due at once. The dot is only 10 pt behind, so the jump and the change of
    // facing come in the same frame, without the 0.3 s wait.
    pet().laserReact = 0;
    *laserDot = QPointF(950, 40);
    rig.frames(1);
    EXPECT_EQ(pet().state, PetPose::jump);
    EXPECT_EQ(pet().facing, -1);
}

TEST_F(ChaseTest, LaserStepIsSkippedWhileTheRingIsOpen) {
    onFloor(PetPose::idle);
    startLaser({1000, 40});
    pet().menuOpen = true;
    // One second is twice the first reaction time, so the pet would have pounced long ago if the
    // open menu did not hold it back. Once the menu closes, the overdue pounce comes within two
    // frames.
    rig.frames(60);
    EXPECT_EQ(pet().state, PetPose::idle);
    pet().menuOpen = false;
    rig.frames(2);
    EXPECT_EQ(pet().state, PetPose::jump);
}

// ---------------------------------------------------------------------------------------------
// Command reactions

TEST_F(ChaseTest, EachCommandReactionHasItsPerformance) {
    // The cues are what must be left in the queue after the command. An empty list means that the
    // reaction is the happy pose alone.
    struct Case {
        Reaction reaction;
        std::vector<Cue> cues;
    } cases[] = {
        {Reaction::breakTime, {}},
        {Reaction::screenshot, {Cue::sit(7)}},
        {Reaction::stayAwake, {Cue::sit(6)}},
        {Reaction::tidy, {Cue::swat()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reaction));
        onFloor(PetPose::walk);
        pet().chaseX = 1200;
        pet().forcedSleep = true;
        // Old cues are queued so that a reaction that appended instead of replacing would fail the
        // comparison.
        pet().cues = {Cue::hop(), Cue::hop()};
        pet().bond = 10;
        CiktiYakala out;
        pet().commandRan(QStringLiteral("Komut"), c.reaction);
        EXPECT_EQ(pet().bond, 11);
        EXPECT_FALSE(pet().forcedSleep);
        EXPECT_FALSE(pet().chaseX);
        EXPECT_EQ(pet().cues, c.cues);
        EXPECT_EQ(pet().state, PetPose::happy);
        EXPECT_EQ(rig.random.asked.back(), std::make_pair(1.6, 2.0));
        EXPECT_EQ(out.say("[velu] komut tepkisi: Komut · bağ puanı 11"), 1);
    }
}

TEST_F(ChaseTest, LaserReactionAndAnAirbornePetOnlyRaiseTheBond) {
    onFloor(PetPose::sleep);
    pet().forcedSleep = true;
    pet().cues = {Cue::hop()};
    pet().chaseX = 1200;
    // The laser reaction wakes the pet and drops the chase but leaves pose and queue alone, since
    // laserStarted handles those when the game begins.
    pet().commandRan(QStringLiteral("Lazer oyunu"), Reaction::laser);
    EXPECT_EQ(pet().bond, 1);
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_EQ(pet().state, PetPose::sleep);
    EXPECT_EQ(pet().cues, std::vector<Cue>{Cue::hop()});
    EXPECT_FALSE(pet().chaseX);

    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one braced list.
    for (auto setup : {+[](PetController& p) { p.setState(PetPose::fall, 99, 99); },
                       +[](PetController& p) { p.dragging = true; }}) {
        onFloor(PetPose::idle);
        // The same pet is used for both rounds, so a drag must not carry over.
        pet().dragging = false;
        setup(pet());
        const PetPose before = pet().state;
        pet().chaseX = 1200;
        pet().forcedSleep = true;
        const int bond = pet().bond;
        CiktiYakala out;
        pet().commandRan(QStringLiteral("Uyanık kal"), Reaction::stayAwake);
        EXPECT_EQ(pet().bond, bond + 1);
        EXPECT_FALSE(pet().forcedSleep);
        EXPECT_EQ(pet().state, before);
        EXPECT_EQ(pet().cues, std::vector<Cue>{Cue::hop()});
        // Unlike the laser reaction above, a command reaching a falling or dragged pet leaves the
        // chase target as it was. The hop still queued from the first part shows that the cues are
        // untouched too.
        EXPECT_EQ(pet().chaseX, 1200);
        EXPECT_EQ(out.say(QStringLiteral("[velu] komut tepkisi: Uyanık kal · bağ puanı %1").arg(bond + 1)),
                  1);
    }
}

TEST_F(ChaseTest, QueuedCueRunsAfterTheHappyPose) {
    onFloor(PetPose::idle);
    pet().commandRan(QStringLiteral("Ekran görüntüsü al"), Reaction::screenshot);
    // The happy pose lasts 1.6 to 2.0 s, so 8 s leave ample time for the sit cue to get its turn.
    // It leaves the queue when it starts, not when it ends.
    until([&] { return pet().state == PetPose::sit; }, 8);
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_TRUE(pet().cues.empty());
}

TEST_F(ChaseTest, SmartCommandsTellThePet) {
    onFloor(PetPose::idle);
    SmartCommands c(&pet());
    // The game runs on the rig's simulated clock and a fixed pointer position, so the result does
    // not depend on real time or a real mouse.
    c.laser()->clock = &rig.media;
    c.laser()->mouseLocation = [] { return QPointF(300, 300); };
    c.run("lazer", "menü");
    EXPECT_EQ(pet().bond, 1);
    EXPECT_TRUE(pet().laserOn);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().stateDuration, 99);
    // Running the same command again switches the game off, and the pet is told about that as
    // well.
    c.run("lazer", "menü");
    EXPECT_FALSE(pet().laserOn);
}

} // namespace
