// Pet input end to end: the real binary on a private X server, driven with the real pointer through
// xdotool: clicks, press-and-hold, drag and throw, and clicks beside the pet reaching the window below.
#include "support/AppHarness.h"
#include "support/XServer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

// Without a frame set the pet's mouse ellipse has radii 63.3 and 41.3 pt and its centre 33.3 pt
// above the feet; on a 1080 pt high screen a pet standing on the floor (y 0) has it at X y 1046.7.
constexpr int kPetX = 960;
constexpr int kHoverY = 1047;
constexpr int kHoverRx = 63; // 63.3

struct PetInputE2E : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        app.setEnv(QStringLiteral("VELU_TIMER"), QStringLiteral("1"));
        ASSERT_TRUE(app.busRunning());
        if (QProcess::execute(QStringLiteral("sh"),
                              {QStringLiteral("-c"), QStringLiteral("command -v xdotool >/dev/null")}) != 0)
            GTEST_SKIP() << "xdotool is not installed";
    }
    void TearDown() override {
        if (app.running()) {
            EXPECT_EQ(app.stop(SIGTERM), 0);
        }
    }

    // Starts the app and puts the pet, asleep so that it stays, on the floor at x 960.
    void startWithSleepingPet() {
        ASSERT_TRUE(app.start(x.display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForLine(QStringLiteral(" kondu · x 960 "))) << app.output().toStdString();
        const QString floor = QStringLiteral("[velu] zemine kondu · x 960 y 0");
        const int before = int(app.output().count(floor));
        ASSERT_TRUE(app.post(QStringLiteral("drop"), QStringLiteral("960,300,uyu")));
        ASSERT_TRUE(app.waitForLine(QStringLiteral("[velu] test: (960, 300) noktasından bırakıldı")));
        ASSERT_TRUE(waitForCount(floor, before + 1)) << app.output().toStdString();
    }

    // xdotool commands on the test's display; true when it ran cleanly.
    bool xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(x.processEnvironment());
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // The top-level window under the pointer as the X server routes a click there, input shapes included.
    xcb_window_t underPointer() {
        xcb_query_pointer_reply_t* r =
            xcb_query_pointer_reply(x.connection(), xcb_query_pointer(x.connection(), x.root()), nullptr);
        const xcb_window_t w = r ? r->child : xcb_window_t(XCB_WINDOW_NONE);
        free(r);
        return w;
    }
    // Moves the pointer and waits until the pet's hover test has switched the panel's input: a click
    // there then reaches the pet, or with `petTakes` false the window `below` (its top level).
    bool pointTo(int px, int py, bool petTakes = true) {
        if (!xdotool({QStringLiteral("mousemove"), QString::number(px), QString::number(py)})) return false;
        return x.waitUntil(
            [&] {
                const xcb_window_t w = underPointer();
                return petTakes ? w != XCB_WINDOW_NONE && w != below : w == below;
            },
            std::chrono::seconds(15));
    }

    // Polls the output until `holds` says yes; false on time-out or exit.
    bool waitUntil(const std::function<bool(const QString&)>& holds, int timeoutMs = 15000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!holds(app.output())) {
            if (deadline.hasExpired() || !app.running()) return holds(app.output());
            // Reading the app's output needs a wait on it; this text never comes.
            app.waitForLine(QStringLiteral("\u0001"), 50);
        }
        return true;
    }
    bool waitForCount(const QString& text, int count) {
        return waitUntil([&](const QString& out) { return out.count(text) >= count; });
    }

    XServer x; // 1920 x 1080, openbox and a compositing manager
    AppHarness app;
    xcb_window_t below = XCB_WINDOW_NONE; // the top level of a window under the pet, when a test has one
};

TEST_F(PetInputE2E, ClickPetAndClickThrough) {
    // A window over the lower part of the screen, under the pet, listening for button presses.
    const xcb_window_t listener = x.createWindow(QRect(0, 500, 1920, 580));
    ASSERT_NE(listener, 0u);
    const uint32_t mask[] = {XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(x.connection(), listener, XCB_CW_EVENT_MASK, mask);
    x.sync();
    below = x.topLevel(listener);
    startWithSleepingPet();

    auto pressesBelow = [&] {
        int n = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.connection())) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS) ++n;
            free(e);
        }
        return n;
    };
    pressesBelow();

    // One point beyond the ellipse's side (0.7 pt outside it), inside the pet's panel: the click
    // goes through to the window below.
    ASSERT_TRUE(pointTo(kPetX + kHoverRx + 1, kHoverY, false));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    int through = 0;
    EXPECT_TRUE(x.waitUntil([&] { return (through += pressesBelow()) > 0; })) << "the click did not pass";
    EXPECT_FALSE(app.output().contains(QStringLiteral("[velu] kısa tıklama")));

    // A point inside its side (1.3 pt within) the pet takes it: a short click.
    ASSERT_TRUE(pointTo(kPetX + kHoverRx - 1, kHoverY));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitForCount(QStringLiteral("[velu] kısa tıklama"), 1)) << app.output().toStdString();
    QThread::msleep(100);
    EXPECT_EQ(pressesBelow(), 0);

    // Press and hold in the middle: petted once, and the release is no click.
    ASSERT_TRUE(pointTo(kPetX, kHoverY));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(waitForCount(QStringLiteral("[velu] sevildi · bağ puanı 1"), 1))
        << app.output().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QThread::msleep(300);
    EXPECT_EQ(app.output().count(QStringLiteral("[velu] kısa tıklama")), 1) << app.output().toStdString();
    EXPECT_EQ(app.output().count(QStringLiteral("[velu] sevildi")), 1);
}

TEST_F(PetInputE2E, DragAndThrow) {
    startWithSleepingPet();
    ASSERT_TRUE(pointTo(kPetX, kHoverY));
    // Grab, lift it up and to the right in quick steps, and let go while still moving.
    QStringList drag{QStringLiteral("mousedown"), QStringLiteral("1")};
    int px = kPetX, py = kHoverY;
    for (int i = 0; i < 12; ++i) {
        px += 20;
        py -= 50;
        drag << QStringLiteral("sleep") << QStringLiteral("0.02") << QStringLiteral("mousemove")
             << QString::number(px) << QString::number(py);
    }
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(xdotool(drag));

    ASSERT_TRUE(waitForCount(QStringLiteral("[velu] bırakıldı"), 1)) << app.output().toStdString();
    const QString released = QStringLiteral("[velu] bırakıldı");
    ASSERT_TRUE(waitUntil([&](const QString& out) {
        return out.mid(out.indexOf(released)).contains(QStringLiteral("[velu] zemine kondu"));
    })) << app.output().toStdString();
    const QString out = app.output();
    EXPECT_FALSE(out.contains(QStringLiteral("[velu] kısa tıklama")));
    // Thrown up and to the right, it comes down well to the right of where it was released.
    QRegularExpression landed(QStringLiteral("\\[velu\\] zemine kondu · x (-?\\d+) y 0"));
    auto it = landed.globalMatch(out.mid(out.indexOf(QStringLiteral("[velu] bırakıldı"))));
    ASSERT_TRUE(it.hasNext()) << out.toStdString();
    const int x1 = it.next().captured(1).toInt();
    EXPECT_GT(x1, px) << out.toStdString();
}

} // namespace
