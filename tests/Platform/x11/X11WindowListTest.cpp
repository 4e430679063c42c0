// The X11 window list, screens and overlay panels against a private Xvfb, with and without a window manager.
#include "Platform/x11/X11WindowList.h"

#include "Evcil/WorldTracker.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"
#include "Platform/x11/X11Stacking.h"
#include "Platform/x11/XcbReply.h"
#include "support/QtApp.h"
#include "support/XServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/shape.h>

using platform::WindowInfo;
using platform::x11::X11WindowList;
using testsupport::XServer;

namespace {

const QRect kPrimary(0, 0, 1920, 1080);
const QRect kSecond(1920, 0, 1280, 1024);

// Windows of another application: the tracker leaves this process's own windows out.
// No window manager and no compositing manager: the window list's own answers, nothing in between.
XServer::Options bareServer() {
    XServer::Options o;
    o.windowManager = false;
    o.compositor = false;
    return o;
}

XServer::WindowOptions foreignApp() {
    XServer::WindowOptions o;
    o.pid = 1;
    return o;
}

// The frame a window should be listed with: its client area grown by the decorations, in global y-up points.
QRectF expectedFrame(const XServer& x, xcb_window_t w, const QRect& primary = kPrimary) {
    const std::optional<QRect> g = x.clientGeometry(w);
    if (!g) return {};
    std::vector<quint32> e = x.frameExtents(w);
    if (e.empty()) e = {0, 0, 0, 0};
    const QRectF outer(g->x() - double(e[0]), g->y() - double(e[2]), g->width() + double(e[0] + e[1]),
                       g->height() + double(e[2] + e[3]));
    return platform::toGlobal(outer, QRectF(primary));
}

std::vector<quint32> numbers(const std::vector<WindowInfo>& list) {
    std::vector<quint32> out;
    for (const WindowInfo& w : list)
        out.push_back(w.number);
    return out;
}

const WindowInfo* find(const std::vector<WindowInfo>& list, quint32 number) {
    for (const WindowInfo& w : list)
        if (w.number == number) return &w;
    return nullptr;
}

// Each case runs once on a bare server and once under openbox.
class X11WindowListTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        XServer::Options o;
        o.windowManager = GetParam();
        server = std::make_unique<XServer>(o);
        ASSERT_TRUE(server->isRunning()) << server->errorString().toStdString();
        list = std::make_unique<X11WindowList>(server->connection(), server->root(),
                                               [] { return std::optional<QRectF>(kPrimary); });
    }

    std::vector<WindowInfo> windows() {
        std::optional<std::vector<WindowInfo>> l = list->onScreenWindows();
        EXPECT_TRUE(l.has_value());
        return l.value_or(std::vector<WindowInfo>{});
    }

    std::unique_ptr<XServer> server;
    std::unique_ptr<X11WindowList> list;
};

TEST_P(X11WindowListTest, ListsViewableWindowsFrontToBackWithTheirFacts) {
    XServer& x = *server;
    const xcb_window_t back = x.createWindow(QRect(100, 100, 400, 300));
    const xcb_window_t front = x.createWindow(QRect(300, 200, 500, 300));
    XServer::WindowOptions hiddenOpt;
    hiddenOpt.map = false;
    const xcb_window_t neverMapped = x.createWindow(QRect(50, 50, 300, 300), hiddenOpt);
    XServer::WindowOptions noPid;
    noPid.pid.reset();
    const xcb_window_t anonymous = x.createWindow(QRect(900, 100, 300, 300), noPid);
    XServer::WindowOptions dockOpt;
    dockOpt.type = QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_window_t dock = x.createWindow(QRect(0, 1040, 1920, 40), dockOpt);
    XServer::WindowOptions desktopOpt;
    desktopOpt.type = QStringLiteral("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_window_t desktop = x.createWindow(QRect(0, 0, 1920, 1080), desktopOpt);
    XServer::WindowOptions faintOpt;
    faintOpt.opacity = 0.5;
    const xcb_window_t faint = x.createWindow(QRect(1200, 500, 200, 200), faintOpt);
    XServer::WindowOptions popupOpt;
    popupOpt.overrideRedirect = true;
    const xcb_window_t popup = x.createWindow(QRect(10, 10, 150, 100), popupOpt);

    // The ordinary windows are listed in stacking order, front first. (A window manager may keep a new window
    // behind the focused one, so the order is set by raising them.)
    for (xcb_window_t w : {back, front, anonymous, faint})
        x.raise(w);
    auto ordinaryOrder = [&](const std::vector<WindowInfo>& l) {
        std::vector<quint32> order;
        for (quint32 n : numbers(l))
            if (n == back || n == front || n == anonymous || n == faint) order.push_back(n);
        return order;
    };
    EXPECT_TRUE(x.waitUntil([&] {
        return ordinaryOrder(windows()) == std::vector<quint32>{faint, anonymous, front, back};
    }));

    std::vector<WindowInfo> l = windows();
    EXPECT_EQ(list->lastListFromWindowManager(), GetParam());
    EXPECT_FALSE(find(l, neverMapped));
    EXPECT_FALSE(find(l, desktop));

    ASSERT_TRUE(find(l, back));
    const WindowInfo& b = *find(l, back);
    EXPECT_EQ(b.ownerPid, XServer::currentPid());
    EXPECT_EQ(b.layer, 0);
    EXPECT_FALSE(b.alpha);
    EXPECT_FALSE(b.fullscreen);
    EXPECT_TRUE(b.onScreen);
    EXPECT_EQ(b.frame, expectedFrame(x, back));
    if (GetParam()) {
        EXPECT_GT(b.frame.height(), 300); // the title bar belongs to the frame
    } else {
        EXPECT_EQ(b.frame, QRectF(100, 1080 - 400, 400, 300));
    }

    ASSERT_TRUE(find(l, anonymous));
    EXPECT_FALSE(find(l, anonymous)->ownerPid);
    ASSERT_TRUE(find(l, dock));
    EXPECT_GT(find(l, dock)->layer, 0);
    ASSERT_TRUE(find(l, faint));
    EXPECT_NEAR(find(l, faint)->alpha.value_or(-1), 0.5, 1e-6);
    if (!GetParam()) { // under a window manager an unmanaged popup is not in its list at all
        ASSERT_TRUE(find(l, popup));
        EXPECT_GT(find(l, popup)->layer, 0);
    }
}

TEST_P(X11WindowListTest, FollowsMovesRaisesUnmapsAndDestruction) {
    XServer& x = *server;
    const xcb_window_t a = x.createWindow(QRect(100, 100, 400, 300));
    const xcb_window_t b = x.createWindow(QRect(600, 100, 400, 300));
    // A window manager may hold a new window back behind the focused one; the raise settles the order.
    x.raise(b);
    EXPECT_TRUE(x.waitUntil([&] { return numbers(windows()) == std::vector<quint32>{b, a}; }));
    const quint64 before = list->roundTrips();
    windows();
    EXPECT_EQ(list->roundTrips() - before, 2u); // the list, then every detail of every window in one batch

    x.raise(a);
    EXPECT_TRUE(x.waitUntil([&] { return numbers(windows()) == std::vector<quint32>{a, b}; }));

    x.setGeometry(b, QRect(700, 300, 350, 250));
    EXPECT_TRUE(x.waitUntil([&] {
        const std::vector<WindowInfo> now = windows();
        return find(now, b) && find(now, b)->frame == expectedFrame(x, b) &&
               find(now, b)->frame.width() >= 350 && x.clientGeometry(b)->topLeft() != QPoint(600, 100);
    }));
    // The single-window description agrees (a window manager may still be settling the frame: ask again).
    std::optional<WindowInfo> one;
    EXPECT_TRUE(x.waitUntil([&] {
        one = list->describe(b);
        return one && one->frame == expectedFrame(x, b);
    })) << (one ? "described frame differs" : "no description");
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->onScreen);

    x.minimize(a);
    // A window manager iconifies in its own time.
    EXPECT_TRUE(x.waitUntil([&] { return numbers(windows()) == std::vector<quint32>{b}; }));
    EXPECT_TRUE(x.waitUntil([&] { return list->describe(a) && !list->describe(a)->onScreen; }));
    ASSERT_TRUE(list->describe(a));
    EXPECT_FALSE(list->describe(a)->onScreen);

    x.destroy(b);
    EXPECT_TRUE(x.waitUntil([&] { return windows().empty(); }));
    EXPECT_FALSE(list->describe(b));
    EXPECT_FALSE(list->describe(0));
}

TEST_P(X11WindowListTest, FullScreenWindowsAreFlaggedAndCoverTheScreen) {
    XServer& x = *server;
    const xcb_window_t w = x.createWindow(QRect(200, 200, 600, 400), foreignApp());
    x.setFullscreen(w, true);
    EXPECT_TRUE(x.waitUntil([&] {
        const std::vector<WindowInfo> l = windows();
        return l.size() == 1 && l[0].fullscreen && l[0].frame == QRectF(0, 0, 1920, 1080);
    })) << "frame "
        << windows().at(0).frame.width() << "x" << windows().at(0).frame.height();
    // The state is the whole truth only where a window manager keeps it.
    EXPECT_EQ(windows().at(0).fullscreenKnown, GetParam());
    EXPECT_EQ(list->describe(w)->fullscreenKnown, GetParam());

    WorldTracker tracker(std::shared_ptr<platform::WindowList>(list.release()), [] {
        return std::vector<platform::ScreenInfo>{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), "a"}};
    });
    tracker.refresh(1);
    EXPECT_EQ(tracker.fullscreenRects, (std::vector<QRectF>{QRectF(0, 0, 1920, 1080)}));
}

// Windows of real desktops: many never name their process, and GTK's own decorations wrap a window in an
// invisible shadow margin. The pet stands on both, on the edge the user sees.
TEST_P(X11WindowListTest, AnonymousAndShadowedWindowsGiveEdgesWhereTheyShow) {
    XServer& x = *server;
    XServer::WindowOptions noPid;
    noPid.pid.reset();
    const xcb_window_t anonymous = x.createWindow(QRect(100, 300, 500, 400), noPid);
    const xcb_window_t shadowed = x.createWindow(QRect(900, 300, 600, 400), foreignApp());
    ASSERT_TRUE(anonymous && shadowed);
    // What each would be without the margin: its client area with any window-manager frame.
    const QRectF plain = expectedFrame(x, shadowed);
    x.setCardinal(shadowed, "_GTK_FRAME_EXTENTS", {20, 22, 26, 30}); // left, right, top, bottom
    x.sync();

    const QRectF seen(plain.x() + 20, plain.y() + 30, plain.width() - 42, plain.height() - 56);
    WorldTracker tracker(std::shared_ptr<platform::WindowList>(list.release()), [] {
        return std::vector<platform::ScreenInfo>{{QRectF(0, 0, 1920, 1080), QRectF(0, 40, 1920, 1010), "a"}};
    });
    EXPECT_TRUE(x.waitUntil([&] {
        tracker.refresh(1);
        return tracker.window(anonymous) && tracker.window(shadowed) &&
               tracker.window(shadowed)->frame == seen;
    }));
    auto edgeOf = [&](xcb_window_t w) -> std::optional<Surface> {
        for (const Surface& s : tracker.surfaces)
            if (s.ownerID == w) return s;
        return std::nullopt;
    };
    const std::optional<Surface> anonymousEdge = edgeOf(anonymous);
    ASSERT_TRUE(anonymousEdge);
    const QRectF anonymousFrame = expectedFrame(x, anonymous);
    EXPECT_EQ(anonymousEdge->y, anonymousFrame.y() + anonymousFrame.height());

    const std::optional<Surface> shadowedEdge = edgeOf(shadowed);
    ASSERT_TRUE(shadowedEdge);
    EXPECT_EQ(shadowedEdge->y, plain.y() + plain.height() - 26); // 26 px lower than the X geometry's top
    EXPECT_EQ(shadowedEdge->minX, plain.x() + 20);
    EXPECT_EQ(shadowedEdge->maxX, plain.x() + plain.width() - 22);
    // Following the window between scans gives the same visible frame.
    EXPECT_EQ(tracker.quickFrame(shadowed), seen);

    // A margin as wide as the window itself is not believed.
    x.setCardinal(shadowed, "_GTK_FRAME_EXTENTS", {300, 300, 26, 30});
    x.sync();
    tracker.refresh(2);
    ASSERT_TRUE(tracker.window(shadowed));
    EXPECT_EQ(tracker.window(shadowed)->frame, plain);
}

// xfwm4 keeps no stacking list while it manages a single window: that window is still listed by its own
// number, with its state, not as the window manager's frame around it.
TEST(X11WindowListUnderXfwm4, ASingleWindowIsListedAsItself) {
    if (QStandardPaths::findExecutable(QStringLiteral("xfwm4")).isEmpty()) GTEST_SKIP() << "no xfwm4";
    XServer::Options o;
    o.manager = XServer::WindowManager::xfwm4;
    XServer x(o);
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    X11WindowList list(x.connection(), x.root(), [] { return std::optional<QRectF>(kPrimary); });
    const xcb_window_t w = x.createWindow(QRect(300, 200, 600, 400), foreignApp());
    x.setFullscreen(w, true);
    std::optional<std::vector<WindowInfo>> l;
    EXPECT_TRUE(x.waitUntil([&] {
        l = list.onScreenWindows();
        return l && l->size() == 1 && l->front().fullscreen;
    })) << (l && !l->empty() ? l->front().number : 0)
        << " listed, not " << w;
    ASSERT_TRUE(l && l->size() == 1);
    EXPECT_EQ(l->front().number, w);
    EXPECT_TRUE(l->front().fullscreenKnown);
    EXPECT_TRUE(list.lastListFromWindowManager());
}

INSTANTIATE_TEST_SUITE_P(X11, X11WindowListTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("UnderOpenbox") : std::string("NoWindowManager");
                         });

// What an EWMH window manager leaves on the root: a check window naming itself (returned) and a stacking
// list, bottom to top.
static xcb_window_t pretendWindowManager(XServer& x, std::vector<quint32> stacking) {
    XServer::WindowOptions checkOpt;
    checkOpt.map = false;
    const xcb_window_t check = x.createWindow(QRect(0, 0, 1, 1), checkOpt);
    auto setWindows = [&](xcb_window_t on, const char* prop, std::vector<quint32> v) {
        xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, on, x.atom(prop), XCB_ATOM_WINDOW, 32,
                            uint32_t(v.size()), v.data());
    };
    setWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
    setWindows(x.root(), "_NET_SUPPORTING_WM_CHECK", {check});
    setWindows(x.root(), "_NET_CLIENT_LIST_STACKING", std::move(stacking));
    return check;
}

// A client list that names windows which are gone, and properties of the wrong type or length: those windows
// or values are left out without a fuss. A check window that points nowhere means no window manager.
TEST(X11WindowList, SkipsVanishedWindowsAndMalformedProperties) {
    XServer x(bareServer());
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    X11WindowList list(x.connection(), x.root(), [] { return std::optional<QRectF>(kPrimary); });

    const xcb_window_t good = x.createWindow(QRect(100, 100, 400, 300));
    const xcb_window_t odd = x.createWindow(QRect(600, 100, 400, 300));
    const xcb_window_t gone = x.createWindow(QRect(100, 500, 400, 300));
    x.destroy(gone);
    // A pretend window manager with a dead entry in its stacking list.
    const xcb_window_t check = pretendWindowManager(x, {good, gone, odd});
    xcb_connection_t* c = x.connection();
    // Wrong type, wrong format and wrong length.
    const char text[] = "1234";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, odd, x.atom("_NET_WM_PID"), XCB_ATOM_STRING, 8, 4, text);
    const quint16 shortState[] = {1, 2};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, odd, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 16, 2,
                        shortState);
    x.setCardinal(odd, "_NET_FRAME_EXTENTS", {5, 5});
    x.setCardinal(good, "_NET_FRAME_EXTENTS", {0xFFFFFFF0u, 0, 0, 0});
    x.sync();

    std::optional<std::vector<WindowInfo>> l = list.onScreenWindows();
    ASSERT_TRUE(l);
    EXPECT_TRUE(list.lastListFromWindowManager());
    EXPECT_EQ(numbers(*l), (std::vector<quint32>{odd, good}));
    EXPECT_FALSE((*l)[0].ownerPid);
    EXPECT_FALSE((*l)[0].fullscreen);
    EXPECT_EQ((*l)[0].frame, QRectF(600, 1080 - 400, 400, 300));
    EXPECT_EQ((*l)[1].frame, QRectF(100, 1080 - 400, 400, 300)); // absurd extents are not believed
    EXPECT_FALSE(list.describe(gone));
    // What the server shows there is the window's background.
    const QImage shot = x.grab(QRect(200, 200, 2, 2));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0x33, 0x66, 0x99));

    // The "window manager" goes away and leaves its root properties behind: a list that trusted it before
    // does not trust it any more, nor does a new one.
    x.destroy(check);
    l = list.onScreenWindows();
    ASSERT_TRUE(l);
    EXPECT_FALSE(list.lastListFromWindowManager());
    X11WindowList fresh(x.connection(), x.root(), [] { return std::optional<QRectF>(kPrimary); });
    l = fresh.onScreenWindows();
    ASSERT_TRUE(l);
    EXPECT_FALSE(fresh.lastListFromWindowManager());
    EXPECT_EQ(numbers(*l), (std::vector<quint32>{odd, good}));
}

// A window manager that keeps the windows of other workspaces mapped (for live previews): only those of the
// current workspace, and those on every workspace, are on screen.
TEST(X11WindowList, WindowsOfOtherWorkspacesAreNotOnScreen) {
    XServer x(bareServer());
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    X11WindowList list(x.connection(), x.root(), [] { return std::optional<QRectF>(kPrimary); });
    const xcb_window_t here = x.createWindow(QRect(100, 100, 400, 300));
    const xcb_window_t there = x.createWindow(QRect(0, 0, 1920, 1080));
    const xcb_window_t everywhere = x.createWindow(QRect(600, 100, 400, 300));
    const xcb_window_t unsaid = x.createWindow(QRect(100, 500, 400, 300));
    pretendWindowManager(x, {unsaid, here, everywhere, there});
    x.setCardinal(here, "_NET_WM_DESKTOP", {0});
    x.setCardinal(there, "_NET_WM_DESKTOP", {1});
    x.setCardinal(everywhere, "_NET_WM_DESKTOP", {0xFFFFFFFFu});

    const struct {
        quint32 current;
        std::vector<quint32> listed;
    } cases[] = {
        {0, {everywhere, here, unsaid}},
        {1, {there, everywhere, unsaid}},
    };
    for (const auto& k : cases) {
        x.setCardinal(x.root(), "_NET_CURRENT_DESKTOP", {k.current});
        x.sync();
        const std::optional<std::vector<WindowInfo>> l = list.onScreenWindows();
        ASSERT_TRUE(l);
        EXPECT_EQ(numbers(*l), k.listed) << "workspace " << k.current;
        const std::optional<WindowInfo> d = list.describe(there);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->onScreen, k.current == 1) << "workspace " << k.current;
    }
}

// On a scaled screen the server counts device pixels while the screens, and so global points, are in logical
// pixels: frames are scaled by the screen that holds them, about that screen's top-left corner.
TEST(X11WindowList, FramesOnScaledScreensAreInLogicalPixels) {
    using platform::x11::deviceToLogical;
    using platform::x11::ScreenScale;
    const ScreenScale left{QPointF(0, 0), QSizeF(1920, 1080), 2};
    const ScreenScale right{QPointF(1920, 0), QSizeF(2560, 2048), 2};
    const ScreenScale plain{QPointF(0, 0), QSizeF(1920, 1080), 1};
    struct Case {
        const char* what;
        QRectF device;
        std::vector<ScreenScale> screens;
        QRectF logical;
    } cases[] = {
        {"first screen", QRectF(200, 200, 600, 400), {left, right}, QRectF(100, 100, 300, 200)},
        {"second screen, from its own corner",
         QRectF(2120, 100, 400, 200),
         {left, right},
         QRectF(2020, 50, 200, 100)},
        {"centre on no screen: the first one's scale",
         QRectF(5000, 100, 400, 200),
         {left, right},
         QRectF(2500, 50, 200, 100)},
        {"unscaled", QRectF(200, 200, 600, 400), {plain}, QRectF(200, 200, 600, 400)},
        {"no screens", QRectF(200, 200, 600, 400), {}, QRectF(200, 200, 600, 400)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceToLogical(c.device, c.screens), c.logical) << c.what;

    // Through the real list and the single-window query: a 1920 x 1080 device screen shown as 960 x 540.
    XServer x(bareServer());
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    X11WindowList list(
        x.connection(), x.root(), [] { return std::optional<QRectF>(QRectF(0, 0, 960, 540)); },
        [&] { return std::vector<ScreenScale>{left}; });
    const xcb_window_t w = x.createWindow(QRect(200, 200, 600, 400));
    x.sync();
    std::optional<std::vector<WindowInfo>> l = list.onScreenWindows();
    ASSERT_TRUE(l);
    ASSERT_TRUE(find(*l, w));
    EXPECT_EQ(find(*l, w)->frame, QRectF(100, 540 - 300, 300, 200));
    ASSERT_TRUE(list.describe(w));
    EXPECT_EQ(list.describe(w)->frame, QRectF(100, 540 - 300, 300, 200));
}

// Everything together on a wide server split into two monitors of different sizes, as the application sees it
// through Qt. One server and one application object serve every test below.
class QtOnX11 : public ::testing::Test {
protected:
    static XServer& server() {
        static XServer x([] {
            XServer::Options o;
            o.screenSize = QSize(3200, 1080);
            o.monitors = {kPrimary, kSecond};
            o.windowManager = true;
            return o;
        }());
        if (x.isRunning()) x.exportEnvironment();
        return x;
    }

    void SetUp() override {
        ASSERT_TRUE(server().isRunning()) << server().errorString().toStdString();
        testsupport::ensureQtApp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    static void settle(int ms = 50) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_F(QtOnX11, ScreensAreInGlobalPointsWithThePrimaryFirst) {
    const std::vector<platform::ScreenInfo> s = platform::screens();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].frame, QRectF(0, 0, 1920, 1080));
    // 1024 high with its top at the desktop's top: its bottom is 56 pt above the first screen's bottom.
    EXPECT_EQ(s[1].frame, QRectF(1920, 56, 1280, 1024));
    EXPECT_EQ(platform::mainScreen()->frame, s[0].frame);
    EXPECT_EQ(platform::toGlobal(QPointF(10, 20)), QPointF(10, 1060));
    EXPECT_EQ(platform::fromGlobal(platform::toGlobal(QRectF(1, 2, 3, 4))), QRectF(1, 2, 3, 4));
}

TEST_F(QtOnX11, TrackerSeesOtherWindowsOnBothScreensButNotOurPanels) {
    XServer& x = server();
    const xcb_window_t left = x.createWindow(QRect(200, 300, 500, 400), foreignApp());
    const xcb_window_t right = x.createWindow(QRect(2100, 100, 600, 300), foreignApp());
    const xcb_window_t mine = x.createWindow(QRect(800, 300, 300, 300)); // this process's own

    platform::OverlayPanel panel(3);
    panel.setFrame(QRectF(300, 200, 240, 170));
    panel.orderFront();
    settle();
    ASSERT_NE(panel.windowNumber(), 0u);

    WorldTracker tracker;
    tracker.refresh(1);
    EXPECT_FALSE(tracker.window(panel.windowNumber()));
    ASSERT_TRUE(tracker.window(left));
    ASSERT_TRUE(tracker.window(right));
    EXPECT_FALSE(tracker.window(mine));
    const QRectF rightFrame = tracker.window(right)->frame;
    EXPECT_EQ(rightFrame, expectedFrame(x, right));
    // Its top edge lies on the second screen and is clipped to it.
    bool onSecond = false;
    for (const Surface& s : tracker.surfaces)
        if (s.ownerID == right) onSecond = s.minX >= 1920 && s.y == rightFrame.y() + rightFrame.height();
    EXPECT_TRUE(onSecond);
    EXPECT_EQ(tracker.surfaces.size(), 4u); // one edge each, then the two floors

    tracker.ownSurfaceWindows = {mine};
    tracker.refresh(2);
    ASSERT_TRUE(tracker.window(mine));
    EXPECT_EQ(tracker.window(mine)->frame, expectedFrame(x, mine));

    EXPECT_EQ(tracker.quickFrame(left), expectedFrame(x, left));
    x.minimize(left);
    EXPECT_FALSE(tracker.quickFrame(left));
    x.destroy(mine);
    EXPECT_FALSE(tracker.quickFrame(mine));
    x.destroy(left);
    x.destroy(right);
}

TEST_F(QtOnX11, OverlayPanelIsAnUnlistedOmnipresentWindowThatLetsClicksThrough) {
    XServer& x = server();
    platform::OverlayPanel panel(3);
    panel.setIgnoresMouseEvents(true);
    panel.setFrame(QRectF(100, 50, 240, 170)); // y up: its top is at 220, so 860 from the desktop's top
    panel.orderFront();
    const xcb_window_t id = panel.windowNumber();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(x.waitUntil([&] {
        settle(5);
        return x.isViewable(id);
    }));
    EXPECT_TRUE(panel.isOnScreen());

    // The window manager leaves it alone: no frame, exactly where it was put, on every workspace.
    ASSERT_TRUE(x.waitUntil([&] {
        settle(5);
        return x.isViewable(id);
    }));
    settle(200);
    auto attributes = platform::x11::take<xcb_get_window_attributes_reply_t>(
        x.connection(), xcb_get_window_attributes_reply, xcb_get_window_attributes(x.connection(), id));
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    EXPECT_TRUE(x.frameExtents(id).empty());
    const std::vector<xcb_window_t> top = x.stackingOrder();
    EXPECT_NE(std::find(top.begin(), top.end(), id), top.end()); // a child of the root, not of a frame
    EXPECT_EQ(x.property32(id, "_NET_WM_DESKTOP"), (std::vector<quint32>{0xFFFFFFFFu}));
    EXPECT_EQ(x.clientGeometry(id), QRect(100, 860, 240, 170));
    EXPECT_EQ(panel.frame(), QRectF(100, 50, 240, 170));

    auto inputRects = [&] {
        auto cookie = xcb_shape_get_rectangles(x.connection(), id, XCB_SHAPE_SK_INPUT);
        xcb_shape_get_rectangles_reply_t* r = xcb_shape_get_rectangles_reply(x.connection(), cookie, nullptr);
        const int n = r ? int(r->rectangles_len) : -1;
        std::free(r);
        return n;
    };
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return inputRects() == 0;
    }));
    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.ignoresMouseEvents());
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return inputRects() >= 1;
    }));
    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return inputRects() == 0;
    }));

    // Withdrawn and shown again: the window manager forgot the states, the panel states them again.
    panel.orderOut();
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return !x.isViewable(id);
    }));
    EXPECT_FALSE(panel.isOnScreen());
    panel.orderFront();
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return x.isViewable(id);
    }));
    EXPECT_EQ(inputRects(), 0); // still click-through
}

TEST_F(QtOnX11, PanelsStackByLevel) {
    XServer& x = server();
    platform::OverlayPanel dot(4), pet(3), snow(2);
    for (platform::OverlayPanel* p : {&dot, &pet, &snow}) {
        p->setFrame(QRectF(400, 400, 200, 200));
        p->orderFront(); // the laser dot first, the snow last
    }
    auto stackIndex = [&](quint32 id) {
        const std::vector<xcb_window_t> s = x.stackingOrder();
        return int(std::find(s.begin(), s.end(), id) - s.begin());
    };
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        const int d = stackIndex(dot.windowNumber()), p = stackIndex(pet.windowNumber()),
                  s = stackIndex(snow.windowNumber());
        return s < p && p < d;
    }));
    // A window the window manager maps and raises over them: they go back above it, in their order.
    const xcb_window_t other = x.createWindow(QRect(350, 350, 300, 300), foreignApp());
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        const std::vector<xcb_window_t> s = x.stackingOrder();
        const int frame = int(std::find(s.begin(), s.end(), x.topLevel(other)) - s.begin());
        const int d = stackIndex(dot.windowNumber()), p = stackIndex(pet.windowNumber()),
                  sn = stackIndex(snow.windowNumber());
        return frame < sn && sn < p && p < d;
    }));
    x.destroy(other);
}

// A walking pet moves its panel every frame. Neither the toolkit (which reads the screens again for any
// configure the root reports) nor the panels' own stacking watch may take that for a change.
TEST_F(QtOnX11, MovingAPanelIsNoScreenChangeAndNoRestack) {
    XServer& x = server();
    platform::OverlayPanel pet(3);
    pet.setFrame(QRectF(300, 200, 240, 170));
    pet.orderFront();
    ASSERT_TRUE(x.waitUntil([&] {
        settle(5);
        return x.isViewable(pet.windowNumber());
    }));
    settle(200);

    static int screenReads = 0;
    screenReads = 0;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.screen.debug=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("qt.qpa.screen") &&
                text.contains(QLatin1String("initializeScreens")))
                ++screenReads;
        });
    const int checks = platform::OverlayPanel::restackChecks();
    for (int i = 1; i <= 20; ++i) {
        pet.setFrame(QRectF(300 + 4 * i, 200, 240, 170));
        x.sync();
        settle(10);
    }
    settle(200);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(screenReads, 0);
    EXPECT_EQ(platform::OverlayPanel::restackChecks(), checks);
    EXPECT_EQ(x.clientGeometry(pet.windowNumber()), QRect(380, 1080 - 370, 240, 170));

    // Another program's window still gets its answer.
    const xcb_window_t other = x.createWindow(QRect(350, 350, 300, 300), foreignApp());
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return platform::OverlayPanel::restackChecks() > checks;
    }));
    x.destroy(other);
}

// Only a window reported again right above the same sibling, with nothing else reported in between, has kept
// its place in the stack.
TEST(RestackFilter, LeavesOutOnlyAWindowThatKeptItsPlace) {
    platform::x11::RestackFilter filter;
    struct Step {
        bool mapped; // another window mapped, else a configure of `window` right above `above`
        quint32 window, above;
        bool reported;
    };
    const Step steps[] = {
        {false, 5, 3, true}, {false, 5, 3, false}, {false, 5, 3, false}, // seen, then moved twice
        {false, 5, 9, true}, {false, 5, 9, false},                       // raised, then moved
        {false, 7, 9, true}, {false, 5, 9, true},                        // another window in between
        {true, 0, 0, false}, {false, 5, 9, true},                        // a map in between
        {false, 5, 0, true}, {false, 5, 0, false},                       // lowered to the bottom
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        if (s.mapped)
            filter.changed();
        else
            EXPECT_EQ(filter.configured(s.window, s.above), s.reported) << "step " << i;
    }
}

// Another program's window dragged across the screen moves without changing the order: its moves are not
// answered by looking at the whole stack again, while a window raised after them still is.
TEST_F(QtOnX11, AnotherWindowDraggedIsNoRestackButARaiseStillIs) {
    XServer& x = server();
    platform::OverlayPanel snow(2);
    snow.setFrame(QRectF(0, 0, 1920, 1080));
    snow.orderFront();
    const xcb_window_t below = x.createWindow(QRect(700, 300, 300, 200), foreignApp());
    const xcb_window_t dragged = x.createWindow(QRect(300, 300, 300, 200), foreignApp());
    auto onTop = [&] {
        const std::vector<xcb_window_t> s = x.stackingOrder();
        const auto at = [&](xcb_window_t w) { return std::find(s.begin(), s.end(), w) - s.begin(); };
        return at(x.topLevel(below)) < at(snow.windowNumber()) &&
               at(x.topLevel(dragged)) < at(snow.windowNumber());
    };
    ASSERT_TRUE(x.waitUntil([&] {
        settle(5);
        return x.isViewable(snow.windowNumber()) && onTop();
    }));
    settle(300);

    const int checks = platform::OverlayPanel::restackChecks();
    for (int i = 1; i <= 40; ++i) {
        x.move(dragged, QPoint(300 + 5 * i, 300));
        settle(15);
    }
    settle(200);
    const int moved = platform::OverlayPanel::restackChecks();
    EXPECT_LE(moved - checks, 1);

    x.raise(below);
    EXPECT_TRUE(x.waitUntil([&] {
        settle(5);
        return platform::OverlayPanel::restackChecks() > moved && onTop();
    }));
    x.destroy(dragged);
    x.destroy(below);
}

} // namespace

namespace {

// Without a window manager the panel is a plain top-level window: it shows where it is told and still
// switches click-through at run time.
TEST_F(QtOnX11, OverlayPanelWithoutWindowManager) {
    XServer& x = server();
    x.stopWindowManager();
    {
        platform::OverlayPanel panel(4);
        panel.setFrame(QRectF(2000, 100, 50, 40)); // on the second screen
        panel.orderFront();
        const xcb_window_t id = panel.windowNumber();
        ASSERT_TRUE(x.waitUntil([&] {
            settle(5);
            return x.isViewable(id);
        }));
        EXPECT_EQ(x.clientGeometry(id), QRect(2000, 1080 - 140, 50, 40));
        auto inputRects = [&] {
            auto cookie = xcb_shape_get_rectangles(x.connection(), id, XCB_SHAPE_SK_INPUT);
            xcb_shape_get_rectangles_reply_t* r =
                xcb_shape_get_rectangles_reply(x.connection(), cookie, nullptr);
            const int n = r ? int(r->rectangles_len) : -1;
            std::free(r);
            return n;
        };
        EXPECT_GE(inputRects(), 1);
        panel.setIgnoresMouseEvents(true);
        EXPECT_TRUE(x.waitUntil([&] {
            settle(5);
            return inputRects() == 0;
        }));
        panel.orderOut();
        EXPECT_TRUE(x.waitUntil([&] {
            settle(5);
            return !x.isViewable(id);
        }));
    }
    EXPECT_TRUE(x.startWindowManager()) << x.errorString().toStdString();
}

} // namespace
