/*
 * Checks how desktop icons become edges that snow can lie on, from finding their positions to
 * asking for them again. An answer is comma-separated text: the icon size, then x, y and kind for
 * each icon. The fixture's tests hand such answers straight to finish, or let tick start a shell
 * command whose output arrives through the event loop, and then look at icons, version and
 * pollCount. The record tests write each desktop's own files into a temporary home and check that
 * readDesktopIcons turns them into the same numbers. The last test joins both halves by pointing
 * the environment at such a home.
 */
#include "Kar/DesktopIcons.h"

#include "Platform/desktop/DesktopConventions.h"
#include "Platform/desktop/DesktopIconPositions.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::CiktiYakala;
using Icon = DesktopIcons::Icon;

namespace {

struct Icons : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        // A fixed height keeps the expected edges independent of the real screen: y counts down in
        // the answer but up in Icon, so it is flipped as 1080 minus y.
        d.firstScreenHeight = [] { return std::optional<double>(1080); };
        // With a shell as the query program, a test chooses the answer through arguments instead
        // of depending on the machine's desktop.
        d.program = QStringLiteral("/bin/sh");
        d.setEnabled(true);
    }
    DesktopIcons d;
};

} // namespace

// x and y are the icon's centre, so a 64-point icon at 100, 200 spans x 68 to 132 and has its top
// at 168. Each kind then has its own inset, as a fraction of the size: s from both sides and t
// from the top. Kind 1 gives 68 + 5.12 = 73.12 to 126.88, with y = 1080 - 176.96 = 903.04. Kinds 0
// and 7 share the fallback insets.
TEST_F(Icons, ParsesTheAnswerIntoInsetEdgesByKind) {
    struct Case {
        int kind;
        double s, t;
    };
    for (const Case& c : {Case{1, 0.08, 0.14}, Case{2, 0.17, 0.03}, Case{3, 0.1, 0.1}, Case{4, 0.06, 0.2},
                          Case{0, 0.12, 0.06}, Case{7, 0.12, 0.06}}) {
        // A fresh object for each case, so version and pollCount start over and must both be 1
        // after a single answer.
        DesktopIcons icons;
        icons.firstScreenHeight = [] { return std::optional<double>(1080); };
        icons.setEnabled(true);
        icons.finish(0, QStringLiteral("64, 100, 200, %1\n").arg(c.kind), {}, 0.01);
        ASSERT_EQ(icons.icons.size(), 1u) << c.kind;
        const Icon& i = icons.icons[0];
        // The key is built from the raw position, 100 in the upper half and 200 in the lower,
        // under a set top bit. Kind and inset do not enter it.
        EXPECT_EQ(i.key, 0x80000000u | (100u << 16) | 200u);
        EXPECT_NEAR(i.minX, 68 + c.s * 64, 1e-9) << c.kind;
        EXPECT_NEAR(i.maxX, 68 + 64 - c.s * 64, 1e-9);
        EXPECT_NEAR(i.y, 1080 - (168 + c.t * 64), 1e-9);
        EXPECT_EQ(icons.version, 1);
        EXPECT_EQ(icons.pollCount, 1);
    }
}

// With anchorTopLeft the position is the icon's corner, so no half size is taken off: minX is 100
// + 5 + 5.12 = 110.12. The nudges use the answer's direction, so a positive nudgeY moves the edge
// down, to 1080 - 218.96 = 861.04.
TEST_F(Icons, AnchorAndNudges) {
    d.anchorTopLeft = true;
    d.nudgeX = 5;
    d.nudgeY = 10;
    d.finish(0, QStringLiteral("64, 100, 200, 1, 300, 200"), {}, 0);
    ASSERT_EQ(d.icons.size(), 1u) << "a trailing incomplete group is ignored";
    EXPECT_NEAR(d.icons[0].minX, 100 + 5 + 0.08 * 64, 1e-9);
    EXPECT_NEAR(d.icons[0].y, 1080 - (200 + 10 + 0.14 * 64), 1e-9);
}

// version counts changes of the icon set, while pollCount counts usable answers, so a repeated
// answer raises only pollCount.
TEST_F(Icons, SameAnswerTwiceChangesNothingAndAnEmptyDesktopClears) {
    CiktiYakala out;
    d.finish(0, QStringLiteral("64, 100, 200, 1"), {}, 0.012);
    // The logged edges are cut to whole numbers, not rounded: 126.88 appears as 126. The 0.012 s
    // passed to finish appears as 12 ms.
    EXPECT_EQ(
        out.say(QStringLiteral("[simge] 1 masaüstü simgesi · simge boyu 64 · sorgu 12 ms (arka planda) · "
                               "ilk kenarlar (73–126, y 903)")),
        1);
    d.finish(0, QStringLiteral("64, 100, 200, 1\n"), {}, 0);
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.pollCount, 2);
    // A size with no icons after it is a valid answer meaning an empty desktop. It clears the
    // icons and counts as a change, unlike text without numbers below, which leaves both counters
    // alone.
    d.finish(0, QStringLiteral("64"), {}, 0);
    EXPECT_TRUE(d.icons.empty());
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(out.say(QStringLiteral("[simge] simgeler değişti: 0 simge")), 1);
    d.finish(0, QStringLiteral("no numbers"), {}, 0);
    EXPECT_EQ(d.pollCount, 3);
    // Without a screen height y cannot be flipped, so even a new position leaves version as it
    // was.
    d.firstScreenHeight = [] { return std::optional<double>(); };
    d.finish(0, QStringLiteral("64, 1, 2, 3"), {}, 0);
    EXPECT_EQ(d.version, 2);
}

TEST_F(Icons, RefusalStopsPollingUntilSetAgain) {
    CiktiYakala out;
    // The -1743 in the error text marks a refused permission, which gets its own message; the
    // failure with status 2 below is logged with its trimmed error text instead.
    d.finish(1, {}, QStringLiteral("execution error: Not authorized (-1743)\n"), 0);
    EXPECT_TRUE(d.denied);
    EXPECT_EQ(
        out.say(QStringLiteral("[simge] Finder izni verilmedi; klasörlerin üstünde kar birikmeyecek. Sistem "
                               "Ayarları > Gizlilik ve Güvenlik > Otomasyon'dan açılabilir.")),
        1);
    // Time 100 would be late enough for a poll, so only denied keeps the query from starting.
    // Switching off and on again clears it.
    d.tick(100, false);
    EXPECT_FALSE(d.running);
    d.setEnabled(false);
    d.setEnabled(true);
    EXPECT_FALSE(d.denied);
    d.finish(2, {}, QStringLiteral("  broken \n"), 0);
    EXPECT_EQ(out.say(QStringLiteral("[simge] Finder'dan konum okunamadı: broken")), 1);
}

// The second argument of tick says whether a mouse button is down. A started query sets the next
// poll 30 s ahead, here 10.1 + 30 = 40.1.
TEST_F(Icons, PollsWhenDueAfterReleasesAndNeverWhileHeld) {
    d.arguments = {QStringLiteral("-c"), QStringLiteral("echo 64, 100, 200, 1")};
    d.tick(10, true);
    EXPECT_FALSE(d.running) << "not while a button is down";
    d.tick(10.1, false);
    EXPECT_TRUE(d.running);
    EXPECT_EQ(d.nextPoll, 40.1);
    QElapsedTimer t;
    t.start();
    // The end of the query is delivered by the event loop, so running would stay true without
    // processing events. The 5 s limit turns a hang into a failed check.
    while (d.running && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(d.running);
    EXPECT_EQ(d.icons.size(), 1u);
    // Releases pull the next poll to 0.2 s after the last one, never later.
    d.tick(11, true);
    // The release at 11.5 brings the poll forward from 40.1 to 11.7. The one at 11.65 would give
    // 11.85, but the earlier time stands, so repeated clicking cannot keep postponing the poll.
    d.tick(11.5, false);
    EXPECT_NEAR(d.nextPoll, 11.7, 1e-9);
    d.tick(11.6, true);
    d.tick(11.65, false);
    EXPECT_NEAR(d.nextPoll, 11.7, 1e-9);
}

// A program that fails to start sets denied just as a refusal does, so tick does not retry it.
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
    for (const QString& l : out.satirlar())
        logged |= l.startsWith(QStringLiteral("[simge] osascript başlatılamadı: "));
    EXPECT_TRUE(logged);
}

TEST_F(Icons, AnAnswerThatIsNoUtf8CountsAsEmpty) {
    // Valid numbers followed by a byte that is no UTF-8: the whole answer is empty text, so nothing changes.
    d.arguments = {QStringLiteral("-c"), QStringLiteral("printf '64, 100, 200, 1\\377'")};
    // The shell's printf turns \377 into the byte 0xFF, which never occurs in UTF-8. The query
    // itself succeeds, so denied stays false, yet the answer is not counted as a poll.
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

// The first answer holds three groups: one with a huge kind, one with a huge x and one with a huge
// y. Only the first survives, with the fallback inset of 0.12.
TEST_F(Icons, NumbersOutOfAnyRangeAreNoIcons) {
    // A kind far out of range is "other"; a position no screen can have is dropped, not turned into a key.
    d.finish(0, QStringLiteral("64, 100, 200, 1e300, 1e300, 5, 1, 150, -4e12, 2"), {}, 0);
    ASSERT_EQ(d.icons.size(), 1u);
    EXPECT_EQ(d.icons[0].key, 0x80000000u | (100u << 16) | 200u);
    EXPECT_NEAR(d.icons[0].minX, 68 + 0.12 * 64, 1e-9);
    EXPECT_EQ(d.pollCount, 1);
    // An icon size no desktop has is ignored like an answer without numbers.
    d.finish(0, QStringLiteral("1e300, 100, 200, 1"), {}, 0);
    EXPECT_EQ(d.icons.size(), 1u);
    EXPECT_EQ(d.pollCount, 1);
}

namespace {

// A home of its own: the desktop folder, the configuration folder and what the desktops keep there.
struct DesktopHome {
    QTemporaryDir home;
    QString config() const { return home.path() + "/.config"; }
    QString desktop() const { return home.path() + "/Masaüstü"; }
    void write(const QString& path, const QByteArray& text) const {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Leaves three items on the desktop, one folder and two files; the failure messages checked
    // later count these three.
    DesktopHome() {
        write(config() + "/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n");
        QDir().mkpath(desktop() + "/Projeler");
        write(desktop() + "/notlar.txt", "x");
        write(desktop() + "/kedi.png", "x");
    }
    platform::DesktopIconPlaces places(platform::ToolRunner run = {}) const {
        return {desktop(), config(), QSize(1920, 1080), std::move(run)};
    }
};

// The numbers of a query's answer.
std::vector<double> numbers(const QString& text) {
    std::vector<double> out;
    for (const QString& p : text.split(QStringLiteral(", ")))
        out.push_back(p.toDouble());
    return out;
}

} // namespace

// $HOME is replaced by the given home and a trailing slash is dropped. A commented-out line or a
// relative path gives an empty result.
TEST(DesktopFolder, ReadTheXdgWay) {
    struct Case {
        const char* userDirs;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n", "/home/ayse/Masaüstü"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\nXDG_DESKTOP_DIR=\"/data/masa/\"\n", "/data/masa"},
        {"# XDG_DESKTOP_DIR=\"$HOME/Eski\"\n", ""},
        {"XDG_DESKTOP_DIR=\"Göreli\"\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::desktopFolderIn(QString::fromUtf8(c.userDirs), "/home/ayse"),
                  QString::fromUtf8(c.expected))
            << c.userDirs;
}

TEST(DesktopIconRecords, EachDesktopIsReadWhereItKeepsItsIcons) {
    DesktopHome h;
    // GNOME: the extension's metadata through gio, its icon size through gsettings.
    std::vector<QStringList> gioCalls;
    auto gnome = [&](const QString& program, const QStringList& args, QString*) -> std::optional<QString> {
        if (program == "gsettings") return QStringLiteral("'large'");
        gioCalls.push_back(args);
        return QString("uri: file:///x/Projeler\nlocal path: " + h.desktop() +
                       "/Projeler\nattributes:\n  metadata::desktop-icon-position: 100,40\n"
                       "uri: file:///x/kedi.png\nlocal path: " +
                       h.desktop() +
                       "/kedi.png\nattributes:\n"
                       "uri: file:///x/notlar.txt\nlocal path: " +
                       h.desktop() +
                       "/notlar.txt\nattributes:\n  metadata::nautilus-icon-position: 300,40\n");
    };
    auto a = platform::readDesktopIcons(platform::DesktopKind::gnome, h.places(gnome));
    EXPECT_EQ(a.status, 0);
    // 'large' means 96, and the recorded corners become centres by adding half of that: 100,40
    // turns into 148,88. Kind 1 is a folder and 2 a file. Either metadata key is accepted, and
    // kedi.png, which has no position, is left out.
    EXPECT_EQ(numbers(a.text), (std::vector<double>{96, 148, 88, 1, 348, 88, 2}));
    ASSERT_EQ(gioCalls.size(), 1u) << "one gio call for the whole folder";
    EXPECT_EQ(gioCalls[0].mid(0, 4).last(), "--") << "file names come after the end of options";

    // Xfce: rows and columns in the icon file for this screen size.
    h.write(h.config() + "/xfce4/desktop/icons.screen0-1920x1080.rc",
            "[Projeler]\nrow=0\ncol=0\n\n[notlar.txt]\nrow=1\ncol=0\n");
    a = platform::readDesktopIcons(platform::DesktopKind::xfce, h.places());
    // One row further down adds 96 to y, from 38 to 134, while x stays at 56 in the same column.
    EXPECT_EQ(numbers(a.text), (std::vector<double>{48, 56, 38, 1, 56, 134, 2}));

    // KDE Plasma: the folder view's positions, per resolution.
    h.write(h.config() + "/plasma-org.kde.plasma.desktop-appletsrc",
            "[Containments][1][General]\niconSize=4\npositions={\"1920x1080\":[\"1\",\"8\",\"desktop:/"
            "kedi.png\",\"1\",\"0\"]}\n");
    a = platform::readDesktopIcons(platform::DesktopKind::kde, h.places());
    // iconSize=4 is a step and not a size in pixels: it comes out as 64.
    EXPECT_EQ(numbers(a.text), (std::vector<double>{64, 200, 46, 2}));

    // pcmanfm (LXDE) in pixels, pcmanfm-qt (LXQt) as points; the newer file counts.
    // Records of files no longer on the desktop (moved away, or outside it) are no icons.
    h.write(h.config() + "/pcmanfm/LXDE/desktop-items-0.conf",
            "[eski.png]\nx=300\ny=20\n[notlar.txt]\nx=10\ny=20\n[../.config]\nx=500\ny=20\n");
    a = platform::readDesktopIcons(platform::DesktopKind::lxde, h.places());
    // Only notlar.txt remains, its corner 10,20 moved by half of 48 to 34,44.
    EXPECT_EQ(numbers(a.text), (std::vector<double>{48, 34, 44, 2}));
    h.write(h.config() + "/pcmanfm/LXDE/desktop-items-0.conf", "[eski.png]\nx=300\ny=20\n");
    // With the one record naming a file that is gone, no item on the desktop has a place, which is
    // a failure and not an empty desktop.
    EXPECT_EQ(platform::readDesktopIcons(platform::DesktopKind::lxde, h.places()).status, 1);
}

TEST(DesktopIconRecords, ItemsWithoutAnyRecordAreAFailureThatSaysWhereItLooked) {
    DesktopHome h;
    const auto a = platform::readDesktopIcons(platform::DesktopKind::plain, h.places());
    EXPECT_EQ(a.status, 1);
    EXPECT_TRUE(a.problem.contains("3 öğenin yeri bulunamadı")) << a.problem.toStdString();
    EXPECT_TRUE(a.problem.contains(h.desktop()));
    QDir(h.desktop()).removeRecursively();
    QDir().mkpath(h.desktop());
    // This is the answer finish takes as a reason to clear its icons, so an emptied desktop must
    // not be reported as a failure.
    EXPECT_EQ(platform::readDesktopIcons(platform::DesktopKind::plain, h.places()).text, "64")
        << "an empty desktop answers the size alone";
}

TEST(DesktopIconQuery, ReadsTheXdgDesktopFolderAndSaysOnceWhenNothingIsKnown) {
    testsupport::ensureQtApp();
    DesktopHome h;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                     oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    // Set before any DesktopIcons exists, because these queries run without a program of the
    // test's own and find the desktop through the environment.
    qputenv("HOME", h.home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", h.config().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "LXDE");
    h.write(h.config() + "/pcmanfm/LXDE/desktop-items-0.conf",
            "[notlar.txt]\nx=10\ny=20\n[Projeler]\nx=10\ny=120\n");
    {
        CiktiYakala out;
        DesktopIcons d;
        d.firstScreenHeight = [] { return std::optional<double>(1080); };
        d.setEnabled(true);
        d.tick(1, false);
        ASSERT_TRUE(testsupport::bekle([&] { return d.pollCount == 1; }));
        // Two of the three items have a record. kedi.png is skipped without failing the whole
        // query.
        EXPECT_EQ(d.icons.size(), 2u);
    }
    QFile::remove(h.config() + "/pcmanfm/LXDE/desktop-items-0.conf");
    {
        CiktiYakala out;
        DesktopIcons d;
        d.firstScreenHeight = [] { return std::optional<double>(1080); };
        d.setEnabled(true);
        d.tick(1, false);
        ASSERT_TRUE(testsupport::bekle([&] { return d.denied; }));
        // By time 100 the next poll would be due. The wait after it gives a wrongly started second
        // query time to log its line, which would make the count 2.
        d.tick(100, false);
        testsupport::waitMs(200);
        int lines = 0;
        for (const QString& l : out.satirlar())
            lines += l.startsWith(
                "[simge] Finder'dan konum okunamadı: LXDE/LXQt masaüstünde 3 öğenin yeri bulunamadı");
        EXPECT_EQ(lines, 1);
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
}
