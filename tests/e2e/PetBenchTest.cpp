// The benchmark mode end to end: the real binary on a private X server runs its six phases,
// reports each, writes one snapshot per phase and ends by itself.
#include "support/AppHarness.h"
#include "support/XServer.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using testsupport::AppHarness;
using testsupport::XServer;

namespace {

const char* const kPhases[] = {"Z-taban-bas",     "R-yurume-3D", "S-yurume-sprite",
                               "O-yurume-katman", "S-uyuyor",    "Z-taban-son"};

// The middle of the cat's orange fur in the bottom strip of the screen, where the pet stands; none
// when no cat is to be seen there.
std::optional<double> catCentreX(const XServer& x) {
    const QImage strip = x.grab(QRect(0, 1080 - 200, 1920, 200));
    if (strip.isNull()) return std::nullopt;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < strip.height(); y += 2)
        for (int px = 0; px < strip.width(); px += 2) {
            const QRgb c = strip.pixel(px, y);
            if (qRed(c) > 170 && qGreen(c) > 70 && qGreen(c) < 170 && qBlue(c) < 90) {
                sum += px;
                ++n;
            }
        }
    if (n < 100) return std::nullopt;
    return sum / n;
}

TEST(PetBench, RunsSixPhasesWritesSnapshotsAndQuits) {
    XServer x; // 1920 x 1080, openbox and a compositing manager
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    QTemporaryDir snaps;
    app.setEnv(QStringLiteral("VELU_BENCH"), QString()); // present is enough, whatever the value
    app.setEnv(QStringLiteral("VELU_SNAPSHOT_DIR"), snaps.path());
    ASSERT_TRUE(app.start(x.display()));

    // The bake comes first, then the landing and 2 s of clock, then 6 x 16 s.
    ASSERT_TRUE(app.waitForLine(QStringLiteral(" kare pişirildi · "), 60000)) << app.output().toStdString();
    for (const char* phase : kPhases) {
        if (QLatin1String(phase) == QLatin1String("O-yurume-katman")) {
            // The walker alone is on the floor: it starts in the middle and heads right.
            ASSERT_TRUE(app.waitForLine(QStringLiteral("[ölçüm] O-yurume-katman başladı"), 40000));
            std::optional<double> first;
            ASSERT_TRUE(
                x.waitUntil([&] { return (first = catCentreX(x)).has_value(); }, std::chrono::seconds(5)));
            EXPECT_NEAR(*first, 960, 80);
            std::optional<double> later;
            EXPECT_TRUE(x.waitUntil([&] { return (later = catCentreX(x)) && *later > *first + 20; },
                                    std::chrono::seconds(8)))
                << *first;
        }
        const QString done = QStringLiteral("[ölçüm] %1 bitti ").arg(QLatin1String(phase));
        ASSERT_TRUE(app.waitForLine(done, 40000)) << app.output().toStdString();
    }
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[ölçüm] tamamlandı"), 10000));

    // It ends on its own, a second later: waiting for a line it never prints returns at its exit.
    EXPECT_FALSE(app.waitForLine(QStringLiteral("[ölçüm] <bitişten sonra hiçbir şey>"), 10000));
    EXPECT_FALSE(app.running());
    EXPECT_EQ(app.stop(SIGTERM), 0);

    const QString out = app.output();
    const QStringList lines = out.split(QLatin1Char('\n')).filter(QStringLiteral("[ölçüm]"));
    ASSERT_EQ(lines.size(), 13) << out.toStdString();
    const QString iso = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    const QString ms = QStringLiteral("\\d+\\.\\d{3}");
    for (int i = 0; i < 6; ++i) {
        const QString name = QLatin1String(kPhases[i]);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[ölçüm\\] ") + name + QStringLiteral(" başladı ") +
                                       iso + QStringLiteral("$"))
                        .match(lines[2 * i])
                        .hasMatch())
            << lines[2 * i].toStdString();
        const QRegularExpression report(
            QStringLiteral("^\\[ölçüm\\] ") + name + QStringLiteral(" bitti ") + iso +
            QStringLiteral(
                " · (\\d+\\.\\d) kare/sn · mantık %1 · pencere taşıma %1 · iskelet %1 · çizim %1 ms/kare · "
                "pencere izleme \\d+\\.\\d ms/sn \\(hızlı sorgu \\d+\\.\\d/sn\\) · destek: zemin$")
                .arg(ms));
        const QRegularExpressionMatch m = report.match(lines[2 * i + 1]);
        ASSERT_TRUE(m.hasMatch()) << lines[2 * i + 1].toStdString();
        EXPECT_GT(m.captured(1).toDouble(), 0) << lines[2 * i + 1].toStdString();
    }
    EXPECT_EQ(lines.last(), QStringLiteral("[ölçüm] tamamlandı"));

    // One snapshot per phase, named after it, at twice the view's size. Only the live 3D phase has the
    // cat in it: the snapshot holds the rendered scene, which is empty while sprites are drawn.
    for (const char* phase : kPhases) {
        const QString path = QDir(snaps.path()).filePath(QLatin1String(phase) + QStringLiteral(".png"));
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(480, 340)) << phase;
    }
    const QImage live(QDir(snaps.path()).filePath(QStringLiteral("R-yurume-3D.png")));
    int opaque = 0;
    for (int y = 0; y < live.height(); ++y)
        for (int x = 0; x < live.width(); ++x)
            opaque += qAlpha(live.pixel(x, y)) > 200;
    EXPECT_GT(opaque, 5000); // the cat, not an empty picture
}

} // namespace
