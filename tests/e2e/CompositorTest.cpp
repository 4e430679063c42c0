// The application on a desktop without a compositing manager, where a window's clear pixels come out
// black: the pet's window is shaped to the pet, the snow stays off, and the application says why.
#include "support/AppHarness.h"
#include "support/XServer.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QImage>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::XServer;

TEST(WithoutCompositor, ThePetIsShapedToItselfAndTheSnowStaysOff) {
    XServer::Options options;
    options.compositor = false;
    XServer x(options);
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    // A wide window across the bottom: the pet lands on its top edge at y 700, and the lower part of the
    // pet's window lies over it.
    ASSERT_NE(x.createWindow(QRect(0, 700, 1920, 380)), 0u);
    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
    app.setEnv(QStringLiteral("VELU_SNOW"), QStringLiteral("2"));
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(testsupport::kStarted)) << app.output().toStdString();
    const QString out = app.output();
    EXPECT_TRUE(out.contains(QStringLiteral("[velu] ekran birleştirici yok: pencereler saydam olamaz")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[kar] ekran birleştirici yok, kar çizilemiyor")));
    EXPECT_FALSE(out.contains(QStringLiteral("[kar] yoğun")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral(" kondu · "))) << app.output().toStdString();

    // Around the pet the window below shows through its window; unshaped, that corner would be black.
    std::optional<QPoint> at;
    ASSERT_TRUE(x.waitUntil([&] {
        at = testsupport::windowAtRest(x.processEnvironment(), 240, std::nullopt);
        return at.has_value();
    }));
    const QImage shot = x.grab(QRect(*at, QSize(240, 170)));
    ASSERT_FALSE(shot.isNull());
    shot.save(QDir::temp().filePath(QStringLiteral("e2e-birlestiricisiz-kedi.png")));
    const QRgb below = qRgb(0x33, 0x66, 0x99);
    EXPECT_EQ(shot.pixel(3, 166), below); // bottom-left corner of the pet's window, over the window below
    int pet = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x0 = 0; x0 < shot.width(); ++x0)
            pet += shot.pixel(x0, y) != below && qRed(shot.pixel(x0, y)) > 120; // the orange cat
    EXPECT_GT(pet, 500);

    // A test snowball needs the snow's window too: it tries again and says so again.
    ASSERT_TRUE(app.post(QStringLiteral("snowball"), QStringLiteral("500,900,0,0")));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[kar] ekran birleştirici yok, kar çizilemiyor"), 5000, 2))
        << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("deneme topu atıldı")));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
