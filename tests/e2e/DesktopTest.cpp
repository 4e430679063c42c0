// The overlays on the desktops users have, each case on two of them: openbox framing and stacking the
// windows with xcompmgr compositing them, and xfwm4 compositing by itself. Real clicks (xdotool) must reach
// the windows below every overlay wherever the overlay does not take the mouse, the overlays stay in their
// order above other windows, and the keyboard and the tray work as they do on a user's desktop.
#include "support/AppHarness.h"
#include "support/FotoUretici.h"
#include "support/LoopbackService.h"
#include "support/QtApp.h"
#include "support/XServer.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::windowAtRest;
using testsupport::windowOfWidth;
using testsupport::XServer;

namespace {

void pointerTo(const QProcessEnvironment& env, QPoint at) {
    testsupport::xdotool(env,
                         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

void clickAt(const QProcessEnvironment& env, QPoint at) {
    testsupport::xdotool(env, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                               QStringLiteral("click"), QStringLiteral("1")});
}

// The mapped root child of exactly this size (our overlays are never framed), or none.
std::optional<xcb_window_t> overlayOfSize(const XServer& x, QSize size) {
    for (xcb_window_t w : x.stackingOrder())
        if (const auto g = x.clientGeometry(w); g && g->size() == size) return w;
    return std::nullopt;
}

int stackIndex(const XServer& x, xcb_window_t topLevel) {
    const std::vector<xcb_window_t> order = x.stackingOrder();
    return int(std::find(order.begin(), order.end(), topLevel) - order.begin());
}

struct Desktop : ::testing::TestWithParam<XServer::WindowManager> {
    void SetUp() override {
        const QString wm = QString::fromLatin1(XServer::name(GetParam()));
        if (QStandardPaths::findExecutable(wm).isEmpty())
            GTEST_SKIP() << wm.toStdString() << " is not installed (scripts/setup installs it)";
        XServer::Options options;
        options.manager = GetParam();
        x = std::make_unique<XServer>(options);
        ASSERT_TRUE(x->isRunning()) << x->errorString().toStdString();
        ASSERT_TRUE(x->hasWindowManager() && x->hasCompositor());
        env = x->processEnvironment();
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        app.setEnv(QStringLiteral("TAMSEL_LANG"), QStringLiteral("en"));
        app.setEnv(QStringLiteral("VELU_TIMER"), QStringLiteral("1"));
        app.setEnv(QStringLiteral("VELU_KOMUT_TEST"), QString());
        app.setEnv(QStringLiteral("VELU_BREAK_SOUND"), QStringLiteral("0"));
        ASSERT_TRUE(app.busRunning());
    }
    void TearDown() override {
        if (app.running()) {
            EXPECT_EQ(app.stop(SIGTERM), 0);
        }
    }
    // A small window that counts the clicks it gets, too small for the pet to stand on; `at` is where the
    // window manager is asked to put it. Returns the window and the middle of what it shows.
    std::pair<xcb_window_t, QPoint> clickTarget(QPoint at) {
        const xcb_window_t w = x->createWindow(QRect(at, QSize(100, 50)));
        x->countButtonPresses(w);
        return {w, x->clientGeometry(w).value_or(QRect()).center()};
    }
    // Clicks at `at` and waits (up to 3 s) for `window` to have `count` presses.
    bool clickReaches(xcb_window_t window, QPoint at, int count = 1) {
        clickAt(env, at);
        return x->waitUntil([&] { return x->buttonPresses(window) >= count; }, std::chrono::seconds(3));
    }
    void startUntilThePetHasLanded() {
        ASSERT_TRUE(app.start(x->display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForLine(QStringLiteral(" kondu · x 960 "))) << app.output().toStdString();
    }
    // Starts the program and drops the pet on the top edge of `w`, a window from x 300 to 1100 whose top is
    // above y 900 (y up); `asleep`, it lands asleep and stays where it landed.
    void startUntilThePetStandsOn(xcb_window_t w, bool asleep = false) {
        startUntilThePetHasLanded();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(app.post(QStringLiteral("drop"),
                             asleep ? QStringLiteral("700,900,uyu") : QStringLiteral("700,900")));
        ASSERT_TRUE(app.waitForLine(QStringLiteral("[velu] pencerenin üstüne (#%1) kondu · x 700 ").arg(w)))
            << app.output().toStdString();
    }

    // trayer along the top right, as a desktop panel with a system tray.
    void startTray(QProcess& tray) {
        tray.setProcessEnvironment(env);
        tray.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                    QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                    QStringLiteral("24")});
        ASSERT_TRUE(tray.waitForStarted());
    }

    std::unique_ptr<XServer> x;
    QProcessEnvironment env;
    AppHarness app;
};

TEST_P(Desktop, ClicksPassThroughTheSnowThePetTheRingAndTheLaserDot) {
    app.setEnv(QStringLiteral("VELU_SNOW"), QStringLiteral("2"));
    const auto [underSnow, snowPoint] = clickTarget(QPoint(300, 200));
    startUntilThePetHasLanded();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[kar] yoğun"))) << app.output().toStdString();

    // Under the snow.
    EXPECT_TRUE(clickReaches(underSnow, snowPoint)) << "under the snow";

    // In the corner of the pet's window, away from the pet itself. The new window is raised over the pet
    // by the window manager; the pet goes back on top of it, and the snow below the pet.
    const std::optional<QPoint> pet = windowAtRest(env, 240, std::nullopt);
    ASSERT_TRUE(pet.has_value());
    const auto [underPet, petCorner] = clickTarget(*pet);
    ASSERT_TRUE(QRect(*pet, QSize(60, 60)).contains(petCorner)) << petCorner.x() << "," << petCorner.y();
    const std::optional<xcb_window_t> petWindow = overlayOfSize(*x, QSize(240, 170));
    const std::optional<xcb_window_t> snowWindow = overlayOfSize(*x, QSize(1920, 1080));
    ASSERT_TRUE(petWindow && snowWindow);
    EXPECT_TRUE(x->waitUntil([&] {
        const int frame = stackIndex(*x, x->topLevel(underPet));
        const int snow = stackIndex(*x, *snowWindow), petIndex = stackIndex(*x, *petWindow);
        return frame < snow && snow < petIndex;
    })) << "the snow above the other windows and below the pet";
    EXPECT_TRUE(clickReaches(underPet, petCorner)) << "under the pet's window, beside the pet";

    // In the ring's window, away from its chips and from the pet: the click goes through and closes it.
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("halka")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[halka] açıldı"))) << app.output().toStdString();
    std::optional<QPoint> ring;
    ASSERT_TRUE(x->waitUntil([&] { return (ring = windowOfWidth(env, 814)).has_value(); }));
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("kapat")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[halka] kapandı · deneme")));
    const auto [underRing, ringPoint] = clickTarget(*ring + QPoint(50, 150));
    ASSERT_TRUE(QRect(*ring, QSize(814, 314)).contains(ringPoint));
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("halka")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[halka] açıldı"), 5000, 2));
    EXPECT_TRUE(clickReaches(underRing, ringPoint)) << "under the ring's empty area";
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[halka] kapandı · dışarı tıklandı")))
        << app.output().toStdString();

    // Under the laser dot, which trails the pointer closely.
    const auto [underDot, dotPoint] = clickTarget(QPoint(1400, 300));
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("lazer")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[komut] lazer"))) << app.output().toStdString();
    pointerTo(env, dotPoint);
    std::optional<QPoint> dot;
    ASSERT_TRUE(x->waitUntil([&] {
        dot = windowOfWidth(env, 48);
        return dot && QRect(*dot, QSize(48, 48)).contains(dotPoint);
    })) << "the dot does not cover the pointer";
    EXPECT_TRUE(clickReaches(underDot, dotPoint)) << "under the laser dot";
}

// The visible windows of a class, found with xdotool.
std::vector<xcb_window_t> windowsOfClass(const QProcessEnvironment& env, const QString& windowClass) {
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), windowClass});
    search.waitForFinished(5000);
    std::vector<xcb_window_t> out;
    for (const QString& id : QString::fromUtf8(search.readAllStandardOutput()).split('\n')) {
        bool ok = false;
        const xcb_window_t w = id.trimmed().toUInt(&ok);
        if (ok) out.push_back(w);
    }
    return out;
}

// The window that has the keyboard focus now; none when the server does not answer.
std::optional<xcb_window_t> inputFocus(const XServer& x) {
    xcb_get_input_focus_reply_t* f =
        xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr);
    if (!f) return std::nullopt;
    const xcb_window_t w = f->focus;
    std::free(f);
    return w;
}

// Escape closes the ring wherever the pointer is, and the keyboard goes back to the user's terminal that had
// it before the ring took it (xfwm4 left it on a hidden window of its own).
TEST_P(Desktop, EscapeClosesTheRingAndTheTerminalGetsTheKeyboardBack) {
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) GTEST_SKIP() << "no xterm";
    QProcess term;
    term.setProcessEnvironment(env);
    term.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x12+100+100")});
    ASSERT_TRUE(term.waitForStarted());
    // The terminal's window once the window manager has given it the focus.
    xcb_window_t terminal = XCB_WINDOW_NONE;
    ASSERT_TRUE(x->waitUntil(
        [&] {
            const std::optional<xcb_window_t> f = inputFocus(*x);
            const std::vector<xcb_window_t> terms = windowsOfClass(env, QStringLiteral("xterm"));
            if (!f || std::find(terms.begin(), terms.end(), *f) == terms.end()) return false;
            terminal = *f;
            return true;
        },
        std::chrono::seconds(20)))
        << "the terminal did not get the focus";

    startUntilThePetHasLanded();
    if (HasFatalFailure()) return;
    ASSERT_EQ(inputFocus(*x), terminal) << "starting took the keyboard";
    pointerTo(env, QPoint(200, 600));
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("halka")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[halka] açıldı"))) << app.output().toStdString();
    // The ring takes the keyboard focus (on a loaded machine perhaps after its open line is logged).
    const std::optional<xcb_window_t> ring = overlayOfSize(*x, QSize(814, 314));
    ASSERT_TRUE(ring.has_value());
    EXPECT_TRUE(x->waitUntil([&] { return inputFocus(*x) == *ring; }));
    testsupport::xdotool(env, {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[halka] kapandı · Esc"))) << app.output().toStdString();
    EXPECT_TRUE(x->waitUntil([&] { return inputFocus(*x) == terminal && !x->isViewable(*ring); },
                             std::chrono::seconds(10)))
        << "the keyboard is on window " << inputFocus(*x).value_or(0) << ", not the terminal's " << terminal;
    term.kill();
    term.waitForFinished();
}

// With no panel reserving space, a window maximised under the pet covers the screen but is not full screen:
// the pet stays in sight (falling to the floor, the window's top being out of reach), until the window
// does go full screen.
TEST_P(Desktop, MaximisingTheWindowUnderThePetKeepsItInSightFullScreenHidesIt) {
    const xcb_window_t w = x->createWindow(QRect(300, 400, 800, 300));
    startUntilThePetStandsOn(w);
    if (HasFatalFailure()) return;

    const QString onTheFloor = QStringLiteral("[velu] zemine kondu · x ");
    const int floorLandings = int(app.output().count(onTheFloor));
    x->setMaximized(w, true);
    ASSERT_TRUE(app.waitForLine(onTheFloor, 15000, floorLandings + 1)) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("tam ekran algılandı"))) << app.output().toStdString();

    x->setFullscreen(w, true);
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[velu] tam ekran algılandı, saklandı")))
        << app.output().toStdString();
}

// A window moved in one step (as keyboard tiling or snapping moves it) carries the pet along: it is not a
// throw.
TEST_P(Desktop, AWindowMovedInOneStepCarriesThePet) {
    const xcb_window_t w = x->createWindow(QRect(300, 400, 800, 300));
    // Asleep, so that a busy machine's slow start leaves it where it landed.
    startUntilThePetStandsOn(w, true);
    if (HasFatalFailure()) return;
    // Lying still: the pet's window has come to rest, so the window under it has been looked at since.
    ASSERT_TRUE(windowAtRest(env, 240, std::nullopt).has_value());

    ASSERT_TRUE(testsupport::xdotool(env, {QStringLiteral("windowmove"), QString::number(w),
                                           QStringLiteral("600"), QStringLiteral("400")}));
    // Carried the 300 pt the window went.
    const QString riding = QStringLiteral("[velu] pencereyle birlikte taşınıyor · x ");
    ASSERT_TRUE(app.waitForLine(riding)) << app.output().toStdString();
    const QString out = app.output();
    const int carriedTo =
        out.mid(out.indexOf(riding) + riding.size()).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_NEAR(carriedTo, 1000, 2) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("fırlatıldı"))) << out.toStdString();
}

// The break bubble comes over a focused full-screen window, with the pet hidden behind it.
TEST_P(Desktop, BreakBubbleShowsOverAFullScreenWindow) {
    app.setEnv(QStringLiteral("VELU_BREAK_SECONDS"), QStringLiteral("1"));
    startUntilThePetHasLanded();
    if (HasFatalFailure()) return;
    const xcb_window_t full = x->createWindow(QRect(100, 100, 800, 600));
    x->setFullscreen(full, true);
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[velu] tam ekran algılandı, saklandı")))
        << app.output().toStdString();
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("mola")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("(kedi saklı, ekranın üstünde)")))
        << app.output().toStdString();
    // The bubble's light body below the top middle of the screen, over the window's blue.
    QImage seen;
    EXPECT_TRUE(x->waitUntil(
        [&] {
            seen = x->grab(QRect(560, 0, 800, 300));
            int light = 0;
            for (int y = 0; y < seen.height(); ++y)
                for (int x0 = 0; x0 < seen.width(); ++x0)
                    light += qGray(seen.pixel(x0, y)) > 220;
            return light > 5000;
        },
        std::chrono::seconds(5)));
    seen.save(QDir::temp().filePath(QStringLiteral("e2e-masaustu-mola.png")));
}

// A tray that comes up after the application still gets its icon, and the icon opens the panel.
TEST_P(Desktop, TrayStartedLaterGetsTheIcon) {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) GTEST_SKIP() << "no tray host (trayer) installed";
    ASSERT_TRUE(app.start(x->display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    ASSERT_TRUE(app.output().contains(QStringLiteral("sistem tepsisi yok")));
    QThread::msleep(2000);
    QProcess tray;
    startTray(tray);
    if (HasFatalFailure()) return;
    // The icon: a small window of ours inside the tray.
    std::optional<QRect> icon;
    const bool found = x->waitUntil(
        [&] {
            for (const xcb_window_t w : windowsOfClass(env, QStringLiteral("tamsel"))) {
                if (x->topLevel(w) == w) continue; // not embedded
                if (const auto g = x->clientGeometry(w); g && g->width() <= 48 && g->height() <= 48) icon = g;
            }
            return icon.has_value();
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(found) << "no icon in the tray";
    if (found) {
        clickAt(env, icon->center());
        EXPECT_TRUE(app.waitForLine(QStringLiteral("[panel] açıldı"))) << app.output().toStdString();
    }
    EXPECT_EQ(app.stop(SIGTERM), 0);
    tray.kill();
    tray.waitForFinished();
}

// The snow falls over the onboarding card while a pet is being made; a failed making's "Try again" must
// still take a real click through it.
TEST_P(Desktop, TryAgainTakesAClickThroughTheSnowAfterAFailedProduction) {
    testsupport::ensureQtApp(); // the loopback service's thread needs an application object
    petservice::AyriIplikteServis service;
    service.ayarla([](petservice::PetServisi& p) { p.setTakvim({{QStringLiteral("failed")}}); });
    ASSERT_FALSE(service.taban().isEmpty());
    app.unsetEnv(QStringLiteral("TAMSEL_GIRIS"));
    app.setEnv(QStringLiteral("TAMSEL_API"), service.taban().toString());
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    app.setEnv(QStringLiteral("VELU_SNOW"), QStringLiteral("2"));
    ASSERT_TRUE(app.start(x->display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere açıldı"))) << app.output().toStdString();

    const QString photo = QDir(app.home()).filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(photo, testsupport::jpegBaytlari(testsupport::dortluResim(900, 600))));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("basla")));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("foto:") + photo));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] fotoğraf eklendi"))) << app.output().toStdString();
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("devam")));
    const QString started = QStringLiteral("[giriş] üretim başladı: hayvan pet-1");
    ASSERT_TRUE(app.waitForLine(started)) << app.output().toStdString();
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[kar] yoğun"))) << app.output().toStdString();
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] üretim başarısız (sunucu: failed)")))
        << app.output().toStdString();

    // "Try again" is the right-most button of the bottom row: at least 132 wide, its right edge 24 from the
    // card's, 14 to 54 above its bottom. Let the error row fade in and the window come to rest first.
    const std::optional<QPoint> card = windowAtRest(env, 720, std::nullopt);
    ASSERT_TRUE(card.has_value());
    QThread::msleep(1000);
    clickAt(env, *card + QPoint(720 - 24 - 66, 480 - 34));
    EXPECT_TRUE(app.waitForLine(started, 15000, 2)) << "the click did not reach \"Try again\"\n"
                                                    << app.output().toStdString();
}

} // namespace

namespace {

// Samples of pure black in a picture of the screen (every fourth pixel of every fourth row).
int blackSamples(const QImage& screen) {
    int black = 0;
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            black += (screen.pixel(x, y) & 0xFFFFFF) == 0;
    return black;
}

// With the menu-bar panel open and the snow turned on from it, the desktop still shows through the snow.
TEST_P(Desktop, SnowTurnedOnFromTheOpenPanelLeavesTheDesktopVisible) {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) GTEST_SKIP() << "no tray host (trayer) installed";
    x->setDesktopPicture(qRgb(0x5a, 0x7d, 0x5a));
    QProcess tray;
    startTray(tray);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x->waitUntil([&] { return !x->property32(x->root(), "_NET_SUPPORTED").empty(); }));
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    startUntilThePetHasLanded();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.post(QStringLiteral("panel"), QStringLiteral("ac")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[panel] açıldı"))) << app.output().toStdString();
    std::optional<QPoint> panel;
    ASSERT_TRUE(x->waitUntil([&] { return (panel = windowOfWidth(env, 308)).has_value(); }));
    // The "Light" segment of the snow picker.
    clickAt(env, *panel + QPoint(16 + 3 + 91 + 44, 16 + 48 + 15 + 13 + 8 + 18));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[kar] hafif"))) << app.output().toStdString();
    QThread::msleep(1500);
    const QImage screen = x->grab();
    screen.save(QDir::temp().filePath(QStringLiteral("e2e-masaustu-panel-kar.png")));
    EXPECT_LT(blackSamples(screen), 200) << "black where the desktop was";
    tray.kill();
    tray.waitForFinished();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(, Desktop,
                         ::testing::Values(XServer::WindowManager::openbox, XServer::WindowManager::xfwm4),
                         [](const ::testing::TestParamInfo<XServer::WindowManager>& i) {
                             return std::string(XServer::name(i.param));
                         });
