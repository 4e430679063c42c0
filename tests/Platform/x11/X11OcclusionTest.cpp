// Whether a window is hidden behind others: the rule on window lists, and a view's frames under a real window
// manager and compositing manager (where the X server reports no occlusion) as other windows cover it.
#include "Platform/x11/X11Occlusion.h"

#include "Platform/layers/Layers.h"
#include "support/QtApp.h"
#include "support/XServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using platform::WindowInfo;
using platform::x11::fullyCovered;
using testsupport::XServer;

namespace {

WindowInfo window(quint32 number, QRectF frame, int layer = 0, std::optional<double> alpha = std::nullopt) {
    WindowInfo w;
    w.number = number;
    w.frame = frame;
    w.layer = layer;
    w.alpha = alpha;
    w.onScreen = true;
    return w;
}

TEST(FullyCovered, OnlyOpaqueOrdinaryWindowsInFrontHideAWindowWhole) {
    const QRectF ours(100, 100, 720, 480);
    const WindowInfo me = window(7, ours);
    struct Case {
        const char* what;
        std::vector<WindowInfo> frontToBack;
        bool covered;
    };
    const Case cases[] = {
        {"alone", {me}, false},
        {"one window over all of it", {window(1, QRectF(0, 0, 1000, 800)), me}, true},
        {"exactly its own frame", {window(1, ours), me}, true},
        {"the same window behind it", {me, window(1, QRectF(0, 0, 1000, 800))}, false},
        {"one pixel column left showing", {window(1, QRectF(101, 0, 1000, 800)), me}, false},
        {"a fractional edge short of it", {window(1, QRectF(100.5, 100, 720, 480)), me}, false},
        {"two halves together",
         {window(1, QRectF(0, 0, 460, 800)), window(2, QRectF(460, 50, 500, 700)), me},
         true},
        {"two halves with a gap",
         {window(1, QRectF(0, 0, 459, 800)), window(2, QRectF(460, 50, 500, 700)), me},
         false},
        {"a half in front and a half behind",
         {window(1, QRectF(0, 0, 460, 800)), me, window(2, QRectF(460, 50, 500, 700))},
         false},
        {"a translucent window", {window(1, QRectF(0, 0, 1000, 800), 0, 0.9), me}, false},
        {"an opacity of 1 set", {window(1, QRectF(0, 0, 1000, 800), 0, 1.0), me}, true},
        {"a dock or an overlay", {window(1, QRectF(0, 0, 1000, 800), 20), me}, false},
        {"a popup over all of it", {window(1, QRectF(0, 0, 1000, 800), 101), me}, false},
        {"not in the list", {window(1, QRectF(0, 0, 1000, 800))}, false},
        {"no area", {window(1, QRectF(0, 0, 1000, 800)), window(7, QRectF(200, 200, 0, 0))}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fullyCovered(7, c.frontToBack), c.covered) << c.what;
}

// A view in a window of its own on a private desktop with openbox and xcompmgr, spinning without end.
class CoveredView : public ::testing::Test {
protected:
    static XServer& server() {
        static XServer x;
        if (x.isRunning()) x.exportEnvironment();
        return x;
    }

    void SetUp() override {
        ASSERT_TRUE(server().isRunning()) << server().errorString().toStdString();
        ASSERT_TRUE(server().hasWindowManager());
        testsupport::ensureQtApp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // Runs the event loop until `condition` holds, at most ten seconds.
    static bool until(const std::function<bool()>& condition) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition()) return true;
        }
        return false;
    }
};

TEST_F(CoveredView, FramesStopBehindOtherWindowsAndWhileMinimisedAndResumeWhenSeen) {
    XServer& x = server();
    platform::layers::LayerEngine& engine = platform::layers::LayerEngine::shared();
    platform::layers::LayerHost view;
    view.setStopsWhenCovered(true);
    view.setGeometry(300, 200, 400, 300);
    auto spinner = platform::layers::Layer::make();
    spinner->setFrame(QRectF(150, 100, 100, 100));
    spinner->setBackgroundColor(Qt::red);
    view.rootLayer()->addSublayer(spinner);
    platform::layers::BasicAnimation spin(QStringLiteral("transform.rotation.z"), 0.0, 6.28, 1);
    spin.repeatCount = platform::layers::kRepeatForever;
    spinner->addAnimation(spin, QStringLiteral("spin"));
    view.show();
    ASSERT_TRUE(until([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    int paints = 0;
    QObject::connect(&view, &platform::layers::LayerHost::painted, [&] { ++paints; });
    ASSERT_TRUE(until([&] { return paints > 3; }));

    XServer::WindowOptions other;
    other.pid = 1;
    other.title = QStringLiteral("cover");
    // Over most of it: the view still shows at its bottom edge, so it goes on.
    const xcb_window_t cover = x.createWindow(QRect(200, 100, 600, 350), other);
    ASSERT_NE(cover, 0u);
    paints = 0;
    EXPECT_TRUE(until([&] { return paints > 3; }));
    EXPECT_TRUE(view.isOnScreen());

    // Over all of it: the frames stop.
    x.setGeometry(cover, QRect(200, 50, 600, 600));
    ASSERT_TRUE(until([&] { return !view.isOnScreen(); }));
    EXPECT_TRUE(until([&] { return !engine.isTicking(); }));

    // Moved half away: they run again.
    x.move(cover, QPoint(500, 50));
    ASSERT_TRUE(until([&] { return view.isOnScreen(); }));
    paints = 0;
    EXPECT_TRUE(until([&] { return paints > 3; }));

    // Covered again, then the cover goes away altogether.
    x.move(cover, QPoint(200, 50));
    ASSERT_TRUE(until([&] { return !engine.isTicking(); }));
    x.destroy(cover);
    ASSERT_TRUE(until([&] { return view.isOnScreen(); }));
    paints = 0;
    EXPECT_TRUE(until([&] { return paints > 3; }));

    // Minimised through the window manager, then shown again.
    x.minimize(quint32(view.winId()));
    ASSERT_TRUE(until([&] { return !view.isOnScreen(); }));
    EXPECT_TRUE(until([&] { return !engine.isTicking(); }));
    view.showNormal();
    ASSERT_TRUE(until([&] { return view.isOnScreen(); }));
    paints = 0;
    EXPECT_TRUE(until([&] { return paints > 3; }));
}

} // namespace
