// The code-built cat on a software OpenGL renderer (Mesa's llvmpipe, which Xvfb gives): drawn from baked
// frames that are made after the start line and kept in the cache, so that the next start reads them.
#include "support/AppHarness.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

QByteArray mapsOf(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// A program without the onboarding, with its cache in `cache`.
void withCache(AppHarness& app, const QString& cache) {
    app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
    app.setEnv(QStringLiteral("XDG_CACHE_HOME"), cache);
}

bool hasChildProcess(qint64 pid) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    return children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty();
}

} // namespace

TEST(PetSprites, SoftwareRendererDrawsTheCatFromItsKeptBake) {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) GTEST_SKIP() << "needs an X display (run under scripts/test)";
    QTemporaryDir cache;
    const QString baked = QStringLiteral("kare pişirildi ·");
    const QString read = QStringLiteral("170 pişmiş kare önbellekten okundu ·");
    for (bool firstStart : {true, false}) {
        AppHarness app;
        withCache(app, cache.path());
        ASSERT_TRUE(app.start(display));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForLine(firstStart ? baked : read, 300000)) << app.output().toStdString();
        const QString out = app.output();
        EXPECT_EQ(out.count(QStringLiteral("[velu] OpenGL yazılımla çiziyor (llvmpipe")), 1)
            << out.toStdString();
        EXPECT_GT(out.indexOf(firstStart ? baked : read), out.indexOf(kStarted))
            << "the bake waits for the start";
        if (!firstStart) {
            EXPECT_FALSE(out.contains(baked)) << "the second start bakes nothing";
        }
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}

TEST(PetSprites, AQuitDuringTheFirstBakeEndsAtOnceAndKeepsNoHalfBake) {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) GTEST_SKIP() << "needs an X display (run under scripts/test)";
    QTemporaryDir cache;
    const QString baked = QStringLiteral("kare pişirildi ·");
    {
        AppHarness app;
        withCache(app, cache.path());
        ASSERT_TRUE(app.start(display));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForLine(QStringLiteral("[velu] OpenGL yazılımla çiziyor (llvmpipe")))
            << app.output().toStdString();
        // The bake of every frame takes seconds even on an idle machine; the quit comes in its midst.
        QElapsedTimer quitting;
        quitting.start();
        EXPECT_EQ(app.stop(SIGINT, 30000), 0) << app.output().toStdString();
        const qint64 tookMs = quitting.elapsed();
        ASSERT_FALSE(app.output().contains(baked)) << "the bake ended before the quit: nothing was shown";
        EXPECT_LT(tookMs, 3000) << "the quit waited for the bake";
        const QStringList left = QDir(cache.path() + QStringLiteral("/Tamsel"))
                                     .entryList({QStringLiteral("kedi-*.kareler")}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
    // The next start finds no kept bake and makes a whole one.
    AppHarness next;
    withCache(next, cache.path());
    ASSERT_TRUE(next.start(display));
    ASSERT_TRUE(next.waitForLine(baked, 300000)) << next.output().toStdString();
    EXPECT_EQ(next.stop(SIGTERM), 0);
}

TEST(PetSprites, SoftwareRendererNeverLoadsTheDriverInTheProgram) {
    XServer x; // 1920 x 1080, openbox and a compositing manager
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    QTemporaryDir cache;
    const QString baked = QStringLiteral("kare pişirildi ·");
    const QString landed = QStringLiteral("[velu] zemine kondu · x 960 y 0");
    // Pixels unlike the desktop's in `area`: by default where the cat stands on the floor at x 960 (its
    // window is 240 x 170); the column it falls down at the start.
    const QRect fallen(960 - 120, 1080 - 170, 240, 170);
    const QRect falling(960 - 120, 0, 240, 1080);
    const auto catPixels = [&x](QRect area) {
        const QImage shot = x.grab(area);
        const QRgb ground = x.grab(QRect(0, 1080 - 170, 1, 1)).pixel(0, 0);
        int count = 0;
        for (int yy = 0; yy < shot.height(); ++yy)
            for (int xx = 0; xx < shot.width(); ++xx)
                count += shot.pixel(xx, yy) != ground;
        return count;
    };
    // Once the children (the renderer's check, the bake) have ended, no driver is left in the program.
    const auto expectNoDriver = [](AppHarness& app) {
        for (int i = 0; i < 600 && hasChildProcess(app.pid()); ++i)
            QThread::msleep(50);
        ASSERT_FALSE(hasChildProcess(app.pid()));
        const QByteArray maps = mapsOf(app.pid());
        ASSERT_FALSE(maps.isEmpty());
        for (const char* driver : {"libLLVM", "_dri.so", "libgallium", "libGLX_mesa"})
            EXPECT_FALSE(maps.contains(driver)) << driver << " is loaded";
        QFile status(QStringLiteral("/proc/%1/status").arg(app.pid()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS") || line.startsWith("VmHWM"))
                    std::printf("%s\n", line.simplified().constData());
    };
    {
        // A first start: the cat is baked in a child process, and shown meanwhile as an outline.
        AppHarness first;
        withCache(first, cache.path());
        ASSERT_TRUE(first.start(x.display()));
        ASSERT_TRUE(first.waitForLine(landed, 60000)) << first.output().toStdString();
        const int outline = catPixels(fallen);
        if (!first.output().contains(baked)) {
            EXPECT_GT(outline, 1000) << "nothing is shown before the bake";
        }
        ASSERT_TRUE(first.waitForLine(baked, 300000)) << first.output().toStdString();
        expectNoDriver(first);
        // It may have walked off since it landed: anywhere on the floor.
        EXPECT_GT(catPixels(QRect(1, 1080 - 170, 1919, 170)), 2000) << "the baked cat is not on screen";
        EXPECT_FALSE(first.output().contains(QStringLiteral("çizim hatası"))) << first.output().toStdString();
        EXPECT_EQ(first.stop(SIGTERM), 0);
    }

    AppHarness app;
    withCache(app, cache.path());
    ASSERT_TRUE(app.start(x.display()));
    // While the kept frames are read the outline stands in: seen on screen before they are there, unless
    // they come too soon after the start line for a look at the screen.
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    QElapsedTimer sinceStart;
    sinceStart.start();
    bool outlineSeen = false;
    while (!outlineSeen && !app.output().contains(QStringLiteral("önbellekten okundu")) &&
           sinceStart.elapsed() < 60000)
        outlineSeen = catPixels(falling) > 1000;
    if (sinceStart.elapsed() > 1000) {
        EXPECT_TRUE(outlineSeen) << "nothing is shown while the kept frames are read";
    }
    ASSERT_TRUE(app.waitForLine(QStringLiteral("170 pişmiş kare önbellekten okundu ·"), 60000))
        << app.output().toStdString();
    ASSERT_TRUE(app.waitForLine(landed, 30000)) << app.output().toStdString();
    // The renderer is checked in a child process; once it has ended the frames are still the ones drawn.
    expectNoDriver(app);
    EXPECT_GT(catPixels(fallen), 2000) << "the cat is not on screen";
    EXPECT_FALSE(app.output().contains(QStringLiteral("çizim hatası"))) << app.output().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);

    // Without OpenGL the kept frames do not hide the failure: it ends the program before the launch is
    // announced.
    AppHarness noGl;
    withCache(noGl, cache.path());
    noGl.setEnv(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    ASSERT_TRUE(noGl.start(x.display()));
    EXPECT_TRUE(noGl.waitForLine(QStringLiteral("[velu] RealityRenderer açılamadı: ")))
        << noGl.output().toStdString();
    EXPECT_FALSE(noGl.waitForLine(kStarted, 30000)) << noGl.output().toStdString();
    EXPECT_EQ(noGl.stop(SIGTERM), 1) << noGl.output().toStdString();
}
