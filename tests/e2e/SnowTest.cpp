// The snow end to end: the real binary on a private X server with one window, heavy snow from the start, a
// test snowball that lands on the window's top and a scheduled snapshot of the snow world.
#include "support/AppHarness.h"
#include "support/XServer.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::XServer;

TEST(SnowApp, FallsLandsASnowballAndWritesTheSnapshot) {
    XServer x;
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    QTemporaryDir shots;
    const QString prefix = shots.filePath(QStringLiteral("kar"));
    app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
    app.setEnv(QStringLiteral("VELU_SNOW"), QStringLiteral("2"));
    app.setEnv(QStringLiteral("VELU_SNOW_FAST"), QStringLiteral("1"));
    app.setEnv(QStringLiteral("VELU_SNOW_SNAPSHOT"), prefix);
    app.setEnv(QStringLiteral("VELU_SNOW_SNAPSHOT_TIMES"), QStringLiteral("6"));
    // Top left (300, 400), 800 x 300: its top edge lies at y 680 in y-up points.
    ASSERT_NE(x.createWindow(QRect(300, 400, 800, 300)), 0u);
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[kar] yoğun"))) << app.output().toStdString();

    ASSERT_TRUE(app.post(QStringLiteral("snowball"), QStringLiteral("500,900,0,0")));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[kar] deneme topu atıldı · x 500 y 900 hız 0,0")));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[kar] kar topu yere çarptı · x 500")))
        << app.output().toStdString();

    const QString file = prefix + QStringLiteral("-6.png");
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[kar] görüntü kaydedildi: ") + file +
                                    QStringLiteral(" · 2 kenar · 1 pencere · 0 top"),
                                20000))
        << app.output().toStdString();
    const QImage image(file);
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    // Snow lies on the window top where the ball splashed (y-up 680 is row 399 from the top).
    bool white = false;
    for (int y = 385; y < 400 && !white; ++y)
        white = image.pixel(500, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
