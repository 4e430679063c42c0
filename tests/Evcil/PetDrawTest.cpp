/*
 * Checks how often the pet is redrawn and which sprite and pose progress a draw hands to the view.
 * The rate and progress tables call static functions directly; LinkTest reads the chosen rate back
 * from a paused display link. DrawTest writes small coloured frame sets to a temporary folder,
 * loads them, and sets the clock by hand before each draw. Draws depend on what earlier ones left
 * behind, such as lastFacing and turnFrom, so the steps within a test can't be reordered.
 */
#include "Evcil/PetController.h"
#include "Evcil/PetView.h"
#include "Platform/windows/DisplayLink.h"
#include "support/FrameSetFixture.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::PetRig;

namespace {

using Rate = PetController::RateInputs;

TEST(PetFrameRate, PoseAndDrawingModeTable) {
    // Columns: PNG frame set, baked sprites, live cat on battery, live cat on mains.
    struct Row {
        PetPose pose;
        double rates[4];
    } rows[] = {
        {PetPose::walk, {30, 30, 30, 60}},  {PetPose::idle, {12, 8, 20, 30}},
        {PetPose::sit, {10, 6, 20, 30}},    {PetPose::sleep, {8, 4, 10, 10}},
        {PetPose::happy, {20, 20, 60, 60}}, {PetPose::fall, {60, 60, 60, 60}},
        {PetPose::jump, {60, 60, 60, 60}},  {PetPose::held, {60, 60, 60, 60}},
    };
    for (const Row& row : rows) {
        for (int column = 0; column < 4; ++column) {
            Rate in;
            in.pose = row.pose;
            // Column 0 sets both flags, since a PNG set is also drawn as sprites; column 1 sets
            // only useSprites. The last two are the live cat and differ only in power.
            in.framesMode = column == 0;
            in.useSprites = column <= 1;
            in.onBattery = column == 2;
            EXPECT_EQ(PetController::frameRate(in), row.rates[column])
                << rawValue(row.pose).toStdString() << " column " << column;
            // Sprites do not care about power.
            if (column <= 1) {
                in.onBattery = true;
                EXPECT_EQ(PetController::frameRate(in), row.rates[column])
                    << rawValue(row.pose).toStdString();
            }
            // The override wins over pose, drawing mode and battery alike.
            in.fixed60 = true;
            EXPECT_EQ(PetController::frameRate(in), 60);
        }
    }
}

TEST(PetFrameRate, SurroundingsRaiseTheRate) {
    struct Case {
        const char* what;
        // The inputs are given by position, and values left out keep their defaults. Comparing the
        // rows, the sixth puts the pet on a window, the seventh turns the laser on and the eighth
        // marks the window as being dragged.
        Rate in;
        double rate;
    } cases[] = {
        {"frame set asleep on the floor", {PetPose::sleep, false, true, true}, 8},
        {"on a window", {PetPose::sleep, false, true, true, false, true}, 10},
        {"laser game", {PetPose::sleep, false, true, true, false, false, true}, 30},
        {"laser on a window", {PetPose::sleep, false, true, true, false, true, true}, 30},
        {"baked sleep on a window", {PetPose::sleep, false, false, true, false, true}, 10},
        {"window walking already faster", {PetPose::walk, false, true, true, false, true}, 30},
        {"window being dragged", {PetPose::sleep, false, false, true, false, true, false, true}, 60},
        {"live cat happy on battery with laser",
         {PetPose::happy, false, false, false, true, false, true},
         60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PetController::frameRate(c.in), c.rate) << c.what;
}

struct LinkTest : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        rig.pet->link = new platform::DisplayLink([](double) {}, rig.pet.get());
        // Kept paused so that no ticks of its own arrive; the range changes only when a test calls
        // adaptFrameRate or writes it.
        rig.pet->link->setPaused(true);
    }
    platform::DisplayLink& link() { return *rig.pet->link; }
    std::optional<platform::DisplayLink::Range> range() { return link().preferredFrameRateRange(); }
    PetRig rig;
};

TEST_F(LinkTest, RangeFollowsTheRate) {
    PetController& pet = *rig.pet;
    using R = platform::DisplayLink::Range;
    pet.useSprites = true; // baked
    pet.state = PetPose::sit;
    pet.adaptFrameRate();
    // The third value is the preferred rate. The minimum is normally 10 but can't exceed the rate
    // itself, so a baked sit at 6 gives 6 in all three places.
    EXPECT_EQ(range(), (R{6, 6, 6}));

    pet.useSprites = false;
    pet.state = PetPose::walk;
    pet.adaptFrameRate();
    EXPECT_EQ(range(), (R{10, 60, 60}));
    pet.onBattery = true;
    pet.adaptFrameRate();
    EXPECT_EQ(range(), (R{10, 30, 30}));

    // Written only when the preferred rate changes.
    link().setPreferredFrameRateRange({1, 2, 30});
    pet.adaptFrameRate();
    EXPECT_EQ(range(), (R{1, 2, 30}));

    // A dragged window under the pet: 60 until 0.6 s after its last move.
    pet.onBattery = false;
    pet.useSprites = true;
    pet.framesMode = true;
    pet.state = PetPose::sleep;
    pet.supportID = 7;
    pet.supportMovingUntil = rig.media.now() + 0.6;
    pet.adaptFrameRate();
    EXPECT_EQ(range(), (R{10, 60, 60}));
    // 0.59 s is still inside the 0.6 s window. The further 0.02 s passes it, and the rate falls to
    // the 10 of a sleeping pet on a window, not to the 8 it has on the floor.
    rig.media.advance(0.59);
    pet.adaptFrameRate();
    EXPECT_EQ(range()->preferred, 60);
    rig.media.advance(0.02);
    pet.adaptFrameRate();
    EXPECT_EQ(range(), (R{10, 10, 10}));
}

TEST(PetHappyProgress, RisesAndFalls) {
    struct Case {
        // Progress rises to 1 at half time and falls back to 0, eased at both ends. At 0.2 of 1.6
        // s the linear rise is 0.25, and 3 * 0.25² - 2 * 0.25³ = 0.15625. Past the end it stays 0.
        double t, duration, progress;
    } cases[] = {
        {0, 1.6, 0},   {0.4, 1.6, 0.5},     {0.8, 1.6, 1},   {1.2, 1.6, 0.5}, {1.6, 1.6, 0},
        {2.0, 1.6, 0}, {0.2, 1.6, 0.15625}, {0.05, 0.05, 1}, // a duration below 0.1 s counts as 0.1 s
        {0.05, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PetController::happyProgress(c.t, c.duration), c.progress, 1e-12)
            << c.t << " of " << c.duration;
}

// Drawing needs the view; under Xvfb it gets Mesa's OpenGL, offscreen it may have none.
struct DrawTest : ::testing::Test {
    void SetUp() override {
        // Qt picks its platform plugin when the application object is created, so this has to come
        // before ensureQtApp.
        if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
        testsupport::ensureQtApp();
        QString error;
        view = PetView::create(QSizeF(240, 170), &error);
        if (!view) {
            // With a display the renderer is expected to work, so its absence is a failure;
            // without one the test is only skipped.
            if (qEnvironmentVariableIsSet("DISPLAY")) FAIL() << error.toStdString();
            GTEST_SKIP() << "no OpenGL renderer without a display";
        }
        const QString set = QDir(dir.path()).filePath("kareler");
        testsupport::writeFrames(set, "walk", 8);
        // Each pose gets its own colour so that frames of different sets can be told apart. The
        // frame counts matter as well: expected indices below are computed from 4 turn and 10 jump
        // frames.
        testsupport::writeFrames(set, "idle", 4, QSize(480, 340), QColor(20, 200, 20));
        testsupport::writeFrames(set, "sit", 4, QSize(480, 340), QColor(20, 20, 200));
        testsupport::writeFrames(set, "jump", 10, QSize(480, 340), QColor(200, 20, 200));
        testsupport::writeFrames(set, "happy", 10, QSize(480, 340), QColor(200, 200, 20));
        testsupport::writeFrames(set, "turn", 4, QSize(480, 340), QColor(90, 90, 90));
        testsupport::writeFrames(set, "run", 6, QSize(480, 340), QColor(250, 250, 250));
        testsupport::writeFrames(set, "swat", 5, QSize(480, 340), QColor(10, 120, 120));
        testsupport::writeManifest(set, R"({"turn": {"loop": 0.4}})");
        // Set before loading, because the loaded frames are kept in the view, where the tests look
        // them up.
        pet().view = view.get();
        ASSERT_TRUE(pet().loadFrameSet(set));
        ASSERT_TRUE(pet().framesMode);
        pet().setState(PetPose::walk, 1e6, 1e6);
    }
    PetController& pet() { return *rig.pet; }
    // Only sets the clock and draws. Neither stateTime nor the position advances, so tests that
    // depend on the age of a pose set stateTime themselves.
    void frameAt(double clock) {
        pet().clock = clock;
        pet().draw(1.0 / 60);
    }
    const SpriteFrame& shown() const { return view->shownSprite; }
    // The set must have been loaded and i must lie within it; there is no range check.
    const SpriteFrame& frameOf(const QString& extra, int i) {
        return view->extraSets[extra].frames[size_t(i)];
    }

    QTemporaryDir dir;
    PetRig rig;
    std::unique_ptr<PetView> view;
};

TEST_F(DrawTest, TurnAroundPlaysOnceWhereItMayStart) {
    const double d = pet().turnDuration;
    // This first draw records the current facing. A turn starts only when a later draw finds a
    // different one.
    frameAt(10);
    pet().facing = -1;
    frameAt(10.01);
    // turnFrom holds the side being turned away from, here 1, while lastFacing already has the new
    // side.
    ASSERT_EQ(pet().turnFrom, 1);
    EXPECT_EQ(pet().turnStart, 10.01);
    EXPECT_EQ(pet().lastFacing, -1);
    EXPECT_EQ(shown(), view->turnFrames[0]);

    // Turning back while it plays does not restart it.
    pet().facing = 1;
    // At 0.6 of the turn, 4 * 0.6 = 2.4, so frame 2 is shown.
    frameAt(10.01 + d * 0.6);
    EXPECT_EQ(pet().turnFrom, 1);
    EXPECT_EQ(pet().turnStart, 10.01);
    EXPECT_EQ(shown(), view->turnFrames[2]);
    frameAt(10.01 + d * 1.01);
    EXPECT_FALSE(pet().turnFrom);

    // No turn-around in sit or fall, nor during a chase; the facing is still taken over.
    for (PetPose p : {PetPose::sit, PetPose::fall}) {
        pet().setState(p, 1e6, 1e6);
        pet().facing = -pet().facing;
        frameAt(20);
        EXPECT_FALSE(pet().turnFrom) << rawValue(p).toStdString();
        EXPECT_EQ(pet().lastFacing, pet().facing);
    }
    pet().setState(PetPose::walk, 1e6, 1e6);
    pet().chaseX = 500;
    pet().facing = -pet().facing;
    frameAt(30);
    EXPECT_FALSE(pet().turnFrom);
    // Has to be cleared, or the chase would also block the turn that the next step needs.
    pet().chaseX.reset();

    // A turn under way is dropped on the first frame of a pose without turns.
    pet().facing = -pet().facing;
    frameAt(40);
    ASSERT_TRUE(pet().turnFrom);
    pet().setState(PetPose::sit, 1e6, 1e6);
    frameAt(40.01);
    EXPECT_FALSE(pet().turnFrom);
}

TEST_F(DrawTest, ProgressCrouchRunAndSwat) {
    pet().setState(PetPose::happy, 1.6, 1.6);
    pet().stateTime = 0.8;
    frameAt(1);
    EXPECT_EQ(view->poseProgress, 1.0);
    pet().stateTime = 1.6;
    frameAt(1.1);
    EXPECT_EQ(view->poseProgress, 0.0);

    pet().setState(PetPose::jump, 99, 99);
    // Jump progress is stateTime over jumpDur: 0.25 / 0.5 gives 0.5. The later 0.8 / 0.5 would be
    // 1.6 and is held at 1.
    pet().jumpDur = 0.5;
    pet().stateTime = 0.25;
    frameAt(2);
    EXPECT_EQ(view->poseProgress, 0.5);
    pet().stateTime = 0.8;
    frameAt(2.1);
    EXPECT_EQ(view->poseProgress, 1.0);

    pet().setState(PetPose::idle, 3, 3);
    frameAt(3);
    EXPECT_FALSE(view->poseProgress);

    // The crouch before a chase: the start of the jump frames.
    pet().setState(PetPose::walk, 1e6, 1e6);
    pet().chaseX = 300;
    // The crouch lasts 0.22 s, so with the clock at 4 there are 0.11 s left. Progress runs from
    // 0.04 over a span of 0.18, giving 0.13 halfway, and with 10 jump frames that is frame 1.
    pet().crouchUntil = 4.11; // half of the crouch left
    frameAt(4);
    ASSERT_TRUE(view->poseProgress);
    EXPECT_NEAR(*view->poseProgress, 0.04 + 0.18 * 0.5, 1e-9);
    EXPECT_EQ(shown(), view->sprites.value({PetPose::jump, 1}).frames[1]); // floor(10 * 0.13)

    // Then the chase runs with the run frames.
    frameAt(4.2);
    EXPECT_FALSE(view->poseProgress);
    // Any frame of the run set will do, since which one is shown is not what this step checks.
    bool isRun = false;
    for (const SpriteFrame& f : view->extraSets[QStringLiteral("run")].frames)
        isRun = isRun || shown() == f;
    EXPECT_TRUE(isRun);
    pet().chaseX.reset();

    // A swat starts from its first frame whatever the clock says.
    pet().setState(PetPose::sit, 5, 5);
    pet().sitVariant = QStringLiteral("swat");
    // A loop driven by the clock could be at any frame at 123.45; a swat has to follow stateTime
    // so that the whole movement is seen from the start.
    pet().stateTime = 0;
    frameAt(123.45);
    EXPECT_EQ(shown(), frameOf(QStringLiteral("swat"), 0));
}

} // namespace
