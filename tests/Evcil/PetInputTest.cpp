/*
 * Checks how a press, a drag and a release on the pet become a click, petting or a throw. Each
 * test sets the pointer and button in the rig, then calls the matching mouse handler with an event
 * time. The press timer started by mouseDown decides between the outcomes: a release while it is
 * pending is a click, its end pets the pet, and a move of more than four points cancels it and
 * starts a drag. No event loop runs except in the one test for the real timer, so the others call
 * pressHeld themselves.
 */
#include "Evcil/PetController.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using testsupport::CiktiYakala;
using testsupport::PetRig;

namespace {

struct PetInput : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        rig.refresh();
        pet().pos = QPointF(960, 40);
        // The huge durations keep the sitting pose from running out, so a change of pose comes
        // from the input under test.
        pet().setState(PetPose::sit, 1e6, 1e6);
        pet().onClick = [this] { ++clicks; };
    }
    PetController& pet() { return *rig.pet; }

    // Press at the pet's middle at event time t.
    void press(double t) {
        // This offset becomes grabOffset, so while dragged the pet's position is the pointer minus
        // (5, 30).
        rig.mouse = pet().pos + QPointF(5, 30);
        rig.button = true;
        pet().mouseDown(t);
    }
    void dragTo(QPointF m, double t) {
        // The handler receives only a time, so the pointer has to be in place before the call. It
        // stays there, and later moves can start from rig.mouse.
        rig.mouse = m;
        pet().mouseDragged(t);
    }
    void release(double t) {
        rig.button = false;
        pet().mouseUp(t);
    }

    PetRig rig;
    int clicks = 0;
};

TEST_F(PetInput, ShortPressIsAClick) {
    CiktiYakala out;
    press(10);
    ASSERT_TRUE(pet().pressTimer);
    EXPECT_TRUE(pet().pressTimer->isSingleShot());
    EXPECT_EQ(pet().pressTimer->interval(), 320);
    EXPECT_TRUE(pet().pressTimer->isActive());
    EXPECT_EQ(pet().mouseDownAt, rig.mouse);
    EXPECT_EQ(pet().grabOffset, QPointF(5, 30));
    EXPECT_FALSE(pet().dragging);

    rig.media.advance(0.2);
    release(10.2);
    EXPECT_FALSE(pet().pressTimer);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(out.say(QStringLiteral("[velu] kısa tıklama")), 1);
    EXPECT_EQ(pet().state, PetPose::sit);
    EXPECT_EQ(pet().bond, 0);

    // Without a listener the click is still logged.
    pet().onClick = nullptr;
    press(11);
    release(11.1);
    EXPECT_EQ(out.say(QStringLiteral("[velu] kısa tıklama")), 2);
}

TEST_F(PetInput, HeldStillPressPetsOnceAndIsNoClick) {
    CiktiYakala out;
    pet().forcedSleep = true;
    // The queued 1.0 is a fraction of the range asked for: the top of 1.4 to 1.8 gives the 1.8 s
    // checked below.
    rig.random.push({1.0});
    press(10);
    rig.media.advance(0.32);
    pet().pressHeld(); // the timer's end
    EXPECT_FALSE(pet().pressTimer);
    EXPECT_TRUE(pet().pressPetted);
    EXPECT_EQ(pet().bond, 1);
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(pet().stateDuration, 1.8);
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(1.4, 1.8));
    // The time of petting comes from the media clock, not from the event time passed to press.
    EXPECT_EQ(pet().lastPet, rig.media.now());
    EXPECT_EQ(out.say(QStringLiteral("[velu] sevildi · bağ puanı 1")), 1);

    release(10.5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(out.say(QStringLiteral("[velu] kısa tıklama")), 0);
    EXPECT_EQ(pet().bond, 1);
}

TEST_F(PetInput, TimerEndDoesNothingWhenReleasedOrDragging) {
    // Button already up when the timer fires (the release is still queued).
    press(10);
    rig.button = false;
    pet().pressHeld();
    EXPECT_EQ(pet().bond, 0);
    release(10.4);
    // This release comes 0.4 s after the press, longer than the 320 ms hold, and still clicks:
    // what rules out a click is that petting took place, not the time passed.
    EXPECT_EQ(clicks, 1);

    // A drag has begun.
    press(20);
    dragTo(rig.mouse + QPointF(30, 0), 20.1);
    pet().pressHeld();
    EXPECT_EQ(pet().bond, 0);
    EXPECT_EQ(pet().state, PetPose::held);
}

TEST_F(PetInput, RealTimerPetsAfterTheHoldTime) {
    press(10);
    // Ends the wait after 3 s, so a press timer that never fires fails the test instead of hanging
    // it. The rig's button stays down, which pressHeld needs in order to pet.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(3000);
    while (pet().bond == 0 && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(pet().bond, 1);
    EXPECT_FALSE(pet().pressTimer);
}

TEST_F(PetInput, DragStartsBeyondFourPoints) {
    // Cues, forced sleep and the supporting window are all set beforehand, so the checks after the
    // drag starts can show that each was cleared.
    pet().cues = {PetController::Cue::hop(), PetController::Cue::swat()};
    pet().forcedSleep = true;
    pet().supportID = 42;
    pet().supportFrame = QRectF(0, 0, 100, 40);
    press(10);
    const QPointF start = rig.mouse;

    dragTo(start + QPointF(4, 0), 10.05); // 4 pt: still a press
    EXPECT_FALSE(pet().dragging);
    EXPECT_TRUE(pet().pressTimer);
    EXPECT_EQ(pet().pos, QPointF(960, 40));
    EXPECT_EQ(pet().state, PetPose::sit);

    // The pointer goes from (965, 70) to (969.1, 70); less the grab offset this puts the pet at
    // (964.1, 40).
    dragTo(start + QPointF(4.1, 0), 10.1);
    EXPECT_TRUE(pet().dragging);
    EXPECT_FALSE(pet().pressTimer);
    EXPECT_TRUE(pet().cues.empty());
    EXPECT_FALSE(pet().forcedSleep);
    EXPECT_FALSE(pet().supportID);
    EXPECT_FALSE(pet().supportFrame);
    EXPECT_EQ(pet().state, PetPose::held);
    EXPECT_EQ(pet().stateDuration, 999);
    // The grabbed spot stays under the pointer; the same event already moved the pet.
    EXPECT_EQ(pet().pos, QPointF(964.1, 40));
}

TEST_F(PetInput, SteadyDragThrowsAtSeventyPercent) {
    CiktiYakala out;
    press(10);
    QPointF m = rig.mouse + QPointF(0, 360); // lifted well above the floor first
    double t = 10.5;
    dragTo(m, t);
    // Each event blends 40 % of the new speed with 60 % of the old, so after 40 events the share
    // of the lift is 0.6^40, about a billionth.
    for (int i = 0; i < 40; ++i) { // 1000 pt/s to the right, 60 events a second
        t += 1.0 / 60;
        m += QPointF(1000.0 / 60, 0);
        dragTo(m, t);
    }
    EXPECT_NEAR(pet().dragVel.x(), 1000, 1);
    EXPECT_NEAR(pet().dragVel.y(), 0, 0.01); // what is left of the lift
    EXPECT_EQ(pet().facing, 1);
    EXPECT_EQ(pet().pos, m - QPointF(5, 30));

    release(t + 0.01);
    EXPECT_FALSE(pet().dragging);
    EXPECT_NEAR(pet().vel.x(), 700, 1);
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(pet().stateDuration, 99);
    EXPECT_EQ(out.say(QStringLiteral("[velu] bırakıldı")), 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(rig.untilLanded());
    EXPECT_GT(pet().pos.x(), m.x() - 5 + 100); // carried on to the right
}

TEST_F(PetInput, DragVelocityDetails) {
    press(10);
    QPointF m = rig.mouse;
    // Leftward beyond 40 pt/s turns the pet left; events at the same time stamp count as 1/240 s.
    dragTo(m + QPointF(-10, 0), 10.1); // -100 pt/s
    EXPECT_EQ(pet().facing, -1);
    // 0.4 * -100 + 0.6 * 0 = -40. The turn follows the speed of the single move, -100, not this
    // blended value.
    EXPECT_NEAR(pet().dragVel.x(), -40, 1e-9);
    m = rig.mouse;
    dragTo(m + QPointF(1, 0), 10.1);
    // One point in 1/240 s is 240 pt/s, so the blend is 96 - 24 = 72.
    EXPECT_NEAR(pet().dragVel.x(), 0.4 * 240 + 0.6 * -40, 1e-9);
    EXPECT_EQ(pet().facing, 1); // 240 pt/s

    // Slow moves (40 pt/s or less) keep the facing.
    m = rig.mouse;
    dragTo(m + QPointF(-0.3, 0), 10.11);
    EXPECT_EQ(pet().facing, 1);

    // Held still, each event pulls the velocity toward zero: dropped almost straight down.
    double t = 10.11;
    // Twelve events without movement shrink the remaining 31.2 pt/s by 0.6^12 to about 0.07, and
    // the throw takes 70 % of that.
    for (int i = 0; i < 12; ++i)
        dragTo(rig.mouse, t += 1.0 / 60);
    release(t);
    EXPECT_LT(std::abs(pet().vel.x()), 1);
}

TEST_F(PetInput, PettedPressCanStillBeDraggedAndThrown) {
    CiktiYakala out;
    press(10);
    pet().pressHeld();
    EXPECT_EQ(pet().state, PetPose::happy);
    dragTo(rig.mouse + QPointF(50, 0), 10.5);
    EXPECT_EQ(pet().state, PetPose::held);
    release(10.6);
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(out.say(QStringLiteral("[velu] bırakıldı")), 1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(PetInput, PettingInTheAirKeepsThePose) {
    pet().setState(PetPose::fall, 99, 99);
    pet().forcedSleep = true;
    pet().petted();
    EXPECT_EQ(pet().bond, 1);
    EXPECT_EQ(pet().state, PetPose::fall);
    // With forced sleep cleared, the pet will not fall asleep on landing.
    EXPECT_FALSE(pet().forcedSleep);
}

TEST_F(PetInput, OtherButtonsDoNotGrab) {
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    pet().mouseDown(&right);
    EXPECT_FALSE(pet().pressTimer);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton,
                   Qt::NoModifier);
    pet().mouseUp(&up);
    EXPECT_EQ(clicks, 0);

    // The left button's event goes through with its time stamp in seconds.
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // Qt gives event time stamps in milliseconds, hence 12345 becomes 12.345.
    left.setTimestamp(12345);
    pet().mouseDown(&left);
    EXPECT_TRUE(pet().pressTimer);
    EXPECT_DOUBLE_EQ(pet().lastDragTime, 12.345);
}

} // namespace
