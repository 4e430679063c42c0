// The code-built cat on a software OpenGL renderer (Mesa's llvmpipe, which Xvfb gives): drawn from baked
// frames that are made after the start line and kept in the cache, so that the next start reads them.
#include "support/AppHarness.h"

#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::kStarted;

TEST(PetSprites, SoftwareRendererDrawsTheCatFromItsKeptBake) {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) GTEST_SKIP() << "needs an X display (run under scripts/test)";
    QTemporaryDir cache;
    const QString baked = QStringLiteral("kare pişirildi ·");
    const QString read = QStringLiteral("170 pişmiş kare önbellekten okundu ·");
    for (bool firstStart : {true, false}) {
        AppHarness app;
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        app.setEnv(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        ASSERT_TRUE(app.start(display));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForLine(firstStart ? baked : read, 180000)) << app.output().toStdString();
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
