/*
 * Checks how a folder of picture frames and its velu.json become a pet's animations and movement
 * numbers. The first tests call FrameSet's manifest functions alone, with JSON text or small
 * files. The rest write frames into a temporary folder and load them through a PetController into
 * a real PetView, then compare the controller's numbers with the view's sprites. The fixture has
 * to connect the view to the controller before a load and disconnect it afterwards. The last test
 * follows a new pet from its drop point down to a window.
 */
#include "Evcil/FrameSet.h"

#include "Evcil/PetController.h"
#include "Evcil/PetView.h"
#include "Platform/windows/OverlayPanel.h"
#include "support/CiktiYakala.h"
#include "support/FrameSetFixture.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using testsupport::writeFrames;
using testsupport::writeManifest;

namespace {

// One full turn of the walk or run phase, so a loop of n seconds gives a phase rate of kTau / n.
constexpr double kTau = 2 * std::numbers::pi;

// Text that does not parse gives an empty object, the same as an absent manifest, so a typo in a
// test's JSON would look like defaults.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// --- The manifest's numbers ---

TEST(FrameSetManifest, DefaultsWithoutAManifest) {
    const FrameSet::Tuning t = FrameSet::tuning({});
    // The default phase rate equals one cycle a second.
    EXPECT_FLOAT_EQ(t.walkPhaseRate, float(kTau));
    EXPECT_EQ(t.walkSpeed, 46);
    EXPECT_FLOAT_EQ(t.runPhaseRate, float(kTau));
    EXPECT_EQ(t.runSpeed, 150);
    EXPECT_EQ(t.turnDuration, 0.7);
    EXPECT_EQ(t.swatSeconds, 5.1);
    EXPECT_FALSE(t.hoverBox);
}

TEST(FrameSetManifest, ValuesAndTheirRejects) {
    const FrameSet::Tuning good = FrameSet::tuning(parse(R"({
        "walk": {"loop": 0.8}, "run": {"loop": 0.5}, "turn": {"loop": 0.4}, "swat": {"loop": 2.5},
        "walkSpeed": 52, "runSpeed": 180, "hover": [72, 42, 40]})"));
    // 2 pi / 0.8 = 7.853982, written out so that the formula is also checked against a plain
    // number.
    EXPECT_NEAR(good.walkPhaseRate, 7.853982f, 1e-5);
    EXPECT_FLOAT_EQ(good.walkPhaseRate, float(kTau / 0.8)); // computed in double, stored in float
    EXPECT_FLOAT_EQ(good.runPhaseRate, float(kTau / 0.5));
    EXPECT_EQ(good.turnDuration, 0.4);
    EXPECT_EQ(good.swatSeconds, 2.5);
    EXPECT_EQ(good.walkSpeed, 52);
    EXPECT_EQ(good.runSpeed, 180);
    EXPECT_EQ(good.hoverBox, (PetHoverBox{72, 42, 40}));
    // Any centre height is a place for the box, below the feet too.
    EXPECT_EQ(FrameSet::tuning(parse(R"({"hover": [72, 42, -12.5]})")).hoverBox,
              (PetHoverBox{72, 42, -12.5}));

    // Every rejected value takes its default (or leaves the box alone).
    const char* rejects[] = {
        R"({"walk": {"loop": 0}, "run": {"loop": -1}, "turn": {"loop": "0.4"}, "swat": 3,
            "walkSpeed": 0, "runSpeed": -150, "hover": [72, 42]})",
        R"({"walk": {"loop": null}, "run": [], "turn": {"loop": -0.4}, "swat": {"loop": 0},
            "walkSpeed": "52", "runSpeed": true, "hover": [72, 42, 40, 1]})",
        R"({"walk": {}, "turn": {"loop": true}, "hover": [72, 0, 40]})",
        R"({"hover": [72, 42, "40"]})",
        R"({"hover": [-72, 42, 40]})",
        R"({"hover": {"rx": 72, "ry": 42, "cy": 40}})",
    };
    // Each text spoils several values in its own way: zero, negative, wrong type, missing loop or
    // wrong number of hover entries. Values a text leaves out must come out as defaults too.
    for (const char* json : rejects) {
        const QJsonObject m = parse(json);
        // Makes sure the text itself parsed; otherwise the defaults below would prove nothing
        // about rejecting values.
        ASSERT_FALSE(m.isEmpty()) << json;
        const FrameSet::Tuning t = FrameSet::tuning(m);
        EXPECT_FLOAT_EQ(t.walkPhaseRate, float(kTau)) << json;
        EXPECT_FLOAT_EQ(t.runPhaseRate, float(kTau)) << json;
        EXPECT_EQ(t.walkSpeed, 46) << json;
        EXPECT_EQ(t.runSpeed, 150) << json;
        EXPECT_EQ(t.turnDuration, 0.7) << json;
        EXPECT_EQ(t.swatSeconds, 5.1) << json;
        EXPECT_FALSE(t.hoverBox) << json;
    }
}

TEST(FrameSetManifest, BrokenManifestFilesReadAsEmpty) {
    QTemporaryDir dir;
    const QString set = dir.path();
    EXPECT_TRUE(FrameSet::readManifest(set).isEmpty()); // missing
    // Valid JSON that is not an object counts as broken too, and one number too large for a double
    // discards the whole manifest.
    for (const char* text : {"not json", "[1, 2, 3]", "\"walk\"", "{\"walk\": ", "", "{\"a\": 1e999}"}) {
        writeManifest(set, text);
        EXPECT_TRUE(FrameSet::readManifest(set).isEmpty()) << text;
    }
    writeManifest(set, R"({"walkSpeed": 60})");
    // A good file in the same place is read, so the empty results above come from the content and
    // not from a wrong path.
    EXPECT_EQ(FrameSet::readManifest(set).value("walkSpeed").toDouble(), 60);
    // A folder where the file should be.
    QFile::remove(QDir(set).filePath("velu.json"));
    // The file has to be removed first, since a folder cannot be made under a name already taken.
    QDir(set).mkdir("velu.json");
    EXPECT_TRUE(FrameSet::readManifest(set).isEmpty());
}

TEST(FrameSetManifest, DisplayName) {
    // A last folder named kareler is skipped in favour of its parent's name; other folders give
    // their own name, and a trailing slash makes no difference.
    EXPECT_EQ(FrameSet::displayName("/data/hayvanlar/abc/kareler"), "abc");
    EXPECT_EQ(FrameSet::displayName("/data/hayvanlar/abc/kareler/"), "abc");
    EXPECT_EQ(FrameSet::displayName("/opt/tamsel/Resources/hazir"), "hazir");
    EXPECT_EQ(FrameSet::displayName("/tmp/set1/"), "set1");
}

// --- Loading into a real view ---

// The view renders with OpenGL: under Xvfb the xcb platform gives Mesa's.
struct FrameSetLoadTest : ::testing::Test {
    // The platform has to be chosen before ensureQtApp, because Qt reads QT_QPA_PLATFORM when the
    // application object is created. The view comes after that, as it needs the application.
    void SetUp() override {
        if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
        testsupport::ensureQtApp();
        QString error;
        ownView = PetView::create(QSizeF(240, 170), &error);
        ASSERT_TRUE(ownView) << "no renderer: " << error.toStdString();
        rig.pet->view = ownView.get();
        set = QDir(dir.path()).filePath("abc/kareler");
        QDir().mkpath(set);
    }
    // The controller holds a plain pointer while ownView owns the view. Members are destroyed in
    // reverse order, so the view goes before rig and the pointer must be cleared first.
    void TearDown() override { rig.pet->view = nullptr; }

    PetController& pet() { return *rig.pet; }
    // Looks only at the frames for facing 1. The [] lookup adds an empty set for a missing pose,
    // so a check that nothing was loaded must ask the map itself.
    const PetView::SpriteSet& sprite(PetPose p) const { return ownView->sprites[PetView::SpriteKey{p, 1}]; }

    testsupport::PetRig rig;
    std::unique_ptr<PetView> ownView;
    QTemporaryDir dir;
    QString set;
};

TEST_F(FrameSetLoadTest, LoadsASetAndTakesItsNumbers) {
    testsupport::CiktiYakala out;
    writeFrames(set, "walk", 12);
    writeFrames(set, "idle", 4);
    writeFrames(set, "sit", 3);
    writeFrames(set, "swat", 5);
    writeFrames(set, "turn", 2);
    writeManifest(set, R"({"walk": {"loop": 0.8}, "idle": {"loop": 2, "pingpong": true},
                           "swat": {"loop": 2.5}, "walkSpeed": 52, "hover": [72, 42, 40]})");
    // Sets up a turn in progress from 1 to -1. Loading has to drop it and make lastFacing agree
    // with facing, so that no old turn goes on with the new frames.
    pet().facing = -1;
    pet().turnFrom = 1;
    ASSERT_TRUE(pet().loadFrameSet(set));

    EXPECT_TRUE(pet().framesMode);
    EXPECT_TRUE(pet().useSprites);
    EXPECT_FLOAT_EQ(pet().walkPhaseRate, float(kTau / 0.8));
    EXPECT_EQ(pet().walkSpeed, 52);
    EXPECT_EQ(pet().hoverBox, (PetHoverBox{72, 42, 40}));
    EXPECT_EQ(pet().swatSeconds, 2.5);
    // The set has turn frames but its manifest gives no loop for them, so the duration is the
    // default and does not come from the frame count.
    EXPECT_EQ(pet().turnDuration, 0.7);
    EXPECT_TRUE(pet().hasExtraSet("swat"));
    EXPECT_FALSE(pet().hasExtraSet("run"));
    EXPECT_FALSE(pet().turnFrom);
    EXPECT_EQ(pet().lastFacing, -1);

    // Substitutes: sleep and happy borrow sit; the airborne poses stand still on the first idle frame.
    EXPECT_EQ(sprite(PetPose::walk).loopSeconds, 0.8);
    EXPECT_TRUE(sprite(PetPose::idle).pingPong);
    EXPECT_EQ(sprite(PetPose::sleep).frames.size(), 3u);
    EXPECT_EQ(sprite(PetPose::fall).frames.size(), 1u);
    EXPECT_EQ(sprite(PetPose::fall).loopSeconds, 0);
    // Equal cache keys show that the pose shares the idle picture and does not hold a copy of its
    // own.
    EXPECT_EQ(sprite(PetPose::fall).frames[0].cacheKey(), sprite(PetPose::idle).frames[0].cacheKey());
    EXPECT_TRUE(ownView->spriteLayerReady);
    EXPECT_TRUE(ownView->spriteLayerHidden() == false);

    // The load time differs between runs, so the line is matched by a pattern. Each kept part
    // takes 84 x 118 x 4 = 39,648 bytes, and 26 of them make 1,030,848.
    const QStringList lines = out.satirlar().filter(QStringLiteral("hazır kare yüklendi"));
    ASSERT_EQ(lines.size(), 1);
    // 26 frames of 480 x 340 kept as their drawn 84 x 118-pixel parts: 1 MB, not 16.
    const QRegularExpression re(
        QStringLiteral("^\\[velu\\] 26 hazır kare yüklendi \\(abc\\) · \\d+\\.\\d\\d sn · bellek 1 MB · "
                       "yürüme 52 nokta/sn$"));
    EXPECT_TRUE(re.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(FrameSetLoadTest, WithoutAManifestTheDefaultsApply) {
    writeFrames(set, "walk", 12);
    writeManifest(set, "{ this is not json");
    // Set to unusual numbers before the load, so that a box left alone can be told from one that
    // was reset.
    pet().hoverBox = PetHoverBox{10, 20, 30};
    ASSERT_TRUE(pet().loadFrameSet(set));
    EXPECT_FLOAT_EQ(pet().walkPhaseRate, float(kTau));
    EXPECT_EQ(pet().walkSpeed, 46);
    EXPECT_EQ(pet().runSpeed, 150);
    EXPECT_EQ(pet().turnDuration, 0.7);
    EXPECT_EQ(pet().swatSeconds, 5.1);
    EXPECT_EQ(pet().hoverBox, (PetHoverBox{10, 20, 30})); // left as it was
    EXPECT_EQ(sprite(PetPose::walk).loopSeconds, 0.5);    // 12 frames at 24 a second
    // Only walk frames: every other pose shows the first walk frame, still.
    EXPECT_EQ(sprite(PetPose::sleep).frames.size(), 1u);
    EXPECT_EQ(sprite(PetPose::sleep).frames[0].cacheKey(), sprite(PetPose::walk).frames[0].cacheKey());
}

TEST_F(FrameSetLoadTest, ZeroOrNegativeLoopsCountAsAbsent) {
    writeFrames(set, "walk", 6);
    writeFrames(set, "run", 6);
    writeFrames(set, "swat", 6);
    writeFrames(set, "turn", 6);
    // Dividing by a zero loop would make the phase rate infinite, and a speed of -46 would walk
    // the pet backwards.
    writeManifest(set, R"({"walk": {"loop": 0}, "run": {"loop": -0.5}, "swat": {"loop": 0},
                           "turn": {"loop": -1}, "walkSpeed": -46, "runSpeed": 0})");
    ASSERT_TRUE(pet().loadFrameSet(set));
    EXPECT_FLOAT_EQ(pet().walkPhaseRate, float(kTau));
    EXPECT_FLOAT_EQ(pet().runPhaseRate, float(kTau));
    EXPECT_EQ(pet().swatSeconds, 5.1);
    EXPECT_EQ(pet().turnDuration, 0.7);
    EXPECT_EQ(pet().walkSpeed, 46);
    EXPECT_EQ(pet().runSpeed, 150);
    // A walking pet still moves forward.
    rig.refresh();
    pet().pos = {500, 40};
    pet().setState(PetPose::walk, 5, 5);
    pet().tick(0.5);
    // The default 46 points a second for half a second is 23 points, from 500 to 523.
    EXPECT_EQ(pet().pos.x(), 523);
    EXPECT_GT(pet().walkPhase, 0);
}

TEST_F(FrameSetLoadTest, SetsWithoutIdleSitOrWalkLoadNothing) {
    testsupport::CiktiYakala out;
    writeFrames(set, "sleep", 4);
    writeFrames(set, "happy", 4);
    writeManifest(set, R"({"walkSpeed": 80})");
    // sleep and happy can borrow frames from other moves but cannot carry a set alone. The load
    // fails as a whole, so the valid walkSpeed of 80 is not taken over either.
    EXPECT_FALSE(pet().loadFrameSet(set));
    EXPECT_FALSE(pet().framesMode);
    EXPECT_EQ(pet().walkSpeed, 46);
    EXPECT_TRUE(ownView->sprites.isEmpty());

    // An empty folder, and a folder that does not exist.
    QTemporaryDir empty;
    EXPECT_FALSE(pet().loadFrameSet(empty.path()));
    EXPECT_FALSE(pet().loadFrameSet(QDir(empty.path()).filePath("missing")));
    EXPECT_TRUE(out.satirlar().filter("hazır kare").isEmpty());
}

TEST_F(FrameSetLoadTest, UnreadableFilesAreSkipped) {
    // 000.png and 001.PNG decode; the rest do not.
    writeFrames(set, "idle", 2);
    const QString idle = QDir(set).filePath("idle");
    // An extension in capitals still counts as a frame.
    QFile::rename(QDir(idle).filePath("001.png"), QDir(idle).filePath("001.PNG"));
    QFile junk(QDir(idle).filePath("002.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a picture");
    junk.close();
    QFile::link(QDir(idle).filePath("gone.png"), QDir(idle).filePath("003.png")); // dangling
    QFile notes(QDir(idle).filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("x");
    notes.close();
    QDir(idle).mkdir("004.png"); // a folder named like a frame

    ASSERT_TRUE(pet().loadFrameSet(set));
    // One bad entry does not fail the set: the text file posing as a picture, the dangling link,
    // the notes and the folder are passed over, and the two real pictures stay.
    EXPECT_EQ(sprite(PetPose::idle).frames.size(), 2u);
}

TEST_F(FrameSetLoadTest, FramesOfAnotherSizeStillLoad) {
    writeFrames(set, "walk", 3, QSize(240, 170));
    writeFrames(set, "idle", 2, QSize(961, 681));
    ASSERT_TRUE(pet().loadFrameSet(set));
    // Counted as kept: the drawn part of each frame.
    qint64 kept = 0;
    for (PetPose pose : {PetPose::walk, PetPose::idle})
        for (const SpriteFrame& f : sprite(pose).frames)
            kept += f.bytes();
    // The view's total must equal the sum over walk and idle alone. Poses that borrow their frames
    // add nothing to it.
    EXPECT_EQ(ownView->spriteMemoryBytes, kept);
    // Uncropped, the five frames would take 489,600 + 5,235,528 = 5,725,128 bytes.
    EXPECT_LT(kept, 3LL * 240 * 170 * 4 + 2LL * 961 * 681 * 4);
    // Cropping keeps the original canvas size with the frame.
    EXPECT_EQ(sprite(PetPose::idle).frames[0].canvas, QSize(961, 681));
}

TEST_F(FrameSetLoadTest, NoMoreIsLoadedThanASetHolds) {
    // The first frames of each move up to the move's bound, then up to the set's; frames larger than a
    // set's are passed over; the frames' memory is bounded too.
    writeFrames(set, "walk", 6, QSize(48, 40));
    writeFrames(set, "idle", 4, QSize(48, 40));
    writeFrames(set, "sit", 3, QSize(48, 40));
    writeFrames(set, "sleep", 1, QSize(101, 40));
    FrameSet::Limits limits;
    limits.framesPerMove = 5;
    limits.frames = 8;
    limits.frameSide = 100;
    // walk gives 5 of its 6 frames, which leaves room for 3 of idle's 4. sit finds the set full,
    // and sleep's only frame is 101 wide, over the side limit of 100.
    EXPECT_EQ(ownView->loadFrames(set, {}, limits), 8);
    EXPECT_EQ(sprite(PetPose::walk).frames.size(), 5u);
    EXPECT_EQ(sprite(PetPose::idle).frames.size(), 3u);
    EXPECT_EQ(sprite(PetPose::sit).frames.size(), 3u); // none of its own: idle's stand in
    EXPECT_EQ(sprite(PetPose::sleep).frames.size(), 3u);

    const auto& walk = sprite(PetPose::walk).frames;
    limits = {};
    // The bound is exactly the size of the first two walk frames, so reaching it is allowed and a
    // third frame would pass it. The sum is taken before the next load replaces the sprites that
    // walk refers to.
    limits.bytes = walk[0].bytes() + walk[1].bytes();
    EXPECT_EQ(ownView->loadFrames(set, {}, limits), 2);
    EXPECT_EQ(ownView->spriteMemoryBytes, limits.bytes);

    // The default limits admit all 14 frames, the 101-wide one included, so the smaller counts
    // above come from the limits.
    EXPECT_EQ(ownView->loadFrames(set, {}), 6 + 4 + 3 + 1);
}

TEST_F(FrameSetLoadTest, ASecondSetReplacesTheFirstAndAFailedOneKeepsIt) {
    writeFrames(set, "walk", 4);
    writeFrames(set, "run", 4);
    ASSERT_TRUE(pet().loadFrameSet(set));
    EXPECT_TRUE(pet().hasExtraSet("run"));

    const QString second = QDir(dir.path()).filePath("ikinci");
    writeFrames(second, "sit", 2);
    ASSERT_TRUE(pet().loadFrameSet(second));
    // The second set has no run folder, and nothing of the first set may show through.
    EXPECT_FALSE(pet().hasExtraSet("run"));
    EXPECT_EQ(sprite(PetPose::walk).frames.size(), 1u); // the still set from sit

    const QString broken = QDir(dir.path()).filePath("bozuk");
    writeFrames(broken, "sleep", 2);
    EXPECT_FALSE(pet().loadFrameSet(broken));
    // The failed set has only sleep, so the view keeps the two sit frames of the set before it.
    EXPECT_EQ(sprite(PetPose::sit).frames.size(), 2u);
}

TEST_F(FrameSetLoadTest, ArrivingPetLandsOnItsWindow) {
    testsupport::CiktiYakala out;
    writeFrames(set, "idle", 2);
    rig.addWindow(7, QRectF(300, 200, 800, 400)); // top at 600, 300...1100
    rig.refresh();
    pet().pos = {960, 40};
    pet().setState(PetPose::idle, 5, 5);
    pet().hiddenForFullscreen = true; // the swap runs at once
    auto* panel = new platform::OverlayPanel(3);
    pet().panel = panel;
    int landed = 0;
    // The drop point is 230 above the given one: 400 + 230 = 630, which is 30 above the window's
    // top edge at 600.
    pet().arrive(set, {600, 400}, 7, [&] { ++landed; });
    EXPECT_FALSE(panel->isOnScreen()); // still behind the full-screen window
    delete panel;
    EXPECT_EQ(pet().pos, QPointF(600, 630)); // 230 above the point
    EXPECT_EQ(pet().state, PetPose::fall);
    EXPECT_EQ(pet().arrivalOwner, std::optional<quint32>(7));
    EXPECT_EQ(out.say(QStringLiteral("[velu] yeni hayvan geliyor: (600, 630) noktasından düşüyor")), 1);
    // The callback waits for the landing; placing the pet in the air does not call it.
    EXPECT_EQ(landed, 0);

    pet().hiddenForFullscreen = false;
    ASSERT_TRUE(rig.untilLanded());
    EXPECT_EQ(pet().supportID, std::optional<quint32>(7));
    // Called once, when the pet has come to rest on window 7, the owner named in arrive.
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(pet().state, PetPose::happy);
    EXPECT_EQ(out.say(QStringLiteral("[velu] pencerenin üstüne (#7) kondu · x 600 y 600")), 1);

    // Near the top of the screen the drop point stays 70 pt below it.
    pet().hiddenForFullscreen = true;
    // 950 + 230 = 1180 would be above the screen, so the height is held at 1080 - 70 = 1010. This
    // arrival names no window and passes no callback.
    pet().arrive(set, {600, 950}, std::nullopt, nullptr);
    EXPECT_EQ(pet().pos, QPointF(600, 1010));
}

} // namespace
