// Each monitor's visible area when panels reserve bands along the X screen's edges.
#include "Platform/x11/X11WorkAreas.h"

#include "Platform/windows/Screens.h"
#include "support/Bekle.h"
#include "support/QtApp.h"
#include "support/XServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using testsupport::XServer;

// Panels reserve bands along the X screen's edges; each monitor loses only the bands that reach it, so a
// panel at the bottom of a short monitor leaves a taller one beside it whole.
TEST(X11WorkAreas, EachMonitorLosesOnlyTheBandsThatReachIt) {
    using platform::x11::Strut;
    using platform::x11::workAreaOf;
    using E = Strut::Edge;
    const QRect a(0, 0, 1920, 1080), tall(1920, 0, 1280, 1440), shortB(1920, 0, 1280, 1024);
    const struct Case {
        const char* what;
        QSize root;
        std::vector<Strut> struts;
        QRect monitor, work;
    } cases[] = {
        {"dock under the short monitor", {3200, 1440}, {{E::bottom, 400, 0, 1919}}, a, {0, 0, 1920, 1040}},
        {"... leaves the tall one whole", {3200, 1440}, {{E::bottom, 400, 0, 1919}}, tall, tall},
        {"whole-edge band at the bottom",
         {3200, 1440},
         {{E::bottom, 40, 0, 1 << 20}},
         tall,
         {1920, 0, 1280, 1400}},
        {"... below the short monitor", {3200, 1440}, {{E::bottom, 40, 0, 1 << 20}}, a, a},
        {"top bar over both", {3200, 1080}, {{E::top, 30, 0, 3199}}, shortB, {1920, 30, 1280, 994}},
        {"left panel", {3200, 1080}, {{E::left, 48, 0, 1079}}, a, {48, 0, 1872, 1080}},
        {"left panel, other monitor", {3200, 1080}, {{E::left, 48, 0, 1079}}, shortB, shortB},
        {"right panel", {3200, 1080}, {{E::right, 60, 0, 1023}}, shortB, {1920, 0, 1220, 1024}},
        {"two bands",
         {3200, 1080},
         {{E::top, 30, 0, 1919}, {E::bottom, 40, 0, 1919}},
         a,
         {0, 30, 1920, 1010}},
        {"a band that leaves nothing", {3200, 1080}, {{E::bottom, 1080, 0, 1919}}, a, a},
        {"an empty band", {3200, 1080}, {{E::bottom, 0, 0, 1919}, {E::top, 30, 100, 50}}, a, a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workAreaOf(c.monitor, c.root, c.struts), c.work) << c.what;
}

// Through Qt on a server split into a short first monitor and a taller second one, with openbox: a dock
// along the bottom of the first monitor raises that monitor's floor only. The window manager's one work
// area for the whole screen would lift the taller monitor's floor into the air.
TEST(X11WorkAreas, APanelOnOneMonitorRaisesOnlyThatMonitorsFloor) {
    XServer::Options o;
    o.screenSize = QSize(3200, 1440);
    o.monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1440)};
    XServer x(o);
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    x.exportEnvironment();
    testsupport::ensureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    XServer::WindowOptions dockOpt;
    dockOpt.pid = 1;
    dockOpt.type = QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK");
    dockOpt.map = false;
    const xcb_window_t dock = x.createWindow(QRect(0, 1040, 1920, 40), dockOpt);
    // 400 from the bottom of the 1440-high X screen is the first monitor's bottom 40.
    x.setCardinal(dock, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 1919});
    x.map(dock);
    x.sync();
    const auto screen = [](size_t i) { return platform::screens().at(i); };
    EXPECT_TRUE(testsupport::bekle([&] { return screen(0).visibleFrame == QRectF(0, 40, 1920, 1040); }, 5000))
        << screen(0).visibleFrame.y() << " " << screen(0).visibleFrame.height();
    EXPECT_EQ(screen(1).frame, QRectF(1920, -360, 1280, 1440));
    EXPECT_EQ(screen(1).visibleFrame, screen(1).frame);
}
