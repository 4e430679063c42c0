/*
 * Checks the frame loop around the pet: step lengths, hiding behind full-screen windows, periodic
 * checks, the panel's place and mouse handling, and the display link's rate and recovery. The
 * rig's frames call moves the media clock on by a given gap and runs the loop, so intervals of
 * many seconds pass without waiting. LoopTest works without a display link. LinkTest adds one
 * whose callback is empty, so that frames still come only from the rig and the link serves to show
 * the range, pause and rebuild asked of it. Several tests run one frame first, because the first
 * frame has a fixed step and opens the timed periods.
 */
#include "Evcil/PetController.h"
#include "Platform/windows/DisplayLink.h"
#include "Platform/windows/OverlayPanel.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using testsupport::PetRig;

namespace {

struct LoopTest : ::testing::Test {
    void SetUp() override { testsupport::ensureQtApp(); }
    PetRig rig;
    PetController& pet() { return *rig.pet; }

    // A pet sitting on the floor for a long time, so that nothing but the loop changes.
    void sitOnFloor(double x = 960) {
        rig.refresh();
        pet().pos = QPointF(x, 40);
        pet().setState(PetPose::sit, 1e6, 1e6);
    }
};

// A drop needs two finite numbers after empty pieces are removed. The third piece means sleeping
// only when it is exactly "uyu"; a longer word or further pieces are ignored, not rejected.
TEST(PetDrop, ParsesTheHookText) {
    struct Case {
        const char* text;
        std::optional<QPointF> point;
        bool sleeping;
    } cases[] = {
        {"100,200", QPointF(100, 200), false},
        {"100,200,uyu", QPointF(100, 200), true},
        {"100,,200", QPointF(100, 200), false}, // empty pieces are dropped
        {",100,200,", QPointF(100, 200), false},
        {"-5.5,1e3", QPointF(-5.5, 1000), false},
        {"100,200,uyu,extra", QPointF(100, 200), true},
        {"100,200,uyusun", QPointF(100, 200), false},
        {"100", std::nullopt, false},
        {"", std::nullopt, false},
        {"kedi,200", std::nullopt, false},
        {"100,200px", std::nullopt, false},
        {"nan,200", std::nullopt, false},
        {"100,inf", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto d = PetController::parseDrop(QString::fromUtf8(c.text));
        // An assert, because it ends the test on a mismatch, before c.point could be dereferenced
        // while empty.
        ASSERT_EQ(d.has_value(), c.point.has_value()) << c.text;
        if (d) {
            EXPECT_EQ(d->first, *c.point) << c.text;
            EXPECT_EQ(d->second, c.sleeping) << c.text;
        }
    }
}

TEST_F(LoopTest, DropPutsThePetAtThePointFalling) {
    testsupport::CiktiYakala out;
    sitOnFloor();
    // Set so that the check below proves drop ends a hop; a leftover flag would mix the hop into
    // the fall.
    pet().hopping = true;
    const int refreshes = rig.tracker().refreshCount;
    pet().drop({100, 200}, true);
    EXPECT_EQ(pet().pos, QPointF(100, 200));
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(pet().stateDuration, 99);
    EXPECT_TRUE(pet().forcedSleep);
    EXPECT_FALSE(pet().hopping);
    // drop refreshes the window model itself, once, so the fall starts with current edges.
    EXPECT_EQ(rig.tracker().refreshCount, refreshes + 1);
    EXPECT_EQ(out.say(QStringLiteral("[velu] test: (100, 200) noktasından bırakıldı")), 1);
    EXPECT_TRUE(rig.untilLanded());
    EXPECT_EQ(pet().state, PetPose::sleep);
    EXPECT_EQ(pet().pos, QPointF(100, 40));
}

TEST(PetPlacement, PanelOriginOnTheHalfPointGrid) {
    // Half the panel's width of 240 is taken from x: 100.3 - 120 = -19.7, whose nearest half point
    // is -19.5. For y, 50.26 - 45.01 is about 5.25, right at the border between 5.0 and 5.5, so a
    // small change of the offset shows up here.
    EXPECT_EQ(PetController::panelOrigin({100.3, 50.26}, 170), QPointF(-19.5, 5.0));
    const QPointF o = PetController::panelOrigin({500, 1000}, 170);
    EXPECT_EQ(o.x(), 380);
    EXPECT_NEAR(1000 - o.y(), 45.0, 0.01); // 45.01 rounded onto the grid
}

TEST_F(LoopTest, FrameStepsAreClamped) {
    sitOnFloor();
    rig.frames(1, 5.0); // the first frame counts 1/60 s whatever the gap
    EXPECT_NEAR(pet().clock, 1.0 / 60, 1e-12);
    EXPECT_NEAR(pet().stateTime, 1.0 / 60, 1e-12);
    // A gap of 2 s counts as 1/12 s, the longest step allowed. The 0.05 s gap that follows is
    // shorter than that and counts in full.
    rig.frames(1, 2.0);
    EXPECT_NEAR(pet().clock, 1.0 / 60 + 1.0 / 12, 1e-12);
    rig.frames(1, 0.05);
    EXPECT_NEAR(pet().clock, 1.0 / 60 + 1.0 / 12 + 0.05, 1e-9);

    // After the displays wake the next frame counts 1/60 s again.
    pet().screensDidWake();
    // Waking sets lastStep back to 0, which makes the next frame a first one. Without that the 3 s
    // gap would count as 1/12 s.
    rig.frames(1, 3.0);
    EXPECT_NEAR(pet().clock, 1.0 / 60 + 1.0 / 12 + 0.05 + 1.0 / 60, 1e-9);
}

TEST_F(LoopTest, HidesBehindAFullScreenWindowAndStandsStill) {
    testsupport::CiktiYakala out;
    int hidden = 0;
    pet().onHidden = [&] { ++hidden; };
    sitOnFloor();
    rig.frames(3);
    const double clock = pet().clock;
    const double stateTime = pet().stateTime;

    rig.addWindow(5, QRectF(0, 0, 1920, 1080));
    rig.refresh();
    rig.frames(10, 0.5);
    EXPECT_TRUE(pet().hiddenForFullscreen);
    // The callback runs once on the change to hidden, not for each of the ten hidden frames.
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(pet().clock, clock);
    EXPECT_EQ(pet().stateTime, stateTime);
    EXPECT_EQ(out.say(QStringLiteral("[velu] tam ekran algılandı, saklandı")), 1);

    // The window model still refreshes while hidden, so the pet comes back when the window goes.
    rig.removeWindow(5);
    // No refresh is called by hand here: the 1.5 s of frames has to be long enough for the loop's
    // own refresh, due after a second on the floor, to notice that the window is gone.
    rig.frames(3, 0.5);
    EXPECT_FALSE(pet().hiddenForFullscreen);
    EXPECT_GT(pet().clock, clock);
    EXPECT_EQ(out.say(QStringLiteral("[velu] tam ekran bitti, geri geldi")), 1);
}

TEST_F(LoopTest, FullScreenTestPointLiesTenPointsAboveTheFeet) {
    sitOnFloor();
    rig.frames(1);
    // Covers the feet (y 40) but not the point 10 pt above them.
    rig.tracker().fullscreenRects = {QRectF(0, 0, 1920, 45)};
    rig.frames(1);
    EXPECT_FALSE(pet().hiddenForFullscreen);
    rig.tracker().fullscreenRects = {QRectF(0, 0, 1920, 50.5)};
    rig.frames(1);
    EXPECT_TRUE(pet().hiddenForFullscreen);
}

TEST_F(LoopTest, PowerIsCheckedEveryTwentySeconds) {
    sitOnFloor();
    rig.battery = true;
    rig.frames(1);
    EXPECT_TRUE(pet().onBattery);
    EXPECT_EQ(rig.batteryChecks, 1);
    rig.battery = false;
    // 19 s after the first check the old answer still stands. The two frames below bring it to 21
    // s, past the interval without depending on what happens at exactly 20.
    rig.frames(19, 1.0);
    EXPECT_TRUE(pet().onBattery);
    EXPECT_EQ(rig.batteryChecks, 1);
    rig.frames(2, 1.0);
    EXPECT_FALSE(pet().onBattery);
    EXPECT_EQ(rig.batteryChecks, 2);
    // Low-power mode counts as battery.
    rig.lowPower = true;
    rig.frames(21, 1.0);
    EXPECT_TRUE(pet().onBattery);
}

TEST_F(LoopTest, WindowModelRefreshCadence) {
    sitOnFloor();
    rig.frames(1);
    int before = rig.tracker().refreshCount;
    // With steps of 0.3 s the fourth frame is the first beyond one second, so 50 frames give 50 /
    // 4 = 12 refreshes, rounded down.
    rig.frames(50, 0.3); // 15 s on the floor: when more than a second has passed, every 1.2 s here
    EXPECT_EQ(rig.tracker().refreshCount - before, 12);

    pet().drop({960, 5000}, false); // airborne: every 1/15 s
    // Read after drop, whose own refresh must not be counted. Each 0.1 s gap is longer than 1/15
    // s, so every one of the ten frames refreshes.
    before = rig.tracker().refreshCount;
    rig.frames(10, 0.1);
    EXPECT_EQ(rig.tracker().refreshCount - before, 10);
}

TEST_F(LoopTest, StatisticsLineEveryTenSeconds) {
    testsupport::CiktiYakala out;
    sitOnFloor();
    pet().setState(PetPose::sleep, 1e6, 1e6);
    pet().bond = 3;
    rig.frames(1, 0.125); // the first frame opens the period
    const int before = out.satirlar().size();
    // 79 frames make 9.875 s, just short of the period. The 80th completes 10 s, and 80 frames in
    // 10 s is the 8.0 in the line. Steps of 0.125 s are exact in binary, so no rounding error
    // builds up.
    rig.frames(79, 0.125);
    EXPECT_EQ(out.satirlar().size(), before);
    rig.frames(1, 0.125);
    const QStringList lines = out.satirlar().mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("[velu] 8.0 kare/sn · ana iş parçacığı 0.00 ms/kare · pencere taraması 0.")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/sn · durum: uyuyor · pil: hayır · bağ: 3")))
        << lines[0].toStdString();
    // The counters start again from zero after the line, so each period reports only its own
    // frames.
    EXPECT_EQ(pet().statFrames, 0);
    EXPECT_EQ(pet().statRefresh, 0);
}

TEST_F(LoopTest, HoverEllipseDecidesWhetherThePanelTakesClicks) {
    auto* panel = new platform::OverlayPanel(3);
    pet().panel = panel;
    panel->setIgnoresMouseEvents(true);
    sitOnFloor(500);
    // Default ellipse for a 170 pt view: radii 63.3 and 41.3, centre 33.3 pt above the feet.
    const double k = 170 / double(2.5506787f);
    const double rx = 0.95 * k, cy = 0.5 * k, ry = 0.62 * k;
    // The points lie on the ellipse's two axes, just inside and one point outside each radius, so
    // a wrong radius or centre flips at least one result.
    struct Case {
        QPointF mouse;
        bool over;
    } cases[] = {
        {{500, 40 + cy}, true},           {{500 + rx - 0.01, 40 + cy}, true},
        {{500 + rx + 1, 40 + cy}, false}, {{500, 40 + cy + ry - 0.01}, true},
        {{500, 40 + cy + ry + 1}, false},
    };
    for (const Case& c : cases) {
        rig.mouse = c.mouse;
        pet().updateHover();
        EXPECT_EQ(panel->ignoresMouseEvents(), !c.over) << c.mouse.x() << "," << c.mouse.y();
    }

    // A box from the frame set replaces the default.
    pet().hoverBox = PetController::HoverBox{72, 42, 40};
    // 71 points to the side is outside the default radius of 63.3 but inside the 72 of the box, so
    // only the new box can accept it.
    rig.mouse = {500 + 71, 80};
    pet().updateHover();
    EXPECT_FALSE(panel->ignoresMouseEvents());

    // A walking pet stops under the pointer.
    rig.mouse = {500, 80};
    pet().setState(PetPose::walk, 5, 5);
    pet().updateHover();
    EXPECT_EQ(pet().state, PetPose::idle);
    EXPECT_EQ(rig.random.asked.back(), std::make_pair(2.0, 4.0));

    // While dragging the panel always takes the mouse.
    rig.mouse = {-1000, -1000};
    pet().dragging = true;
    panel->setIgnoresMouseEvents(true);
    pet().updateHover();
    EXPECT_FALSE(panel->ignoresMouseEvents());
    delete panel;
}

TEST_F(LoopTest, PanelFollowsThePet) {
    auto* panel = new platform::OverlayPanel(3);
    pet().panel = panel;
    sitOnFloor(700);
    rig.frames(1);
    EXPECT_EQ(panel->frame(), QRectF(PetController::panelOrigin({700, 40}, 170), QSizeF(240, 170)));
    int moved = 0;
    // Attached after the first frame, so the panel's first placement is not counted. Frames in
    // which the pet stays put must not call it.
    pet().onMoved = [&] { ++moved; };
    rig.frames(2);
    EXPECT_EQ(moved, 0);
    pet().pos = {800, 40};
    rig.frames(1);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(pet().notifiedPos, QPointF(800, 40));
    EXPECT_EQ(panel->frame().x(), 680);
    delete panel;
}

TEST_F(LoopTest, WatchdogWithoutALinkDoesNothing) {
    testsupport::CiktiYakala out;
    // Ten seconds without a frame is well past the watchdog's limit of 3 s, so only the missing
    // link keeps it quiet.
    pet().lastFrameAt = rig.media.now() - 10;
    pet().watchdog();
    EXPECT_EQ(out.satirlar().size(), 0);
    pet().screensDidSleep();
    EXPECT_EQ(out.say(QStringLiteral("[velu] ekran uyudu, çizim durdu")), 1);
}

} // namespace

namespace {

using Range = platform::DisplayLink::Range;

// Adds a display link to the loop fixture, with a starting range that a rebuilt link has to carry
// over.
struct LinkTest : LoopTest {
    void SetUp() override {
        LoopTest::SetUp();
        pet().link = new platform::DisplayLink([](double) {}, rig.pet.get());
        pet().link->setPreferredFrameRateRange({15, 60, 60});
    }
    // Needs a link with a range set; SetUp provides both, and the dereference is invalid without
    // them.
    Range range() const { return *rig.pet->link->preferredFrameRateRange(); }
};

TEST_F(LinkTest, WatchdogRebuildsAStalledLink) {
    testsupport::CiktiYakala out;
    // A QPointer turns null when its object is deleted, so the old link can still be asked about
    // after the rebuild, whether it is gone or merely invalid.
    QPointer<platform::DisplayLink> old = pet().link;
    pet().lastStep = rig.media.now();
    // 2.9 s is below the limit of 3 s and the link stays; 3.1 s, further down, is above it and
    // leads to a rebuild once the display is awake.
    pet().lastFrameAt = rig.media.now() - 2.9;
    pet().watchdog();
    EXPECT_EQ(pet().link, old);

    // While the display sleeps the watchdog waits.
    pet().lastFrameAt = rig.media.now() - 3.1;
    rig.asleep = true;
    pet().watchdog();
    EXPECT_EQ(pet().link, old);

    rig.asleep = false;
    pet().watchdog();
    ASSERT_TRUE(pet().link);
    EXPECT_NE(pet().link, old);
    EXPECT_FALSE(old && old->isValid());
    EXPECT_EQ(range(), (Range{15, 60, 60}));
    EXPECT_EQ(pet().lastStep, 0);
    // The rebuild counts as a fresh start. With the old time left in place, the next watchdog call
    // would see a stall again and rebuild once more.
    EXPECT_EQ(pet().lastFrameAt, rig.media.now());
    EXPECT_EQ(out.say(QStringLiteral("[velu] kare gelmiyordu, ekran bağlantısı yeniden kuruldu")), 1);
}

TEST_F(LinkTest, DisplaySleepPausesTheLinkAndTheWatchdogResumesIt) {
    pet().screensDidSleep();
    EXPECT_TRUE(pet().link->isPaused());
    // A recent frame rules out the stall case, so the watchdog has only the pause to deal with and
    // keeps the same link.
    pet().lastFrameAt = rig.media.now();
    pet().watchdog(); // awake again: a paused link is resumed
    EXPECT_FALSE(pet().link->isPaused());
    pet().screensDidSleep();
    pet().screensDidWake();
    EXPECT_FALSE(pet().link->isPaused());
    EXPECT_EQ(pet().lastStep, 0);
}

TEST_F(LinkTest, HiddenPetAsksForTwoFramesASecond) {
    sitOnFloor();
    rig.frames(1);
    rig.tracker().fullscreenRects = {QRectF(0, 0, 1920, 1080)};
    rig.frames(1);
    EXPECT_EQ(range(), (Range{2, 2, 2}));
    rig.tracker().fullscreenRects.clear();
    rig.frames(1);
    EXPECT_EQ(range().preferred, 30); // sitting, drawn live on mains
}

TEST_F(LinkTest, FrameRateFollowsPoseDrawingAndPower) {
    // The sleeping rows change one condition at a time: 8 on the floor, 10 on a window, 30 with
    // the laser. On battery walking drops from 60 to 30, while a jump keeps its 60.
    struct Case {
        PetPose pose;
        bool frames, sprites, battery, onWindow, laser;
        double rate;
    } cases[] = {
        {PetPose::sleep, true, true, false, false, false, 8},
        {PetPose::sleep, true, true, false, true, false, 10},
        {PetPose::sleep, true, true, false, false, true, 30},
        {PetPose::sit, false, true, false, false, false, 6},
        {PetPose::walk, false, false, false, false, false, 60},
        {PetPose::walk, false, false, true, false, false, 30},
        {PetPose::idle, false, false, true, false, false, 20},
        {PetPose::happy, true, true, false, false, false, 20},
        {PetPose::jump, true, true, true, false, false, 60},
    };
    for (const Case& c : cases) {
        // Written directly instead of through setState, so the rate depends only on the fields set
        // here.
        pet().state = c.pose;
        pet().framesMode = c.frames;
        pet().useSprites = c.sprites;
        pet().onBattery = c.battery;
        pet().supportID = c.onWindow ? std::optional<quint32>(7) : std::nullopt;
        pet().laserOn = c.laser;
        pet().adaptFrameRate();
        // The lower bound is the rate itself up to 10 and 10 beyond that: 8 gives 8 to 8, while 60
        // gives 10 to 60.
        EXPECT_EQ(range(), (Range{std::min(10.0, c.rate), c.rate, c.rate})) << rawValue(c.pose).toStdString();
    }
    // A window that moved within the last 0.6 s, or the developer's switch: 60.
    pet().state = PetPose::sleep;
    pet().supportMovingUntil = rig.media.now() + 0.1;
    pet().adaptFrameRate();
    EXPECT_EQ(range().preferred, 60);
    // Cleared so that the next 60 can come only from fixed60.
    pet().supportMovingUntil = 0;
    pet().fixed60 = true;
    pet().adaptFrameRate();
    EXPECT_EQ(range().preferred, 60);
}

} // namespace
