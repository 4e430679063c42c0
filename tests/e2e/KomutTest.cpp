// The command ring and the smart commands end to end: the real binary on a private X server, driven
// through its command test hook.
#include "Komutlar/ScreenshotTidy.h"
#include "support/AppHarness.h"
#include "support/Screenshots.h"
#include "support/XServer.h"
#include "support/Xdotool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/xattr.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::windowOfWidth;
using testsupport::XServer;

namespace {

struct Komut : ::testing::Test {
    virtual XServer::Options serverOptions() const { return {}; } // 1920 x 1080, openbox, compositor
    void SetUp() override {
        x = std::make_unique<XServer>(serverOptions());
        ASSERT_TRUE(x->isRunning()) << x->errorString().toStdString();
        ASSERT_TRUE(shots.isValid());
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        app.setEnv(QStringLiteral("TAMSEL_LANG"), QStringLiteral("en"));
        app.setEnv(QStringLiteral("VELU_TIMER"), QStringLiteral("1"));
        app.setEnv(QStringLiteral("VELU_KOMUT_TEST"), QString());
        app.setEnv(QStringLiteral("VELU_BREAK_SOUND"), QStringLiteral("0"));
        app.setEnv(QStringLiteral("VELU_SHOTS_DIR"), shots.path());
        ASSERT_TRUE(app.busRunning());
    }
    void TearDown() override {
        if (app.running()) {
            EXPECT_EQ(app.stop(SIGTERM), 0);
        }
    }
    void shot(const QString& name) { ASSERT_TRUE(testsupport::writeScreenshot(shots.path() + "/" + name)); }
    // Starts the app with its command hook; the pet lands on the floor at the screen's centre.
    void startUntilThePetHasLanded() {
        ASSERT_TRUE(app.start(x->display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForLine(QStringLiteral("[komut] deneme kancası açık")));
        ASSERT_TRUE(app.waitForLine(QStringLiteral(" kondu · x 960 "))) << app.output().toStdString();
    }

    // The tidy's bubble over the pet; where clear pixels cannot show through, with the window `below` under
    // its top left corner.
    void tidyBubbleUndoesOnClick(std::optional<QRect> below = std::nullopt);

    std::unique_ptr<XServer> x;
    AppHarness app;
    QTemporaryDir shots;
    QTemporaryDir snaps;
};

TEST_F(Komut, RingSnapshotsTidyAndUndo) {
    shot("a.png");
    shot("b.png");
    startUntilThePetHasLanded();
    if (HasFatalFailure()) return;

    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("halka")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[halka] açıldı · 2 düğme, 2 etkin")))
        << app.output().toStdString();
    const QString prefix = snaps.path() + "/k";
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("goruntu:") + prefix));
    ASSERT_TRUE(
        app.waitForLine(QStringLiteral("[komut] deneme görüntüleri kaydedildi: ") + prefix + "-*.png"));
    for (const char* suffix : {"-halka.png", "-halka-0.png", "-halka-1.png", "-son.png"}) {
        const QImage img(prefix + suffix);
        EXPECT_EQ(img.size(), QSize(1628, 628)) << suffix;
    }
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("kapat")));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[halka] kapandı · deneme")));

    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("topla")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[komut] 2 ekran görüntüsü taşındı → ") + shots.path() +
                                "/Screenshots/"))
        << app.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(shots.path() + "/a.png"));
    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("geri-al")));
    ASSERT_TRUE(
        app.waitForLine(QStringLiteral("[komut] toplama geri alındı (deneme) · 2 dosya eski yerine döndü")));
    EXPECT_TRUE(QFileInfo::exists(shots.path() + "/a.png"));
    EXPECT_FALSE(QFileInfo::exists(shots.path() + "/Screenshots"));

    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("bilinmez")));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[komut] bilinmez: henüz yazılmadı (deneme)")));
}

void Komut::tidyBubbleUndoesOnClick(std::optional<QRect> below) {
    if (below) {
        ASSERT_NE(x->createWindow(*below), 0u);
    }
    shot("a.png");
    startUntilThePetHasLanded();
    if (HasFatalFailure()) return;

    ASSERT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("topla")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[komut] 1 ekran görüntüsü taşındı → ") + shots.path() +
                                "/Screenshots/"))
        << app.output().toStdString();
    // The pet says it a moment later; the snapshot hook draws the bubble once it is there and, after its
    // pop-in, shows the body with the text on the snapshot's blue-grey. Snapshots are taken until then: a
    // busy machine may be slow to show it or to finish the pop-in.
    int snapshots = 0;
    const auto snapshot = [&] {
        const QString prefix = snaps.path() + "/b" + QString::number(snapshots++);
        EXPECT_TRUE(app.post(QStringLiteral("komut"), QStringLiteral("goruntu:") + prefix));
        EXPECT_TRUE(
            app.waitForLine(QStringLiteral("[komut] deneme görüntüleri kaydedildi: ") + prefix + "-*.png"));
        return QImage(prefix + "-baloncuk.png"); // at two pixels per point
    };
    const auto drawnShare = [](const QImage& image) {
        const QRgb background = image.pixel(0, 0);
        qint64 drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != background;
        return double(drawn) / (qint64(image.width()) * image.height());
    };
    QImage bubble;
    const QDeadlineTimer deadline(30000);
    for (;;) {
        bubble = snapshot();
        if ((!bubble.isNull() && drawnShare(bubble) > 1.0 / 3) || deadline.hasExpired()) break;
        QThread::msleep(100);
    }
    ASSERT_FALSE(bubble.isNull());
    bubble.save(QDir::temp().filePath(QStringLiteral("e2e-komut-baloncuk.png")));
    EXPECT_GT(drawnShare(bubble), 1.0 / 3);

    // The bubble is a window of its own, its tail over the pet's head: the pet stands on the floor at x 960,
    // so the tail tip is at x 960 and 92 points above the bottom of the 1080-point screen, 22 points above
    // the bottom of the bubble's window.
    const QProcessEnvironment env = x->processEnvironment();
    std::optional<QPoint> at;
    ASSERT_TRUE(x->waitUntil([&] { return (at = windowOfWidth(env, bubble.width() / 2)).has_value(); }));
    const QRect frame(*at, bubble.size() / 2);
    EXPECT_LT(frame.left(), 960);
    EXPECT_GT(frame.right(), 960);
    EXPECT_NEAR(frame.bottom() + 1, 1080 - 92 + 22, 2);
    if (below) {
        // Cut to the bubble: its window's corner, outside the rounded body, shows the window below.
        QImage seen;
        int body = 0; // the light body with the text, once the window shows it
        x->waitUntil([&] {
            seen = x->grab(frame);
            body = 0;
            for (int y = 0; y < seen.height(); ++y)
                for (int x0 = 0; x0 < seen.width(); ++x0)
                    body += qGray(seen.pixel(x0, y)) > 220;
            return body > seen.width() * seen.height() / 3;
        });
        seen.save(QDir::temp().filePath(QStringLiteral("e2e-komut-baloncuk-birlestiricisiz.png")));
        EXPECT_EQ(seen.pixel(2, 2), qRgb(0x33, 0x66, 0x99));
        EXPECT_GT(body, seen.width() * seen.height() / 3);
    }

    // A click on its body undoes the tidy it offers.
    const QPoint body(frame.center().x(), frame.top() + frame.height() / 3);
    ASSERT_TRUE(
        testsupport::xdotool(env, {QStringLiteral("mousemove"), QString::number(body.x()),
                                   QString::number(body.y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[komut] baloncuğa tıklandı"))) << app.output().toStdString();
    EXPECT_TRUE(app.waitForLine(
        QStringLiteral("[komut] toplama geri alındı (baloncuk) · 1 dosya eski yerine döndü")));
    EXPECT_TRUE(QFileInfo::exists(shots.path() + "/a.png"));
}

TEST_F(Komut, TidyBubbleOverThePetUndoesOnClick) {
    tidyBubbleUndoesOnClick();
}

// A desktop without a compositing manager, where a window's clear pixels come out black.
struct KomutWithoutCompositor : Komut {
    XServer::Options serverOptions() const override {
        XServer::Options o;
        o.compositor = false;
        return o;
    }
};

TEST_F(KomutWithoutCompositor, TidyBubbleIsCutToItsShape) {
    tidyBubbleUndoesOnClick(QRect(0, 800, 900, 280)); // left of the pet, under the bubble's left end
}

} // namespace
