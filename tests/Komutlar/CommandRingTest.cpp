/*
 * Checks the ring of command chips at three levels: the pure geometry of chips, labels and screen
 * edges, the view's layers and closing times, and the whole ring with its window, mouse, keys and
 * log lines. Ring tests replace the pointer and button sources before opening, then drive the view
 * directly or through Qt events and follow the phase from open through closing to closed. Geometry
 * has y growing upwards, so points are flipped wherever they meet Qt events or images. The
 * snapshot test runs the shared layer engine on a hand-moved clock.
 */
#include "Komutlar/CommandRing.h"

#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/layers/Layers.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <gtest/gtest.h>

using testsupport::waitMs;

using namespace platform::layers;

namespace {

// Items start enabled and not on, with ids c0, c1 and so on; the symbols repeat after six.
std::vector<RingItem> items(int n) {
    const char* symbols[] = {"tray.and.arrow.down.fill", "laser.burst",         "alarm.fill",
                             "camera.viewfinder",        "cup.and.saucer.fill", "arrow.uturn.backward"};
    std::vector<RingItem> out;
    for (int i = 0; i < n; ++i)
        out.push_back(
            RingItem{QString("c%1").arg(i), QString("Label %1").arg(i), symbols[i % 6], true, false});
    return out;
}

const QRectF kFrame(0, 0, CommandRing::panelWidth, CommandRing::panelHeight);

class CommandRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        // Fixes full motion, so that durations and scales do not depend on the desktop's own
        // setting; TearDown removes the override for the tests that follow.
        platform::setReduceMotionOverride(false);
    }
    void TearDown() override { platform::setReduceMotionOverride(std::nullopt); }
};

TEST_F(CommandRingTest, ChipCentresFollowTheEllipse) {
    const QSizeF size = kFrame.size();
    auto near = [](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
    };
    // The panel is 814 by 314, so its middle is (407, 157) and a single chip sits 92 above it. Two
    // chips lie evenly about x 407: 53.25 to the left and 53.25 to the right.
    EXPECT_TRUE(near(RingView::centreFor(0, 1, size), QPointF(407, 249)));
    EXPECT_TRUE(near(RingView::centreFor(0, 2, size), QPointF(353.75, 240.38)));
    EXPECT_TRUE(near(RingView::centreFor(1, 2, size), QPointF(460.25, 240.38)));
    const double deg = 3.14159265358979 / 180;
    // Three chips share an arc centred on the top, 50 degrees apart: 140, 90, 40. Six go the whole
    // way round, clockwise from the top in steps of 60.
    EXPECT_NEAR(RingView::angleFor(0, 3), 140 * deg, 1e-9);
    EXPECT_NEAR(RingView::angleFor(2, 3), 40 * deg, 1e-9);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(RingView::angleFor(i, 6), (90 - 60 * i) * deg, 1e-9);
    // The hit test takes the first chip within 26 pt.
    const std::vector<QPointF> c{{100, 100}, {120, 100}};
    // This point is 10 from both chips, so the order decides. The next is 46 from the first and
    // exactly 26 from the second, which still counts; at 27 nothing is hit.
    EXPECT_EQ(RingView::chipAt(c, {110, 100}), 0);
    EXPECT_EQ(RingView::chipAt(c, {146, 100}), 1);
    EXPECT_EQ(RingView::chipAt(c, {147, 100}), std::nullopt);
}

TEST_F(CommandRingTest, CentreKeepsClearOfScreenEdges) {
    const QRectF frame(0, 0, 1920, 1080), visible(0, 40, 1920, 1015); // visible top at 1055
    // The centre stays 155 from the sides and 121 below the visible top: 1920 - 155 = 1765 and
    // 1055 - 121 = 934. At the bottom the 121 counts from the frame's edge at 0, not from the
    // visible area that starts at 40.
    EXPECT_EQ(CommandRing::clampedCentre({10, 10}, frame, visible), QPointF(155, 121));
    EXPECT_EQ(CommandRing::clampedCentre({1919, 1079}, frame, visible), QPointF(1765, 934));
    EXPECT_EQ(CommandRing::clampedCentre({400, 300}, frame, visible), QPointF(400, 300));
    // A screen too small for both limits: the upper one wins.
    EXPECT_EQ(CommandRing::clampedCentre({50, 50}, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200)),
              QPointF(45, 79));
}

TEST_F(CommandRingTest, APointOnTheSeamOfTwoScreensBelongsToTheRightOne) {
    const platform::ScreenInfo left{QRectF(0, 0, 1920, 1080), QRectF(0, 40, 1920, 1015), "left"};
    const platform::ScreenInfo right{QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), "right"};
    const std::vector<platform::ScreenInfo> both{left, right};
    // A screen owns its left and bottom edges but not its right and top ones, so x 1920 belongs to
    // one screen only, while x 3200 and y 1080 belong to none.
    const std::tuple<QPointF, const char*> cases[] = {
        {{0, 0}, "left"},     {{1919.5, 500}, "left"}, {{1920, 500}, "right"},
        {{3199, 0}, "right"}, {{3200, 500}, ""},       {{100, 1080}, ""},
    };
    for (auto [p, name] : cases) {
        const auto s = platform::screenAt(p, both);
        EXPECT_EQ(s ? s->name : QString(), QString(name)) << p.x() << "," << p.y();
    }
}

TEST_F(CommandRingTest, LabelsGoBesideThenAboveThenAreClamped) {
    RingView two(kFrame, items(2), 1);
    QPointF dir;
    QRectF r = two.pillRect(0, 60, {0, 0}, &dir);
    EXPECT_EQ(dir, QPointF(-1, 0));
    // The label's near end keeps 30 from the chip's centre, and dir tells on which side it was
    // put.
    EXPECT_DOUBLE_EQ(r.right(), two.centers()[0].x() - 30);
    r = two.pillRect(1, 60, {0, 0}, &dir);
    EXPECT_EQ(dir, QPointF(1, 0));
    // The screen ends just right of the right chip: its label goes above it.
    two.screenFrame = QRectF(0, 0, 500, 1000);
    // Beside the chip at x 460.25, a gap of 30 and a width of 60 would reach 550.25, past the
    // screen's end at 500.
    r = two.pillRect(1, 60, {0, 0}, &dir);
    EXPECT_EQ(dir, QPointF(0, 1));
    EXPECT_DOUBLE_EQ(r.y(), two.centers()[1].y() + 30);

    RingView three(kFrame, items(3), 1);
    three.pillRect(1, 60, {0, 0}, &dir);
    EXPECT_EQ(dir, QPointF(0, 1));
    RingView six(kFrame, items(6), 1);
    r = six.pillRect(3, 60, {0, 0}, &dir); // the bottom chip
    EXPECT_EQ(dir, QPointF(0, -1));
    // With y upwards, y() is the label's lower edge: 54 below the centre leaves the gap of 30 and
    // a label 24 high.
    EXPECT_DOUBLE_EQ(r.y(), six.centers()[3].y() - 54);

    // Fits nowhere: the last candidate's height, pushed inside the screen, sliding vertically.
    RingView edge(kFrame, items(2), 1);
    edge.screenFrame = QRectF(380, 0, 100, 1000);
    r = edge.pillRect(0, 300, {0, 0}, &dir);
    EXPECT_EQ(dir, QPointF(0, 1));
    // The left limit is 380 + 4 = 384, while a label 300 wide would have to start at 180 or less
    // to end on the screen. The limits cross, and keeping the label's start visible takes
    // precedence.
    EXPECT_DOUBLE_EQ(r.x(), 384); // lo wins over hi
}

TEST_F(CommandRingTest, CloseDurations) {
    RingView two(kFrame, items(2), 1);
    // The result is the closing time in seconds. With reduced motion a pick adds 0.3 to the plain
    // 0.16. Each case has its own view because the call also starts the animations.
    EXPECT_NEAR(two.animateClose(std::nullopt, false), 0.242, 1e-9);
    RingView picked(kFrame, items(2), 1);
    EXPECT_NEAR(picked.animateClose(0, false), 0.53, 1e-9);
    RingView reduced(kFrame, items(2), 1);
    EXPECT_NEAR(reduced.animateClose(std::nullopt, true), 0.16, 1e-9);
    RingView reducedPick(kFrame, items(2), 1);
    EXPECT_NEAR(reducedPick.animateClose(1, true), 0.46, 1e-9);
    RingView none(kFrame, {}, 1);
    // Without chips there is nothing to wait for.
    EXPECT_EQ(none.animateClose(std::nullopt, false), 0);
}

TEST_F(CommandRingTest, UnknownSymbolGivesADotAndColoursFollowState) {
    auto list = items(3);
    list[0].symbol = "no.such.symbol";
    list[1].on = true;
    list[2].enabled = false;
    RingView v(kFrame, list, 1);
    EXPECT_EQ(v.icons()[0]->bounds().size(), QSizeF(8, 8));
    EXPECT_EQ(v.icons()[1]->bounds().size(), QSizeF(24, 24));
    EXPECT_EQ(v.chips()[1]->backgroundColor().rgba(), QColor::fromRgbF(0.99f, 0.74f, 0.29f, 1).rgba());
    v.setHover(2, {0, 0});
    // A disabled chip still answers the pointer, but more weakly: it grows to 1.06, where an
    // enabled one grows to 1.15.
    EXPECT_NEAR(v.chips()[2]->backgroundColor().alphaF(), 0.66, 0.01);
    EXPECT_EQ(v.hover(), 2);
    EXPECT_NEAR(v.chips()[2]->value(u"transform.scale").toNumber(), 1.06, 1e-9);
    v.setHover(1, {0, 0});
    EXPECT_NEAR(v.chips()[1]->value(u"transform.scale").toNumber(), 1.15, 1e-9);
    // Moving the hover must also undo the previous chip's growth, or two chips would look chosen.
    EXPECT_NEAR(v.chips()[2]->value(u"transform.scale").toNumber(), 1.0, 1e-9);
}

TEST_F(CommandRingTest, PickClosesThenReportsAndOtherReleasesDoNot) {
    testsupport::CiktiYakala out;
    CommandRing ring;
    // Puts the pointer far from the window with its button up, so that the real mouse cannot hover
    // a chip or close the ring during the test.
    ring.mouseLocation = [] { return QPointF(-9999, -9999); };
    ring.leftButtonDown = [] { return false; };
    QStringList events;
    ring.onClose = [&] { events << "close"; };
    ring.onPick = [&](const QString& id) { events << "pick:" + id; };
    auto list = items(2);
    list[1].enabled = false;
    ring.open({400, 300}, list);
    ASSERT_EQ(ring.phase(), CommandRing::Phase::open);
    RingView* v = ring.view();
    ASSERT_TRUE(v);

    // Other buttons neither press nor pick a chip.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, QPointF viewPoint) {
        // Qt's event positions grow downwards from the top of the widget, the view's points
        // upwards from its bottom.
        const QPointF at(viewPoint.x(), v->height() - viewPoint.y());
        // The buttons argument is the state after the event, so a release reports none held.
        QMouseEvent e(type, at, v->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(v, &e);
    };
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        send(QEvent::MouseButtonPress, b, v->centers()[0]);
        EXPECT_EQ(v->pressed(), std::nullopt);
        send(QEvent::MouseButtonRelease, b, v->centers()[0]);
    }
    EXPECT_EQ(ring.phase(), CommandRing::Phase::open);
    // Pressed on one chip, released on the other: nothing picked.
    v->pressAt(v->centers()[0]);
    v->releaseAt(v->centers()[1]);
    // A disabled chip shakes and the ring stays.
    v->pressAt(v->centers()[1]);
    v->releaseAt(v->centers()[1]);
    EXPECT_EQ(ring.phase(), CommandRing::Phase::open);
    EXPECT_TRUE(events.isEmpty());

    v->pressAt(v->centers()[0]);
    v->releaseAt(v->centers()[0]);
    // Both callbacks have run by the time releaseAt returns, close before pick, while the ring is
    // still fading.
    EXPECT_EQ(events, (QStringList{"close", "pick:c0"}));
    EXPECT_EQ(ring.phase(), CommandRing::Phase::closing);
    EXPECT_EQ(out.say("[halka] kapandı · seçildi: c0"), 1);
    ring.close(std::nullopt, "again"); // closing: ignored
    EXPECT_EQ(events.size(), 2);
    QElapsedTimer t;
    // A picked close lasts 0.53 s; the bound of 500 ms below allows for the time already spent
    // since the release.
    t.start();
    EXPECT_TRUE(testsupport::bekle([&] { return ring.phase() == CommandRing::Phase::closed; }));
    EXPECT_GE(t.elapsed(), 500); // the pulse of the pick plus the fade
    EXPECT_EQ(ring.phase(), CommandRing::Phase::closed);
    EXPECT_FALSE(ring.panel()->isOnScreen());
}

TEST_F(CommandRingTest, ReopeningWhileClosingKeepsTheWindow) {
    testsupport::CiktiYakala out;
    CommandRing ring;
    ring.mouseLocation = [] { return QPointF(-9999, -9999); };
    ring.leftButtonDown = [] { return false; };
    ring.open({400, 300}, items(2));
    ring.view()->pressAt({5, 5}); // empty space
    EXPECT_EQ(out.say("[halka] kapandı · boşa tıklandı"), 1);
    ring.open({400, 300}, items(2));
    // Longer than the 0.242 s a plain close takes: if the first close still finished after the
    // reopening, the window would be gone by now.
    waitMs(400);
    EXPECT_EQ(ring.phase(), CommandRing::Phase::open);
    EXPECT_TRUE(ring.panel()->isOnScreen());
    const QStringList lines = out.satirlar();
    // Whether the window gets keyboard focus is up to the desktop, so either ending is accepted.
    EXPECT_TRUE(lines.contains("[halka] açıldı · 2 düğme, 2 etkin · klavye odağı: yok") ||
                lines.contains("[halka] açıldı · 2 düğme, 2 etkin · klavye odağı: var"));
    // Placed so that the ring's centre is the window's centre.
    EXPECT_EQ(ring.panel()->frame().center(), QPointF(400, 300));
}

TEST_F(CommandRingTest, KeysClose) {
    testsupport::CiktiYakala out;
    CommandRing ring;
    ring.mouseLocation = [] { return QPointF(-9999, -9999); };
    ring.leftButtonDown = [] { return false; };
    for (auto [key, reason] : {std::pair{Qt::Key_Escape, "Esc"}, std::pair{Qt::Key_A, "tuşa basıldı"}}) {
        // On the second pass the ring is still closing from the first key, so this also reopens it
        // midway.
        ring.open({400, 300}, items(2));
        // A modifier pressed on its own leaves the ring open.
        for (Qt::Key modifier : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta}) {
            QKeyEvent alone(QEvent::KeyPress, modifier, Qt::NoModifier);
            QCoreApplication::sendEvent(ring.view(), &alone);
        }
        EXPECT_EQ(ring.phase(), CommandRing::Phase::open);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(ring.view(), &press);
        EXPECT_EQ(out.say(QString("[halka] kapandı · ") + reason), 1);
        EXPECT_EQ(ring.phase(), CommandRing::Phase::closing);
    }
}

TEST_F(CommandRingTest, PollLetsClicksThroughExceptOverChips) {
    CommandRing ring;
    QPointF mouse(-9999, -9999);
    ring.mouseLocation = [&] { return mouse; };
    ring.leftButtonDown = [] { return false; };
    ring.open({400, 300}, items(2));
    ring.poll();
    // While the panel ignores the mouse, clicks reach the windows beneath it.
    EXPECT_TRUE(ring.panel()->ignoresMouseEvents());
    EXPECT_EQ(ring.view()->hover(), std::nullopt);
    // In a QRectF topLeft() is the corner with the smallest y, here the lower left, so adding a
    // view point gives a screen point. The extra 3 in each direction stays well inside the 26 of
    // the hit test.
    mouse = ring.panel()->frame().topLeft() + ring.view()->centers()[1] + QPointF(3, 3);
    ring.poll();
    EXPECT_FALSE(ring.panel()->ignoresMouseEvents());
    EXPECT_EQ(ring.view()->hover(), 1);
}

TEST_F(CommandRingTest, SnapshotShowsChipsAndLabel) {
    platform::ManualClock clock(100);
    LayerEngine::shared().setClock(&clock);
    RingView v(kFrame, items(2), 2);
    v.animateOpen(false);
    // Each animation is started, the clock moved beyond its end and one tick run, so the picture
    // shows settled layers without real waiting.
    clock.advance(2);
    LayerEngine::shared().tick();
    v.setHover(0, {0, 0});
    clock.advance(1);
    LayerEngine::shared().tick();
    const QByteArray png = platform::veluSnapshot(&v);
    // The engine is shared and holds a pointer to this test's local clock. It is released before
    // the first ASSERT, which could leave the test early.
    LayerEngine::shared().setClock(nullptr);
    ASSERT_FALSE(png.isEmpty());
    QImage img = QImage::fromData(png);
    ASSERT_EQ(img.size(), QSize(1628, 628));
    const QString dir = QDir::tempPath() + "/komut-snap";
    QDir().mkpath(dir);
    img.save(dir + "/ring.png");
    // The hovered chip is ink, the other paper-white (2x, y flipped).
    auto at = [&](QPointF viewPoint) {
        return img.pixelColor(int(viewPoint.x() * 2), int((314 - viewPoint.y()) * 2));
    };
    const QPointF c0 = v.centers()[0], c1 = v.centers()[1];
    // 15 from the centre is outside the icon, which reaches 12, or 13.8 when grown by 1.15, so the
    // sample shows the chip's own colour.
    const QColor hovered = at(c0 + QPointF(15, 0));
    const QColor plain = at(c1 + QPointF(15, 0));
    EXPECT_LT(hovered.lightness(), 90);
    EXPECT_GT(plain.lightness(), 220);
    const QColor background = at({20, 20});
    EXPECT_NEAR(background.redF(), 0.36, 0.02);
}

} // namespace
