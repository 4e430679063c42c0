// The menu-bar panel end to end: the real binary, driven through its panel test hook.
#include "support/AppHarness.h"
#include "support/XServer.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::windowOfWidth;
using testsupport::XServer;

namespace {

const QString kSnapshot = QStringLiteral("[panel] görüntü kaydedildi · ");

QString display() {
    return qEnvironmentVariable("DISPLAY");
}

// The W×H of the last snapshot line, or an invalid size.
QSize lastSnapshotSize(const QString& out) {
    static const QRegularExpression line(QStringLiteral("\\[panel\\] görüntü kaydedildi · (\\d+)×(\\d+)"));
    QSize size;
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return size;
}

void clickAt(const QProcessEnvironment& env, QPoint at) {
    testsupport::xdotool(env, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                               QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

class PanelE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (display().isEmpty()) GTEST_SKIP() << "needs an X display (run under scripts/test)";
    }
};

TEST_F(PanelE2E, SnapshotHookWritesThePanelAtTwicePointSize) {
    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    app.setEnv(QStringLiteral("TAMSEL_LANG"), QStringLiteral("en"));
    ASSERT_TRUE(app.start(display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();

    const QString path = QDir(app.home()).filePath(QStringLiteral("panel.png"));
    ASSERT_TRUE(app.post(QStringLiteral("panel"), QStringLiteral("goruntu:") + path));
    ASSERT_TRUE(app.waitForLine(kSnapshot)) << app.output().toStdString();
    const QSize points = lastSnapshotSize(app.output());
    EXPECT_EQ(points.width(), 308);
    EXPECT_GT(points.height(), 300);
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), points * 2);
    // The light ground fills the corner, whatever the desktop theme.
    const QColor corner = image.pixelColor(image.width() - 2, 2);
    EXPECT_GT(corner.lightnessF(), 0.85);

    // A path in a folder that does not exist: nothing is written, and the line is still logged.
    const QString missing = QDir(app.home()).filePath(QStringLiteral("yok/panel.png"));
    const int before = int(app.output().count(kSnapshot));
    ASSERT_TRUE(app.post(QStringLiteral("panel"), QStringLiteral("goruntu:") + missing));
    ASSERT_TRUE(app.waitForLine(kSnapshot + QStringLiteral("308×")));
    for (int i = 0; i < 50 && int(app.output().count(kSnapshot)) == before; ++i)
        app.waitForLine(QStringLiteral("\x01never"), 100);
    EXPECT_EQ(int(app.output().count(kSnapshot)), before + 1);
    EXPECT_FALSE(QFileInfo::exists(missing));

    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// With a tray host on a private display, the hook's other commands show and hide the popover.
TEST_F(PanelE2E, ToggleOpensAndClosesThePopoverAtTheTray) {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) GTEST_SKIP() << "no tray host (trayer) installed";
    XServer x;
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    QProcess tray;
    tray.setProcessEnvironment(x.processEnvironment());
    tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                        QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                        QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted());

    AppHarness app;
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    if (app.output().contains(QStringLiteral("sistem tepsisi yok"))) {
        app.stop(SIGTERM);
        tray.kill();
        tray.waitForFinished();
        GTEST_SKIP() << "the tray host did not come up";
    }
    ASSERT_TRUE(app.post(QStringLiteral("panel"), QStringLiteral("ac")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[panel] açıldı"))) << app.output().toStdString();
    // A second toggle closes it; a third (after the click guard has passed) opens it again.
    ASSERT_TRUE(app.post(QStringLiteral("panel")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[panel] kapandı"))) << app.output().toStdString();
    EXPECT_EQ(app.output().count(QStringLiteral("[panel] açıldı")), 1);
    ASSERT_TRUE(app.post(QStringLiteral("panel")));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[panel] açıldı"), 15000, 2)) << app.output().toStdString();

    // A click on "Heavy" in the open panel sets the snow; the panel stays open.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::optional<QPoint> corner;
        x.waitUntil([&] { return (corner = windowOfWidth(x.processEnvironment(), 308)).has_value(); });
        ASSERT_TRUE(corner.has_value()) << "the open panel was not found\n" << app.output().toStdString();
        // The third segment's centre: inset 16, track inset 3, segments 88 wide and 3 apart, row at y 95.
        clickAt(x.processEnvironment(), *corner + QPoint(16 + 3 + 2 * 91 + 44, 16 + 48 + 15 + 13 + 8 + 18));
        EXPECT_TRUE(app.waitForLine(QStringLiteral("[kar] yoğun"))) << app.output().toStdString();
        // Still open: found again (a busy X server may answer a search while windows come and go).
        EXPECT_TRUE(x.waitUntil([&] { return windowOfWidth(x.processEnvironment(), 308).has_value(); }));
        EXPECT_EQ(app.output().count(QStringLiteral("[panel] kapandı")), 1) << app.output().toStdString();
    }
    EXPECT_EQ(app.stop(SIGTERM), 0);
    tray.kill();
    tray.waitForFinished();
}
