/*
 * Checks how DesktopIcons turns a desktop query's answer into icon edges and when it asks again.
 * Several tests hand an exit code, output, error text and duration straight to finish, so parsing
 * is checked without a process. The others drive tick with a made-up clock, start a real process
 * and run the event loop until running drops or 5 s pass. The checks then read icons, version,
 * pollCount, denied and nextPoll.
 */
#include "DesktopIcons.h"

#include "support/CiktiYakala.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using testsupport::CiktiYakala;
using Icon = DesktopIcons::Icon;

namespace {

struct Icons : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        // The answer counts y downwards and the icons count it upwards, so the expected heights
        // are 1080 minus the answer's y.
        d.firstScreenHeight = [] { return std::optional<double>(1080); };
        d.program = QStringLiteral("/bin/sh");
        d.setEnabled(true);
    }
    DesktopIcons d;
};

} // namespace

TEST_F(Icons, ParsesTheAnswerIntoInsetEdgesByKind) {
    struct Case {
        int kind;
        double s, t;
    };
    for (const Case& c : {Case{1, 0.08, 0.14}, Case{2, 0.17, 0.03}, Case{3, 0.1, 0.1}, Case{4, 0.06, 0.2},
                          Case{0, 0.12, 0.06}, Case{7, 0.12, 0.06}}) {
        // A fresh object for each kind, so version and pollCount start from zero and one answer
        // brings both to 1.
        DesktopIcons icons;
        icons.firstScreenHeight = [] { return std::optional<double>(1080); };
        icons.setEnabled(true);
        icons.finish(0, QStringLiteral("64, 100, 200, %1\n").arg(c.kind), {}, 0.01);
        ASSERT_EQ(icons.icons.size(), 1u) << c.kind;
        const Icon& i = icons.icons[0];
        // The key holds x from bit 16 up and y in the low bits, with the top bit set: (100, 200)
        // gives 0x806400C8.
        EXPECT_EQ(i.key, 0x80000000u | (100u << 16) | 200u);
        // The square of 64 around (100, 200) starts at 68 and 168. Kind 1 trims 0.08 x 64 = 5.12
        // from each side, giving 73.12 to 126.88, and its edge lies at 1080 - 176.96 = 903.04.
        EXPECT_NEAR(i.minX, 68 + c.s * 64, 1e-9) << c.kind;
        EXPECT_NEAR(i.maxX, 68 + 64 - c.s * 64, 1e-9);
        EXPECT_NEAR(i.y, 1080 - (168 + c.t * 64), 1e-9);
        EXPECT_EQ(icons.version, 1);
        EXPECT_EQ(icons.pollCount, 1);
    }
}

TEST_F(Icons, AnchorAndNudges) {
    d.anchorTopLeft = true;
    d.nudgeX = 5;
    d.nudgeY = 10;
    d.finish(0, QStringLiteral("64, 100, 200, 1, 300, 200"), {}, 0);
    ASSERT_EQ(d.icons.size(), 1u) << "a trailing incomplete group is ignored";
    // With anchorTopLeft the position is the square's corner, so half the size is not taken off:
    // 100 + 5 + 5.12 = 110.12. A positive nudgeY moves the edge down the screen, to 861.04.
    EXPECT_NEAR(d.icons[0].minX, 100 + 5 + 0.08 * 64, 1e-9);
    EXPECT_NEAR(d.icons[0].y, 1080 - (200 + 10 + 0.14 * 64), 1e-9);
}

TEST_F(Icons, SameAnswerTwiceChangesNothingAndAnEmptyDesktopClears) {
    CiktiYakala out;
    d.finish(0, QStringLiteral("64, 100, 200, 1"), {}, 0.012);
    EXPECT_EQ(
        out.say(QStringLiteral("[simge] 1 masaüstü simgesi · simge boyu 64 · sorgu 12 ms (arka planda) · "
                               "ilk kenarlar (73–126, y 903)")),
        1);
    d.finish(0, QStringLiteral("64, 100, 200, 1\n"), {}, 0);
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.pollCount, 2);
    // A size with no icons after it is a valid answer and clears the list; text without numbers
    // changes nothing and is not counted as a poll.
    d.finish(0, QStringLiteral("64"), {}, 0);
    EXPECT_TRUE(d.icons.empty());
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(out.say(QStringLiteral("[simge] simgeler değişti: 0 simge")), 1);
    d.finish(0, QStringLiteral("no numbers"), {}, 0);
    EXPECT_EQ(d.pollCount, 3);
    // Without a screen height y cannot be flipped, so the answer leaves the version alone.
    d.firstScreenHeight = [] { return std::optional<double>(); };
    d.finish(0, QStringLiteral("64, 1, 2, 3"), {}, 0);
    EXPECT_EQ(d.version, 2);
}

TEST_F(Icons, RefusalStopsPollingUntilSetAgain) {
    CiktiYakala out;
    d.finish(1, {}, QStringLiteral("execution error: Not authorized (-1743)\n"), 0);
    EXPECT_TRUE(d.denied);
    EXPECT_EQ(
        out.say(QStringLiteral("[simge] Finder izni verilmedi; klasörlerin üstünde kar birikmeyecek. Sistem "
                               "Ayarları > Gizlilik ve Güvenlik > Otomasyon'dan açılabilir.")),
        1);
    d.tick(100, false);
    EXPECT_FALSE(d.running);
    d.setEnabled(false);
    d.setEnabled(true);
    EXPECT_FALSE(d.denied);
    d.finish(2, {}, QStringLiteral("  broken \n"), 0);
    EXPECT_EQ(out.say(QStringLiteral("[simge] Finder'dan konum okunamadı: broken")), 1);
}

TEST_F(Icons, PollsWhenDueAfterReleasesAndNeverWhileHeld) {
    d.arguments = {QStringLiteral("-c"), QStringLiteral("echo 64, 100, 200, 1")};
    d.tick(10, true);
    EXPECT_FALSE(d.running) << "not while a button is down";
    d.tick(10.1, false);
    EXPECT_TRUE(d.running);
    // The next regular poll is 30 s after the one started at 10.1.
    EXPECT_EQ(d.nextPoll, 40.1);
    QElapsedTimer t;
    t.start();
    while (d.running && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(d.running);
    EXPECT_EQ(d.icons.size(), 1u);
    // Releases pull the next poll to 0.2 s after the last one, never later.
    d.tick(11, true);
    d.tick(11.5, false);
    EXPECT_NEAR(d.nextPoll, 11.7, 1e-9);
    d.tick(11.6, true);
    // This release would ask for 11.85, later than the poll already due, so 11.7 stands.
    d.tick(11.65, false);
    EXPECT_NEAR(d.nextPoll, 11.7, 1e-9);
}

TEST_F(Icons, AQueryThatCannotStartStopsPolling) {
    CiktiYakala out;
    d.program = QStringLiteral("/nonexistent/query");
    d.tick(1, false);
    QElapsedTimer t;
    t.start();
    while (d.running && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(d.denied);
    bool logged = false;
    // Only the start of the line is compared, because the reason after it comes from the system.
    for (const QString& l : out.satirlar())
        logged |= l.startsWith(QStringLiteral("[simge] osascript başlatılamadı: "));
    EXPECT_TRUE(logged);
}

TEST_F(Icons, AnAnswerThatIsNoUtf8CountsAsEmpty) {
    // Valid numbers followed by a byte that is no UTF-8: the whole answer is empty text, so nothing changes.
    d.arguments = {QStringLiteral("-c"), QStringLiteral("printf '64, 100, 200, 1\\377'")};
    // The shell's printf turns \377 into the single byte 0xFF and exits with 0, so this is not
    // taken for a refusal.
    d.tick(1, false);
    QElapsedTimer t;
    t.start();
    while (d.running && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(d.running);
    EXPECT_FALSE(d.denied);
    EXPECT_TRUE(d.icons.empty());
    EXPECT_EQ(d.pollCount, 0);
    EXPECT_EQ(d.version, 0);
}

TEST_F(Icons, NumbersOutOfAnyRangeAreNoIcons) {
    // A kind far out of range is "other"; a position no screen can have is dropped, not turned into a key.
    d.finish(0, QStringLiteral("64, 100, 200, 1e300, 1e300, 5, 1, 150, -4e12, 2"), {}, 0);
    // Of the three groups only (100, 200) is left, trimmed by the "other" kind's 0.12 x 64 = 7.68.
    ASSERT_EQ(d.icons.size(), 1u);
    EXPECT_EQ(d.icons[0].key, 0x80000000u | (100u << 16) | 200u);
    EXPECT_NEAR(d.icons[0].minX, 68 + 0.12 * 64, 1e-9);
    EXPECT_EQ(d.pollCount, 1);
    // An icon size no desktop has is ignored like an answer without numbers.
    d.finish(0, QStringLiteral("1e300, 100, 200, 1"), {}, 0);
    EXPECT_EQ(d.icons.size(), 1u);
    EXPECT_EQ(d.pollCount, 1);
}
