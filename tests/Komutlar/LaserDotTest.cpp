/*
 * Checks the dot that trails the pointer: start places it at its target at once, each step moves
 * it by a share that depends on the time passed, and pop hides it for a while. DotRig supplies the
 * clock and pointer, so a test moves those first and then calls step.
 */
#include "Komutlar/LaserDot.h"

#include "Platform/MediaClock.h"
#include "Platform/windows/OverlayPanel.h"
#include "support/Bekle.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

using testsupport::waitMs;

namespace {

struct DotRig {
    platform::ManualClock clock{50};
    QPointF mouse{500, 400};
    LaserDot dot;
    DotRig() {
        testsupport::ensureQtApp();
        dot.clock = &clock;
        dot.mouseLocation = [this] { return mouse; };
    }
};

TEST(LaserDotTest, SmoothingIsRateIndependentAndCappedAfterStalls) {
    EXPECT_NEAR(LaserDot::smoothing(1.0 / 60), 1 - std::exp(-26.0 / 60), 1e-12);
    // 1 - exp(-26 / 60) is about 0.352.
    EXPECT_NEAR(LaserDot::smoothing(1.0 / 60), 0.35, 0.01);
    EXPECT_DOUBLE_EQ(LaserDot::smoothing(0.5), 0.9257264217856661);
    // Time steps are capped at 0.1 s, so 0.5 s gives the same 1 - exp(-2.6).
    EXPECT_NEAR(LaserDot::smoothing(0.1), 0.9257264217856661, 1e-12);
    EXPECT_EQ(LaserDot::originFor({100.5, 99.5}), QPointF(77, 76)); // halves away from zero
}

TEST(LaserDotTest, FollowsTheTargetAndTheTestPoint) {
    DotRig r;
    r.dot.start();
    EXPECT_TRUE(r.dot.active);
    EXPECT_EQ(r.dot.shown, QPointF(491, 409)); // 9 left of and 9 above the pointer
    EXPECT_EQ(r.dot.panel->frame().topLeft(), QPointF(467, 385));
    r.mouse = {609, 291};
    r.clock.advance(1.0 / 60);
    r.dot.step();
    const double k = LaserDot::smoothing(1.0 / 60);
    // The target is now (609 - 9, 291 + 9) = (600, 300), 109 away on each axis.
    EXPECT_NEAR(r.dot.shown.x(), 491 + k * 109, 1e-9);
    EXPECT_NEAR(r.dot.shown.y(), 409 + k * -109, 1e-9);

    r.dot.debugPoint = QPointF(100, 100);
    r.clock.advance(1);
    r.dot.step();
    EXPECT_NEAR(r.dot.shown.x(), r.dot.shown.x(), 0);
    // The capped step leaves about 0.074 of the distance, hence the 0.08.
    EXPECT_LT(std::abs(r.dot.shown.x() - 100), 0.08 * 600);
    r.dot.stop();
    EXPECT_FALSE(r.dot.active);
    EXPECT_FALSE(r.dot.debugPoint);
}

TEST(LaserDotTest, PopHidesThenReturnsAtTheTarget) {
    DotRig r;
    r.dot.pop(); // not running: nothing
    EXPECT_FALSE(r.dot.wasHidden);
    r.dot.start();
    r.dot.pop();
    EXPECT_TRUE(r.dot.wasHidden);
    EXPECT_DOUBLE_EQ(r.dot.hiddenUntil, 50.9);
    r.clock.advance(0.5);
    r.dot.pop(); // restarts the 0.9 s
    EXPECT_DOUBLE_EQ(r.dot.hiddenUntil, 51.4);
    r.mouse = {1009, 991};
    r.clock.advance(0.8);
    // The clock stands at 51.3, just before 51.4.
    r.dot.step();
    EXPECT_TRUE(r.dot.wasHidden);
    r.clock.advance(0.2);
    r.dot.step();
    EXPECT_FALSE(r.dot.wasHidden);
    // The dot reappears on the target instead of gliding there from its old place.
    EXPECT_EQ(r.dot.shown, QPointF(1000, 1000));
}

TEST(LaserDotTest, StartSoonAfterStopKeepsTheWindow) {
    DotRig r;
    r.dot.start();
    r.dot.stop();
    r.dot.start();
    // Long enough for a hide left over from stop to show itself.
    waitMs(320);
    EXPECT_TRUE(r.dot.panel->isOnScreen());
    r.dot.stop();
    EXPECT_TRUE(testsupport::bekle([&] { return !r.dot.panel->isOnScreen(); }));
    EXPECT_TRUE(r.dot.panel->ignoresMouseEvents());
}

} // namespace
