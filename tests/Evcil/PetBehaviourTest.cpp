/*
 * Drives a PetController through its pose choices, queued cues and user actions, and checks the
 * pose, the duration and the log lines that come out. Chance is scripted: a test queues fractions
 * in the rig's random source, calls the controller, then compares the range of the last draw with
 * the expected one. Time is scripted too, by setting stateTime past the end of a pose and ticking
 * once, or by running frames until the pet lands. The deferred arrival at the end is the
 * exception, as it waits on the real Qt event loop.
 */
#include "Evcil/PetController.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using testsupport::PetRig;

namespace {

using Range = std::pair<double, double>;

// GoogleTest builds a new fixture for each test, so the rig, its pet and its queued draws never
// carry over from one test to the next. Cases looped inside one test do share them and must reset
// what they depend on.
struct BehaviourTest : ::testing::Test {
    void SetUp() override { testsupport::ensureQtApp(); }
    PetRig rig;
    PetController& pet() { return *rig.pet; }

    // Puts the pet on the floor, at y 40, in the given pose.
    void onFloor(PetPose pose, double x = 960) { rig.standOnFloor(pose, x); }
    // Needs at least one earlier draw. A setState with equal bounds draws nothing, so after such a
    // call this would still return the range of an older draw.
    Range lastRange() const { return rig.random.asked.back(); }
};

TEST_F(BehaviourTest, SetStateDrawsTheDurationFromItsRange) {
    pet().sitVariant = QStringLiteral("swat");
    pet().stateTime = 3;
    // Equal bounds give an exact duration without consuming a random number, which keeps scripted
    // queues aligned. The call also restarts stateTime and drops the variant left from an earlier
    // sit.
    pet().setState(PetPose::happy, 1.3, 1.3);
    EXPECT_EQ(pet().stateDuration, 1.3);
    EXPECT_TRUE(rig.random.asked.empty()); // nothing to draw
    EXPECT_EQ(pet().stateTime, 0);
    EXPECT_FALSE(pet().sitVariant);
    // A queued value is a fraction of the asked range: 30 + 0.25 × (60 - 30) = 37.5.
    rig.random.push({0.25});
    pet().setState(PetPose::sleep, 30, 60);
    EXPECT_EQ(pet().stateDuration, 37.5);
    EXPECT_EQ(lastRange(), Range(30, 60));
}

TEST_F(BehaviourTest, SnowySitsSwatHalfTheTimeWhenTheSetHasTheMove) {
    pet().snowing = true;
    rig.random.push({0.5}); // no swat move in the set: no coin is tossed
    pet().setState(PetPose::sit, 4, 10);
    EXPECT_FALSE(pet().sitVariant);
    EXPECT_TRUE(rig.random.queue.empty());
    pet().extraMoves = {QStringLiteral("swat")};
    // The duration alone would be 4 + 0.5 × 6 = 7 s. A coin below 0.5 picks the swat, and its 5.1
    // s replaces that draw; a coin of exactly 0.5 keeps the plain sit and its 7 s.
    rig.random.push({0.5, 0.49}); // duration, then the coin
    pet().setState(PetPose::sit, 4, 10);
    EXPECT_EQ(pet().sitVariant, QStringLiteral("swat"));
    EXPECT_EQ(pet().stateDuration, 5.1);
    rig.random.push({0.5, 0.5});
    pet().setState(PetPose::sit, 4, 10);
    EXPECT_FALSE(pet().sitVariant);
    EXPECT_EQ(pet().stateDuration, 7);
    pet().snowing = false;
    // A coin of 0.0 would mean a swat if it were tossed, so the plain sit shows that the snow is
    // required as well as the move.
    rig.random.push({0.5, 0.0});
    pet().setState(PetPose::sit, 4, 10);
    EXPECT_FALSE(pet().sitVariant);
}

// The table of next poses, with the draw b (and the coin for turning) given.
TEST_F(BehaviourTest, NextPoseTable) {
    struct Case {
        PetPose from;
        double b;
        // The lively factor shifts the thresholds: from idle, 0.77 × 0.84 = 0.647 falls below 0.65
        // and walks, while 0.78 × 0.84 = 0.655 sits. From sitting, 0.99 × 0.74 = 0.733 stays under
        // 0.75, so a lively pet does not doze off from a sit. With forcedSleep set, 0.77 is used
        // unscaled and sits.
        bool lively, forcedSleep;
        PetPose to;
        Range range;
    } cases[] = {
        {PetPose::walk, 0.44, false, false, PetPose::idle, {1.5, 4}},
        {PetPose::walk, 0.45, false, false, PetPose::sit, {4, 10}},
        {PetPose::walk, 0.69, false, false, PetPose::sit, {4, 10}},
        {PetPose::walk, 0.70, false, false, PetPose::walk, {3, 7}},
        {PetPose::idle, 0.10, false, false, PetPose::walk, {3, 8}}, // nowhere to jump
        {PetPose::idle, 0.64, false, false, PetPose::walk, {3, 8}},
        {PetPose::idle, 0.65, false, false, PetPose::sit, {4, 10}},
        {PetPose::idle, 0.84, false, false, PetPose::sit, {4, 10}},
        {PetPose::idle, 0.85, false, false, PetPose::sleep, {25, 50}},
        {PetPose::sit, 0.74, false, false, PetPose::idle, {1, 3}},
        {PetPose::sit, 0.75, false, false, PetPose::sleep, {25, 50}},
        {PetPose::sleep, 0.99, false, false, PetPose::idle, {2, 4}},
        {PetPose::sleep, 0.01, false, true, PetPose::sleep, {30, 60}},
        {PetPose::happy, 0.99, false, false, PetPose::idle, {1.5, 3}},
        // Lively: b shrinks (x 0.84, or x 0.74 when sitting), favouring the first rows.
        {PetPose::idle, 0.77, true, false, PetPose::walk, {3, 8}},
        {PetPose::idle, 0.78, true, false, PetPose::sit, {4, 10}},
        {PetPose::sit, 0.99, true, false, PetPose::idle, {1, 3}},
        {PetPose::walk, 0.83, true, false, PetPose::sit, {4, 10}},
        {PetPose::walk, 0.84, true, false, PetPose::walk, {3, 7}},
        // ... but not for a pet put to sleep.
        {PetPose::idle, 0.77, true, true, PetPose::sit, {4, 10}},
    };
    for (const Case& c : cases) {
        onFloor(c.from);
        pet().lively = c.lively;
        pet().forcedSleep = c.forcedSleep;
        // Assigning instead of pushing discards values the previous case left unused. The 0.9
        // serves as the turning coin for walks and means no turn.
        rig.random.queue = {c.b, 0.9};
        pet().chooseNext();
        EXPECT_EQ(pet().state, c.to) << rawValue(c.from).toStdString() << " b=" << c.b;
        // The duration is drawn after the pose and the turning coin, so the last range asked for
        // belongs to the new pose.
        EXPECT_EQ(lastRange(), c.range) << rawValue(c.from).toStdString() << " b=" << c.b;
    }
}

TEST_F(BehaviourTest, WalkChoicesTurnAroundHalfTheTime) {
    for (auto [coin, facing] : {std::pair{0.49, -1}, std::pair{0.5, 1}}) {
        onFloor(PetPose::idle);
        // Reset on each pass, because the 0.49 coin has just turned the pet to -1.
        pet().facing = 1;
        rig.random.queue = {0.3, coin};
        pet().chooseNext();
        EXPECT_EQ(pet().state, PetPose::walk);
        EXPECT_EQ(pet().facing, facing) << coin;
    }
}

TEST_F(BehaviourTest, AnIdlePetJumpsWhenItHasSomewhereToGo) {
    rig.addWindow(7, QRectF(900, 100, 400, 100)); // top at 200, 900...1300
    onFloor(PetPose::idle, 960);
    pet().facing = 1;
    // The first value is the pose draw. With no window to reach, an idle pet walks on a draw this
    // low; here the window makes it a jump. Fixing the later draws too keeps the landing point
    // repeatable.
    rig.random.queue = {0.14, 0.0, 0.0};
    pet().chooseNext();
    EXPECT_EQ(pet().state, PetPose::jump);
    EXPECT_EQ(pet().jumpOwner, std::optional<quint32>(7));
    EXPECT_EQ(pet().jumpTo, QPointF(1010, 200));
}

TEST_F(BehaviourTest, FallingPosesChooseNothing) {
    // These poses end by landing or by being let go, so chooseNext must leave them alone even
    // though it is called directly.
    for (PetPose p : {PetPose::fall, PetPose::jump, PetPose::held}) {
        pet().setState(p, 99, 99);
        pet().chooseNext();
        EXPECT_EQ(pet().state, p);
    }
}

TEST_F(BehaviourTest, Cues) {
    testsupport::CiktiYakala out;
    onFloor(PetPose::idle, 500);

    // A cue is removed from the queue when it runs, and a sit cue's number is its exact duration
    // in seconds.
    pet().cues = {PetController::Cue::sit(7)};
    pet().runNextCue();
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_EQ(pet().stateDuration, 7);
    EXPECT_TRUE(pet().cues.empty());
    EXPECT_EQ(out.say(QStringLiteral("[velu] oturdu, 7 sn bekliyor")), 1);

    // A swat without the move is a plain sit of 4 to 6 s; with it, it lasts the move.
    pet().cues = {PetController::Cue::swat()};
    pet().runNextCue();
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_EQ(lastRange(), Range(4, 6));
    EXPECT_FALSE(pet().sitVariant);
    pet().extraMoves = {QStringLiteral("swat")};
    pet().swatSeconds = 3.25;
    pet().cues = {PetController::Cue::swat()};
    pet().runNextCue();
    EXPECT_EQ(pet().sitVariant, QStringLiteral("swat"));
    EXPECT_EQ(pet().stateDuration, 3.25);
    // The count covers the whole test: the swat cue that fell back to a plain sit logged this same
    // line, so the second one makes two.
    EXPECT_EQ(out.say(QStringLiteral("[velu] oturdu, velu atıyor")), 2);

    // A hop keeps the facing and lands on the same edge.
    onFloor(PetPose::idle, 500);
    pet().facing = -1;
    pet().cues = {PetController::Cue::hop()};
    pet().runNextCue();
    EXPECT_EQ(pet().state, PetPose::jump);
    EXPECT_TRUE(pet().hopping);
    EXPECT_EQ(pet().jumpDur, 0.74);
    EXPECT_EQ(pet().facing, -1);
    EXPECT_EQ(out.say(QStringLiteral("[velu] yerinde hopladı")), 1);
    // The hop has to be played out frame by frame before the landing spot can be compared with the
    // start.
    EXPECT_TRUE(rig.untilLanded());
    EXPECT_EQ(pet().pos, QPointF(500, 40));
}

TEST_F(BehaviourTest, AttentionHopsTwiceThenSwats) {
    testsupport::CiktiYakala out;
    onFloor(PetPose::sleep, 500);
    pet().forcedSleep = true;
    // A forced sleep and a running chase would both compete with the cues, so attention clears
    // them before it queues the three.
    pet().chaseX = 800;
    pet().attention();
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_FALSE(pet().chaseX);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(lastRange(), Range(2, 3));
    EXPECT_EQ(pet().cues.size(), 3u);
    EXPECT_EQ(out.say(QStringLiteral("[velu] dikkat çekiyor: iki hoplama, sonra velu atma")), 1);

    // Played out by the frame loop: each cue 0.3 s into an idle spell.
    int hops = 0;
    bool wasJumping = false;
    // The 600 frames, 10 s at 60 a second, only bound the loop if the swat never comes. It
    // normally ends at the sit that the third cue starts.
    for (int i = 0; i < 600 && pet().state != PetPose::sit; ++i) {
        rig.frames(1);
        // A hop lasts many frames, so only the change into the jump pose is counted.
        if (pet().state == PetPose::jump && !wasJumping) ++hops;
        wasJumping = pet().state == PetPose::jump;
    }
    EXPECT_EQ(hops, 2);
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_TRUE(pet().cues.empty());
    EXPECT_EQ(out.say(QStringLiteral("[velu] yerinde hopladı")), 2);
    EXPECT_EQ(out.say(QStringLiteral("[velu] oturdu, velu atıyor")), 1);
}

TEST_F(BehaviourTest, AttentionOnADraggedPetOnlyWakesIt) {
    onFloor(PetPose::sleep);
    pet().forcedSleep = true;
    // While the pet is dragged, attention clears the forced sleep but neither queues cues nor
    // changes the pose.
    pet().dragging = true;
    pet().attention();
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_TRUE(pet().cues.empty());
    EXPECT_EQ(pet().state, PetPose::sleep);
}

TEST_F(BehaviourTest, SleepAndWake) {
    onFloor(PetPose::idle);
    pet().forceSleep();
    EXPECT_TRUE(pet().forcedSleep);
    EXPECT_EQ(pet().state, PetPose::sleep);
    EXPECT_EQ(lastRange(), Range(30, 60));
    // It sleeps on when its spell runs out.
    pet().stateTime = 100;
    pet().tick(1.0 / 60);
    EXPECT_EQ(pet().state, PetPose::sleep);
    pet().wake();
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(lastRange(), Range(1.4, 1.8));

    // An airborne pet keeps falling and lands asleep.
    pet().drop({900, 500}, false);
    // In the air this only sets the flag, leaving the fall intact; the landing then picks sleep
    // because of it.
    pet().forceSleep();
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_TRUE(rig.untilLanded());
    EXPECT_EQ(pet().state, PetPose::sleep);
}

TEST_F(BehaviourTest, SmallActions) {
    // Come to the pointer: dropped from 60 pt above it.
    onFloor(PetPose::idle);
    // Y grows upwards here, so 60 above the pointer is 500 + 60 = 560.
    rig.mouse = {300, 500};
    pet().forcedSleep = true;
    pet().comeToCursor();
    EXPECT_EQ(pet().pos, QPointF(300, 560));
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_FALSE(pet().forcedSleep);

    // Celebrate only on the ground.
    pet().celebrate();
    EXPECT_EQ(pet().state, PetPose::fall);
    onFloor(PetPose::idle);
    pet().celebrate();
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(lastRange(), Range(1.6, 2));

    // Releasing the stay makes a sitting pet idle.
    pet().stay = true;
    pet().setState(PetPose::sit, 9999, 9999);
    pet().releaseStay();
    EXPECT_FALSE(pet().stay);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(lastRange(), Range(1.2, 2.2));

    // The ring stops a walk and holds new choices back.
    onFloor(PetPose::walk);
    pet().chaseX = 100;
    pet().ringOpened();
    EXPECT_TRUE(pet().menuOpen);
    EXPECT_FALSE(pet().chaseX);
    EXPECT_EQ(pet().state, PetPose::idle);
    // The pose has run out and a cue is waiting, so either could change the state on this tick.
    // The open menu holds back both, and the cue stays queued for later.
    pet().stateTime = 100;
    pet().cues = {PetController::Cue::hop()};
    pet().tick(1.0 / 60);
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(pet().cues.size(), 1u);
    pet().menuOpen = false;

    pet().laserOn = pet().laserPouncing = true;
    pet().laserEnded();
    EXPECT_FALSE(pet().laserOn);
    EXPECT_FALSE(pet().laserPouncing);
    EXPECT_EQ(lastRange(), Range(1.2, 2.5));
}

TEST_F(BehaviourTest, StayingPetSitsWhenItsPoseRunsOut) {
    onFloor(PetPose::walk);
    pet().stay = true;
    pet().cues = {PetController::Cue::hop()};
    pet().stateTime = 6;
    pet().tick(1.0 / 60);
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_EQ(pet().stateDuration, 9999);
    // Even the 9999 s sit runs out here. The pet sits again, and the hop stays queued for as long
    // as stay is set.
    pet().stateTime = 10000;
    pet().tick(1.0 / 60);
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_EQ(pet().cues.size(), 1u);
}

TEST_F(BehaviourTest, ArrivalDuringABenchmarkOnlyLands) {
    int landed = 0;
    pet().bench = true;
    pet().cues = {PetController::Cue::hop()};
    // With bench set, the callback runs before arrive returns and the queued cue survives, so a
    // benchmark is not disturbed.
    pet().arrive(QStringLiteral("/nowhere"), {100, 100}, std::nullopt, [&] { ++landed; });
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(pet().cues.size(), 1u);
}

TEST_F(BehaviourTest, ArrivalWithoutUsableFramesKeepsTheOldPet) {
    testsupport::CiktiYakala out;
    int landed = 0;
    onFloor(PetPose::idle);
    pet().cues = {PetController::Cue::hop()};
    pet().forcedSleep = true;
    // The farewell starts at once: cues and forced sleep are cleared and the pet is happy for 1.3
    // s. The callback comes later, even though the frames cannot be loaded.
    pet().arrive(QStringLiteral("/nowhere/kareler"), {100, 100}, std::nullopt, [&] { ++landed; });
    EXPECT_TRUE(pet().cues.empty());
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(pet().stateDuration, 1.3);
    EXPECT_EQ(landed, 0);
    // The swap follows 1.15 s later.
    QElapsedTimer t;
    t.start();
    // The swap is delivered by the event loop, so events must be pumped for it to happen. The 5 s
    // limit keeps a lost callback from hanging the test.
    while (landed == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(landed, 1);
    // Looser than the 1.15 s delay, since the timer here starts only after arrive has returned.
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_EQ(out.say(QStringLiteral("[velu] yeni kare seti yüklenemedi: /nowhere/kareler")), 1);
    // The failed load leaves the pet where it stood, not at the {100, 100} passed to arrive.
    EXPECT_EQ(pet().pos, QPointF(960, 40));
}

} // namespace
