/*
 * Drives SnowController through its levels, frame loop, link rate, window scans, debug commands
 * and recovery after display sleep. Time moves only when a test advances the rig's media clock,
 * directly or through ticks, so frame and scan counts come out the same on every run. A frame
 * measures its step from that clock, simulates, draws and chooses the next link rate; the tests
 * read the result from the controller's fields, the view and the captured log. Setting a visible
 * level starts the loop, and it outlives the switch to off until the snow has melted.
 */
#include "Kar/SnowView.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::CiktiYakala;
using testsupport::SnowRig;
using Level = SnowController::Level;

namespace {

// Holds no rig, because some tests need one without a pet or without a drawable view, and some
// need several.
class Controller : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
};

} // namespace

// Setting the same level twice logs it twice but must reuse the view and the link; a second link
// would run the frames double.
TEST_F(Controller, SetLevelLogsAndTellsThePet) {
    SnowRig rig;
    CiktiYakala out;
    rig.s().setLevel(Level::light);
    SnowView* view = rig.s().view;
    auto link = rig.s().link;
    rig.s().setLevel(Level::light);
    EXPECT_EQ(rig.s().view, view) << "one view";
    EXPECT_EQ(rig.s().link, link) << "one link";
    EXPECT_TRUE(rig.world.pet->snowing);
    EXPECT_EQ(out.say(QStringLiteral("[kar] hafif")), 2);
    rig.s().setLevel(Level::heavy);
    EXPECT_EQ(out.say(QStringLiteral("[kar] yoğun")), 1);
    rig.s().setLevel(Level::off);
    EXPECT_FALSE(rig.world.pet->snowing);
    EXPECT_EQ(out.say(QStringLiteral("[kar] kapalı")), 1);
    EXPECT_TRUE(rig.s().link) << "off does not stop the loop by itself";
}

// The rig's second argument makes the view undrawable. The level then stays off, the pet is not
// told and the level's own line is not logged. A debug throw needs the view too, so it fails the
// same way and logs the message a second time.
TEST_F(Controller, WithoutADrawableViewSnowStaysOff) {
    SnowRig rig(true, true);
    CiktiYakala out;
    rig.s().setLevel(Level::heavy);
    EXPECT_EQ(rig.s().level(), Level::off);
    EXPECT_FALSE(rig.world.pet->snowing);
    EXPECT_EQ(out.say(QStringLiteral("[kar] Metal açılamadı, kar çizilemiyor")), 1);
    EXPECT_EQ(out.say(QStringLiteral("[kar] yoğun")), 0);
    rig.s().debugThrow(QStringLiteral("kedi"));
    EXPECT_TRUE(rig.s().balls.empty());
    EXPECT_EQ(out.say(QStringLiteral("[kar] Metal açılamadı, kar çizilemiyor")), 2);
}

// A step is held between 0.001 and 0.1 s: a gap of 2 s moves the snow clock by 0.1, and one of
// 0.0005 s by 0.001.
TEST_F(Controller, TicksClampTheirStep) {
    SnowRig rig;
    rig.s().setLevel(Level::light);
    rig.world.media.advance(2);
    rig.s().frame(false);
    EXPECT_NEAR(rig.s().clock, 0.1, 1e-6);
    rig.world.media.advance(0.0005);
    rig.s().frame(false);
    EXPECT_NEAR(rig.s().clock, 0.101, 1e-6);
}

TEST_F(Controller, OffLetsThePilesMeltAndThenStopsOnce) {
    SnowRig rig;
    CiktiYakala out;
    rig.s().setLevel(Level::light);
    rig.ticks(1);
    rig.fill(0, 6);
    rig.ticks(5, 0.05);
    // With the falling flakes gone, the piles alone keep the loop alive after the switch to off.
    rig.s().flakes.clear();
    rig.s().setLevel(Level::off);
    rig.ticks(3);
    EXPECT_TRUE(rig.s().link);
    // These 30 s let the 6 pt pile melt below 0.3, where the loop ends; the frames asked for after
    // that must not log the stop again.
    rig.ticks(600, 0.05);
    EXPECT_FALSE(rig.s().link);
    EXPECT_LT(rig.s().maxPile, 0.3f);
    EXPECT_EQ(out.say(QStringLiteral("[kar] durdu")), 1);
    EXPECT_EQ(rig.s().view->count, 0);
}

// An explicit override wins over everything. Without one, smooth runs at 30 and balanced at 20,
// and battery power brings smooth down to 20.
TEST_F(Controller, CalmRate) {
    struct Case {
        std::optional<float> override_;
        SnowController::Smoothness smoothness;
        bool battery;
        float rate;
    };
    using S = SnowController::Smoothness;
    for (const Case& c : {Case{{}, S::balanced, false, 20}, Case{{}, S::smooth, false, 30},
                          Case{{}, S::smooth, true, 20}, Case{12.0f, S::smooth, true, 12}}) {
        SnowRig rig;
        rig.s().rateOverride = c.override_;
        rig.s().smoothness = c.smoothness;
        rig.world.pet->onBattery = c.battery;
        EXPECT_EQ(rig.s().calmRate(), c.rate);
    }
}

// The rate is chosen anew in each frame from what is on screen: 20 for calm snow, 60 while a ball
// is in the list, 30 for loose flakes under balanced smoothness.
TEST_F(Controller, LinkRateFollowsWhatMoves) {
    SnowRig rig;
    rig.s().setLevel(Level::light);
    rig.s().flakes.clear();
    rig.s().level();
    rig.world.media.advance(0.05);
    rig.s().frame(true);
    EXPECT_EQ(rig.s().linkRate, 20);
    rig.s().balls.push_back(SnowController::Ball{500, 900, 0, 0, 10, false, 0, -1, 0});
    rig.world.media.advance(0.05);
    rig.s().frame(true);
    EXPECT_EQ(rig.s().linkRate, 60);
    EXPECT_EQ(rig.s().link->preferredFrameRateRange()->minimum, 50);
    rig.s().balls.clear();
    SnowController::Flake loose;
    loose.loose = true;
    loose.x = 500;
    loose.y = 900;
    rig.s().flakes = {loose};
    rig.s().smoothness = SnowController::Smoothness::balanced;
    rig.world.media.advance(0.05);
    rig.s().frame(true);
    EXPECT_EQ(rig.s().linkRate, 30);
}

// Pet and snow share one window model and one throttle: a scan by either counts for both. A pet sleeping on
// the floor (1 s) never scans while the calm snow (0.5 s) keeps the model fresh; a pet held in the air
// (1/15 s) keeps it fresh for the snow in turn.
TEST_F(Controller, PetAndSnowShareOneScanThrottle) {
    SnowRig rig;
    rig.s().setLevel(Level::light);
    PetController& pet = *rig.world.pet;
    struct Scans {
        int pet = 0, snow = 0;
    };
    // Pet and snow run one after the other on each 1/60 s step. Reading refreshCount before,
    // between and after them tells whose scan it was.
    const auto run = [&](double seconds) {
        Scans scans;
        const WorldTracker& tracker = rig.world.tracker();
        for (int i = 0; i < int(seconds * 60); ++i) {
            rig.world.media.advance(1.0 / 60.0);
            const int a = tracker.refreshCount;
            pet.frame();
            const int b = tracker.refreshCount;
            rig.s().frame(false);
            scans.pet += b - a;
            scans.snow += tracker.refreshCount - b;
        }
        return scans;
    };

    rig.world.standOnFloor(PetPose::sleep);
    pet.setState(PetPose::sleep, 999, 999);
    // The first second is thrown away, so that scans left over from the setup are not counted.
    run(1);
    Scans scans = run(6);
    EXPECT_EQ(scans.pet, 0);
    EXPECT_NEAR(scans.snow, 12, 1);

    pet.pos = QPointF(960, 600);
    pet.setState(PetPose::held, 999, 999);
    run(1);
    scans = run(6);
    // A limit of 1/15 s is four frames of 1/60 s, but rounding can make it five; 60 / 5 = 12 scans
    // a second is therefore the lower bound.
    EXPECT_GE(scans.pet, 6 * 12);
    EXPECT_EQ(scans.snow, 0);
}

// A window dragged across a busy desktop (50 windows, 55 moves a second) neither speeds the snow up nor
// rescans the windows more often than at rest; its pile still rides it, placed anew at every snow frame.
TEST_F(Controller, ADraggedWindowKeepsTheSnowRateAndTheRestingScanRate) {
    SnowRig rig;
    for (quint32 id = 1; id <= 50; ++id)
        rig.world.addWindow(id, QRectF(10 * id, 100 + 12 * id, 400, 300));
    rig.s().setLevel(Level::heavy);
    // Snow on the dragged window that settles no further, so that whatever of it is drawn is drawn for the
    // drag.
    rig.s().depositGain = 0;
    rig.scan();
    rig.fill(50, 6);
    const WorldTracker& tracker = rig.world.tracker();
    QRectF dragged = *tracker.quickFrame(50);
    // Kept outside the lambda, so the frame schedule runs on from one measured second to the next.
    double nextFrame = rig.now();

    struct Counts {
        int frames = 0, scans = 0, lagging = 0; // lagging: frames drawn with the pile not on its window
        int pileDraws = 0;                      // pile stretches drawn
    };
    // One second as the display link would run it, the window moved 5 pt at each of the drag's steps.
    const auto second = [&](bool dragging) {
        Counts counts;
        const int scansBefore = tracker.refreshCount;
        const int drawsBefore = rig.s().view->pileDraws;
        const double start = rig.now();
        double nextMove = start + 1.0 / 110;
        for (int ms = 1; ms <= 1000; ++ms) {
            rig.world.media.advance(0.001);
            // The tiny addition keeps rounding in the summed clock from pushing a due move or
            // frame to the next millisecond.
            const double t = rig.now() + 1e-9;
            if (dragging && t >= nextMove) {
                nextMove += 1.0 / 55;
                dragged.translate(5, 0);
                rig.world.moveWindow(50, dragged);
            }
            if (t >= nextFrame) {
                // Spaced by the rate the controller last chose, so a drag that sped the snow up
                // would show as more than 20 frames. The window has already moved in this
                // millisecond, so the frame must place the pile at its newest position.
                nextFrame += 1.0 / rig.s().linkRate;
                rig.s().frame(true);
                ++counts.frames;
                if (dragging && rig.pile(50).originX != dragged.x()) ++counts.lagging;
            }
        }
        counts.scans = tracker.refreshCount - scansBefore;
        counts.pileDraws = rig.s().view->pileDraws - drawsBefore;
        return counts;
    };

    // Each state runs for one uncounted second first, so that the change itself does not enter the
    // counts.
    second(false);
    const Counts rest = second(false);
    EXPECT_EQ(rest.frames, 20);
    rig.pressed = true;
    rig.mouse = dragged.center();
    second(true);
    const Counts drag = second(true);
    EXPECT_EQ(drag.frames, 20);
    EXPECT_LE(drag.scans, rest.scans);
    EXPECT_EQ(drag.lagging, 0);
    // The pile rides its window as the same pictures moved.
    EXPECT_LE(drag.pileDraws, rest.pileDraws + 2) << "at rest " << rest.pileDraws;
    // Window 50 starts at x 10 x 50 = 500, and two seconds of 55 moves of 5 pt carry it 550 pt
    // further.
    EXPECT_GT(rig.pile(50).originX, 500 + 500) << "dragged about 550 pt";
}

// Parts that are empty or not numbers are skipped, and exactly four numbers must remain:
// "1,2,3,abc,4" passes, "1,2,3,4,5" does not. The extra parentheses around the arrays keep the
// macro from splitting its arguments at their commas.
TEST_F(Controller, SnowballTexts) {
    using A = std::array<double, 4>;
    EXPECT_EQ(SnowController::parseThrow("100,200,50,300"), (A{100, 200, 50, 300}));
    EXPECT_EQ(SnowController::parseThrow("1,2,3,abc,4"), (A{1, 2, 3, 4}));
    EXPECT_EQ(SnowController::parseThrow("1,,2,3,4"), (A{1, 2, 3, 4}));
    EXPECT_FALSE(SnowController::parseThrow("1,2,3"));
    EXPECT_FALSE(SnowController::parseThrow("kedi"));
    EXPECT_FALSE(SnowController::parseThrow("1,2,3,4,5"));

    SnowRig rig;
    CiktiYakala out;
    rig.s().debugThrow(QStringLiteral("100,200,50,300"));
    ASSERT_EQ(rig.s().balls.size(), 1u);
    EXPECT_EQ(rig.s().balls[0].x, 100);
    EXPECT_EQ(rig.s().balls[0].vy, 300);
    EXPECT_EQ(out.say(QStringLiteral("[kar] deneme topu atıldı · x 100 y 200 hız 50,300")), 1);
}

// Near the left edge the cat throw comes from the right; the pet is told where it lands.
TEST_F(Controller, CatThrowComesFromTheRoomySideAndIsForecast) {
    SnowRig rig;
    std::optional<std::pair<double, double>> told;
    rig.s().onBallThrown = [&](double x, double eta) { told = {x, eta}; };
    rig.world.pet->pos = QPointF(300, 40);
    rig.s().debugThrow(QStringLiteral("kedi"));
    ASSERT_EQ(rig.s().balls.size(), 1u);
    // The ball starts 330 pt beside the pet and 150 pt above it, flying towards it at 330 pt/s.
    // From the left it would start at 300 - 330 = -30, off the screen, so it comes from the right.
    EXPECT_EQ(rig.s().balls[0].x, 630);
    EXPECT_EQ(rig.s().balls[0].y, 190);
    EXPECT_EQ(rig.s().balls[0].vx, -330);
    ASSERT_TRUE(told);
    EXPECT_LT(told->first, 630);
    EXPECT_GT(told->second, 0.3);
    EXPECT_LT(told->second, 3);
    rig.s().balls.clear();
    rig.world.pet->pos = QPointF(1000, 40);
    rig.s().debugThrow(QString());
    ASSERT_EQ(rig.s().balls.size(), 1u);
    // At x 1000 there is room on the left, so the ball flies rightwards.
    EXPECT_EQ(rig.s().balls[0].vx, 330);
    // Without the pet the cat throw does nothing, a four-number throw still flies.
    SnowRig lonely(false);
    lonely.s().debugThrow(QStringLiteral("kedi"));
    EXPECT_TRUE(lonely.s().balls.empty());
    lonely.s().debugThrow(QStringLiteral("1,2,3,4"));
    EXPECT_EQ(lonely.s().balls.size(), 1u);
}

// Passing through light creates the link, and ending at off leaves nothing to snow. The loop must
// still run while hidden, or no later scan could notice that the window has gone.
TEST_F(Controller, FullScreenWindowHidesTheSnowUntilItGoes) {
    SnowRig rig;
    rig.s().setLevel(Level::off);
    rig.s().setLevel(Level::light);
    rig.s().setLevel(Level::off);
    platform::WindowInfo full = platform::FakeWindowList::window(99, QRectF(0, 0, 1920, 1080));
    full.fullscreen = true;
    rig.world.list->windows.insert(rig.world.list->windows.begin(), full);
    rig.ticks(30, 0.1);
    EXPECT_TRUE(rig.s().hidden);
    EXPECT_EQ(rig.s().clock, 0) << "nothing simulated while hidden";
    EXPECT_TRUE(rig.s().link) << "the loop keeps running while hidden";
    rig.world.removeWindow(99);
    // These 0.6 s are long enough for a new scan to clear hidden and let the clock start.
    rig.ticks(6, 0.1);
    EXPECT_FALSE(rig.s().hidden);
    EXPECT_GT(rig.s().clock, 0);
}

TEST_F(Controller, StatisticsLineEveryFiveSeconds) {
    SnowRig rig;
    CiktiYakala out;
    rig.s().setLevel(Level::light);
    // 99 steps of 0.05 s make 4.95 s, just short of the line; two more pass 5 s. Frames 0.05 s
    // apart give the 20.0 a second expected in the text.
    rig.ticks(99, 0.05);
    bool seen = false;
    for (const QString& line : out.satirlar())
        seen |= line.contains(QStringLiteral(" kare/sn · "));
    EXPECT_FALSE(seen);
    rig.ticks(2, 0.05);
    for (const QString& line : out.satirlar())
        if (line.startsWith(QStringLiteral("[kar] ")) && line.contains(QStringLiteral("dökülen")))
            seen =
                line.contains(QStringLiteral("· 20.0 kare/sn ·")) && line.contains(QStringLiteral("pencere"));
    EXPECT_TRUE(seen);
}

// The scan has to come first, since it creates the floor's pile. The floor has about 1920 / 3 =
// 640 columns, so the 170 flakes are far fewer than one for each column.
TEST_F(Controller, SweepSpillsEveryPile) {
    SnowRig rig;
    CiktiYakala out;
    rig.scan();
    rig.fill(0, 5);
    rig.s().sweep();
    EXPECT_EQ(*std::max_element(rig.pile(0).h.begin(), rig.pile(0).h.end()), 0);
    EXPECT_EQ(rig.s().flakes.size(), 170u);
    EXPECT_EQ(out.say(QStringLiteral("[kar] süpürüldü")), 1);
}

TEST_F(Controller, ExperimentSettings) {
    SnowRig rig;
    rig.s().setLevel(Level::light);
    struct Case {
        const char* text;
        std::optional<float> rate;
    };
    for (const Case& c : {Case{"fps=20", 20.0f}, Case{"fps=4", {}}, Case{"fps=5", 5.0f}, Case{"fps=61", {}},
                          Case{"fps=60", 60.0f}, Case{"fps=abc", {}}}) {
        // Starting from 33 tells a cleared override from an untouched one. A number outside 5 to
        // 60, or a text such as abc, clears it, while a setting with no value, no key or an
        // unknown key leaves it alone.
        rig.s().rateOverride = 33.0f;
        rig.s().experiment(QString::fromUtf8(c.text));
        EXPECT_EQ(rig.s().rateOverride, c.rate) << c.text;
    }
    rig.s().rateOverride = 33.0f;
    rig.s().experiment(QStringLiteral("fps;fps=;=4;;other=1"));
    EXPECT_EQ(rig.s().rateOverride, 33.0f) << "malformed settings are ignored";

    rig.scan();
    rig.fill(0, 5);
    // An outline has to be drawn first, so that its vanishing below can be seen. Switching piles
    // off empties it at once, without waiting for a render.
    rig.s().render();
    ASSERT_FALSE(rig.s().view->pileLayer->path().isEmpty());
    rig.s().experiment(QStringLiteral("yigin=0;tane=0"));
    EXPECT_TRUE(rig.s().noPiles);
    EXPECT_TRUE(rig.s().noFlakes);
    EXPECT_TRUE(rig.s().view->pileLayer->path().isEmpty());
    EXPECT_EQ(rig.s().view->count, 0);
    rig.s().experiment(QStringLiteral("yigin=1;tane=1"));
    EXPECT_FALSE(rig.s().noPiles);
    EXPECT_FALSE(rig.s().noFlakes);
    // Switching the piles back on only marks them dirty; the next render rebuilds the outline.
    EXPECT_TRUE(rig.s().pilesDirty);
}

TEST_F(Controller, ScheduledSnapshotsInListOrder) {
    // Declared before the rig, so the folder is deleted only after the rig is gone.
    QTemporaryDir dir;
    SnowRig rig;
    CiktiYakala out;
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.s().snapshotPrefix = dir.filePath(QStringLiteral("kar"));
    rig.s().snapshotTimes = {2.9, 1.0};
    rig.s().setLevel(Level::light);
    rig.ticks(20, 0.1);
    // At 2 s the 1.0 entry is already due, but the 2.9 entry stands before it and holds it back.
    // Once that picture is taken, the overdue one follows without a further wait.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("kar-1.png")))) << "waits for the first entry";
    rig.ticks(10, 0.1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kar-2.png"))));
    rig.ticks(1, 0.1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kar-1.png"))));
    EXPECT_TRUE(rig.s().snapshotTimes.empty());
    // The two edges counted are the floor and the top of window 7.
    EXPECT_EQ(out.say(QStringLiteral("[kar] görüntü kaydedildi: ") +
                      dir.filePath(QStringLiteral("kar-2.png")) +
                      QStringLiteral(" · 2 kenar · 1 pencere · 0 top")),
              1);
    QImage image(dir.filePath(QStringLiteral("kar-2.png")));
    EXPECT_EQ(image.size(), QSize(1920, 1080));
}

TEST_F(Controller, WatchdogRebuildsAStalledLinkButLeavesASleepingDisplayAlone) {
    SnowRig rig;
    CiktiYakala out;
    rig.s().setLevel(Level::light);
    rig.s().screensDidSleep();
    EXPECT_TRUE(rig.s().link->isPaused());
    rig.asleep = true;
    rig.world.media.advance(10);
    rig.s().watchdog();
    EXPECT_TRUE(rig.s().link->isPaused()) << "left alone while the display sleeps";
    // The display is on again but no screensDidWake has come, so the link is still paused and no
    // frame has run for 10 s. The watchdog replaces the link instead of resuming it.
    rig.asleep = false;
    auto old = rig.s().link;
    rig.s().watchdog();
    EXPECT_TRUE(rig.s().link);
    EXPECT_NE(rig.s().link, old);
    EXPECT_FALSE(rig.s().link->isPaused());
    EXPECT_EQ(out.say(QStringLiteral("[kar] kare gelmiyordu, ekran bağlantısı yeniden kuruldu")), 1);
    rig.world.media.advance(1);
    rig.s().screensDidSleep();
    rig.s().screensDidWake();
    EXPECT_FALSE(rig.s().link->isPaused());
    // Waking restarts the step measurement, so the time asleep is not taken for a long frame.
    EXPECT_EQ(rig.s().lastStep, rig.now());
    // Timer mode: the watchdog has no link to act on.
    SnowRig timed;
    // Has to be set before the level, because setLevel is what starts either the timer or the
    // link.
    timed.s().headless = true;
    timed.s().setLevel(Level::light);
    EXPECT_FALSE(timed.s().link);
    EXPECT_TRUE(timed.s().timer);
    timed.world.media.advance(10);
    timed.s().watchdog();
    // The log covers both rigs, so a count still at 1 means the second watchdog call added
    // nothing.
    EXPECT_EQ(out.say(QStringLiteral("[kar] kare gelmiyordu, ekran bağlantısı yeniden kuruldu")), 1);
}
