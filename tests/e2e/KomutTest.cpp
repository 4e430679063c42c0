// The command ring and the smart commands end to end: the real binary on a private X server, driven
// through its command test hook.
#include "ScreenshotTidy.h"
#include "support/AppHarness.h"
#include "support/Screenshots.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/xattr.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

struct Komut : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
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

    XServer x; // 1920 x 1080, no window manager
    AppHarness app;
    QTemporaryDir shots;
    QTemporaryDir snaps;
};

TEST_F(Komut, RingSnapshotsTidyAndUndo) {
    shot("a.png");
    shot("b.png");
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[komut] deneme kancası açık")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral(" kondu · x 960 "))) << app.output().toStdString();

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

} // namespace
