// The pet end to end: the real binary on a private X server, dropped through its test hook onto real
// windows and the screen floor.
#include "support/AppHarness.h"
#include "support/FrameSetFixture.h"
#include "support/XServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

// Google Test builds a fresh fixture for each test, so no X server, bus or settings carry over.
// SetUp leaves the app unstarted: a test first creates its windows or sets more variables, then
// calls startApp().
struct PetDrop : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        app.setEnv(QStringLiteral("VELU_TIMER"), QStringLiteral("1"));
        ASSERT_TRUE(app.busRunning());
    }
    // Returns void because ASSERT_* needs it. Waiting for the first landing, at x 960, keeps that
    // fall from mixing with the drops a test posts afterwards.
    void startApp() {
        ASSERT_TRUE(app.start(x.display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        // The pet falls in from the top of the screen and lands first.
        ASSERT_TRUE(app.waitForLine(QStringLiteral(" kondu · x 960 "))) << app.output().toStdString();
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed or a test ended before the start, so there may be
        // no process to stop. A running one must exit with status 0 on SIGTERM.
        if (app.running()) {
            EXPECT_EQ(app.stop(SIGTERM), 0);
        }
    }

    // Declared before the app, so destroyed after it: the display outlives the harness that uses
    // it.
    XServer x; // 1920 x 1080, openbox and a compositing manager
    AppHarness app;
};

TEST_F(PetDrop, LandsOnTheTopEdgeOfTheWindowBelow) {
    // Top left (300, 400), 800 x 300: its top edge lies at y 1080 - 400 = 680 in y-up points.
    const xcb_window_t w = x.createWindow(QRect(300, 400, 800, 300));
    ASSERT_NE(w, 0u);
    startApp();

    // x 700 lies within the window's span of 300 to 1100, and y 900 is 220 points above its top
    // edge.
    ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("700,900")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[velu] test: (700, 900) noktasından bırakıldı")));
    // The window's id in the line ties the landing to this very window, not just to a matching
    // height.
    const QString landed = QStringLiteral("[velu] pencerenin üstüne (#%1) kondu · x 700 y 680").arg(w);
    EXPECT_TRUE(app.waitForLine(landed)) << app.output().toStdString();

    // Beside the window it falls to the floor, asleep when asked.
    ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("1500,,900,uyu")));
    // x 1500 is past the window's right edge at 1100, so nothing stops the fall before y 0. The
    // doubled comma in the text does not spoil the point.
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[velu] zemine kondu · x 1500 y 0")))
        << app.output().toStdString();

    // Texts without a usable point are ignored.
    ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("700")));
    ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("kedi,900")));
    // A valid drop sent last marks the end: once its line is out, the count below can tell whether
    // the two bad texts before it left one.
    ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("100,200")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[velu] test: (100, 200) noktasından bırakıldı")));
    // Three are the drops at 700, 1500 and 100; "700" and "kedi,900" add none.
    EXPECT_EQ(app.output().count(QStringLiteral("noktasından bırakıldı")), 3) << app.output().toStdString();
}

TEST_F(PetDrop, ClosingTheWindowUnderThePetDropsIt) {
    const xcb_window_t w = x.createWindow(QRect(300, 400, 800, 300));
    ASSERT_NE(w, 0u);
    startApp();
    ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("700,900")));
    // The pet has to be standing on the edge before the window goes, or there would be no edge to
    // lose.
    ASSERT_TRUE(app.waitForLine(QStringLiteral("kondu · x 700 y 680"))) << app.output().toStdString();
    x.destroy(w);
    x.sync();
    EXPECT_TRUE(app.waitForLine(
        QStringLiteral("[velu] üstünde durduğu kenar kayboldu (kapandı, küçüldü ya da örtüldü), düşüyor")))
        << app.output().toStdString();
    // x stays 700, which also tells this landing from the one at the start, at x 960.
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[velu] zemine kondu · x 700 y 0")))
        << app.output().toStdString();
}

TEST_F(PetDrop, HidesBehindAFullScreenWindow) {
    // Started before the window exists, so the pet lands in plain view and the lines below record
    // a change in each direction.
    startApp();
    const xcb_window_t w = x.createWindow(QRect(0, 0, 1920, 1080));
    ASSERT_NE(w, 0u);
    x.setFullscreen(w, true);
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[velu] tam ekran algılandı, saklandı")))
        << app.output().toStdString();
    x.destroy(w);
    x.sync();
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[velu] tam ekran bitti, geri geldi")))
        << app.output().toStdString();
}

TEST_F(PetDrop, StartsWithTheFrameSetItIsGiven) {
    QTemporaryDir dir;
    // The log names the set by the folder above the frames, hence the nested path and "(minnos)"
    // below.
    const QString set = QDir(dir.path()).filePath("minnos/kareler");
    testsupport::writeFrames(set, "walk", 8);
    testsupport::writeFrames(set, "idle", 4);
    testsupport::writeManifest(set, R"({"walkSpeed": 58, "hover": [72, 42, 40]})");
    // Set before the start, since a process gets its environment when it is launched.
    app.setEnv(QStringLiteral("VELU_FRAMES_DIR"), set);
    startApp();
    // Read once, without waiting: the lines about the set must be out by the first landing. The 12
    // is 8 walk plus 4 idle frames, and the 58 comes from the manifest.
    const QString out = app.output();
    EXPECT_TRUE(out.contains(QStringLiteral("[velu] 12 hazır kare yüklendi (minnos) · ")));
    EXPECT_TRUE(out.contains(QStringLiteral(" · bellek 7 MB · yürüme 58 nokta/sn"))) << out.toStdString();
}

TEST_F(PetDrop, WithoutFramesTheCodeBuiltCatIsDrawn) {
    QTemporaryDir dir;
    testsupport::writeFrames(dir.path(), "sleep", 2); // no idle, sit or walk
    app.setEnv(QStringLiteral("VELU_FRAMES_DIR"), dir.path());
    startApp();
    // The folder does hold frames, but sleep alone does not make a usable set, so it is reported
    // like an empty one.
    EXPECT_TRUE(
        app.output().contains(QStringLiteral("[velu] ") + dir.path() +
                              QStringLiteral(" içinde kare bulunamadı, kodla çizilen kediye dönülüyor")))
        << app.output().toStdString();
}

} // namespace
