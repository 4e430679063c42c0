/*
 * Runs a desktop pet's commands through SmartCommands and checks the titles, log lines, ring,
 * bubble and files that come out of them. A test hands the pet of a PetRig to SmartCommands, then
 * acts through run(), testCommand() or the pet's callbacks, such as onClick and onHidden. Settings
 * are taken from environment variables while SmartCommands is being built, so an EnvGuard has to
 * be declared before it. CiktiYakala counts matching log lines over its whole life, so repeated
 * actions within one test add up. Tidying, timed games and reminders finish later, and waitFor
 * turns the event loop until they do.
 */
#include "Komutlar/SmartCommands.h"

#include "Komutlar/LaserDot.h"
#include "Komutlar/SpeechBubble.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"
#include "Temel/Dil.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using testsupport::waitMs;
#include <sys/xattr.h>

namespace {

// `ms` only guards against a hang: a loaded machine may take long.
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition that comes true in the last round still
    // counts. `done` therefore has to be repeatable without side effects.
    return done();
}

void useLanguage(const char* code) {
    qputenv("TAMSEL_LANG", code);
    // Must follow the qputenv: the tests expect texts in the new language from the very next call.
    Dil::sifirla();
}

// Sets variables for one scope; a null value unsets the name instead. The end of the scope unsets
// them all and does not bring back earlier values. Declared before the object under test, it is
// also destroyed after it.
struct EnvGuard {
    QList<QByteArray> names;
    EnvGuard(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (auto [n, v] : values) {
            names << n;
            if (v)
                qputenv(n, v);
            else
                qunsetenv(n);
        }
    }
    ~EnvGuard() {
        for (const QByteArray& n : names)
            qunsetenv(n.constData());
    }
};

class SmartCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        // DurationTexts switches to Turkish midway, so the language is set anew before a test
        // starts.
        useLanguage("en");
    }
};

TEST_F(SmartCommandsTest, DurationTexts) {
    // Whole hours read as hours, but 5400 s stays "90 minutes" and 3601 s rounds to "60 minutes".
    // Minutes begin at 90 s, where 1.5 rounds up to 2; 89.5 s is still below that and rounds to
    // "90 seconds".
    const std::pair<double, const char*> spans[] = {
        {3600, "1 hour"},     {7200, "2 hours"}, {2700, "45 minutes"},
        {5400, "90 minutes"}, {90, "2 minutes"}, {89.5, "90 seconds"},
        {30, "30 seconds"},   {1, "1 second"},   {3601, "60 minutes"}};
    for (auto [s, text] : spans)
        EXPECT_EQ(SmartCommands::span(s), text) << s;
    const QDateTime now = QDateTime::currentDateTime();
    // Time left is rounded up, unlike a span: 125 s is 2.08 minutes and shows as 3, and 89.2 s
    // shows as 90 s. A moment already past shows 0, not a negative number.
    EXPECT_EQ(SmartCommands::left(now.addMSecs(125000), now), "3 min left");
    EXPECT_EQ(SmartCommands::left(now.addMSecs(89200), now), "90 s left");
    EXPECT_EQ(SmartCommands::left(now.addSecs(-5), now), "0 s left");
    useLanguage("tr");
    EXPECT_EQ(SmartCommands::span(3600), "1 saat");
    EXPECT_EQ(SmartCommands::span(2700), "45 dakika");
    EXPECT_EQ(SmartCommands::span(30), "30 saniye");
    EXPECT_EQ(SmartCommands::left(now.addSecs(-5), now), "0 sn kaldı");
    useLanguage("en");
}

TEST_F(SmartCommandsTest, NumbersReadWholeTextsOnly) {
    EXPECT_EQ(SmartCommands::readNumber("12"), 12);
    EXPECT_EQ(SmartCommands::readNumber("1e2"), 100);
    EXPECT_EQ(SmartCommands::readNumber("0x10"), 16);
    EXPECT_EQ(SmartCommands::readNumber("-3.5"), -3.5);
    // Infinity counts as a readable number here. Refusing it is left to the setting that uses it:
    // the laser length below falls back to 30.
    EXPECT_TRUE(SmartCommands::readNumber("inf"));
    EXPECT_FALSE(SmartCommands::readNumber(" 12"));
    EXPECT_FALSE(SmartCommands::readNumber("12 "));
    EXPECT_FALSE(SmartCommands::readNumber("abc"));
    EXPECT_FALSE(SmartCommands::readNumber(""));
}

TEST_F(SmartCommandsTest, SettingsFromTheEnvironment) {
    // Unreadable, infinite, negative and too short lengths (0.5) all give the default of 30 s; 12
    // is taken as it is.
    const std::tuple<const char*, double> laser[] = {
        {"0.5", 30}, {"abc", 30}, {"12", 12}, {"inf", 30}, {"-4", 30}};
    for (auto [value, expected] : laser) {
        EnvGuard env{{"VELU_LASER_SECONDS", value}, {"VELU_SHOTS_DIR", ""}, {"VELU_BREAK_SOUND", "false"}};
        testsupport::PetRig rig;
        SmartCommands c(rig.pet.get());
        EXPECT_EQ(c.laserSeconds, expected) << value;
        EXPECT_FALSE(c.shotsDirIsTest);
        // The text "false" does not switch the sound off; "0" does, as the second half of this
        // test shows.
        EXPECT_TRUE(c.breakSound);
        if (expected == 12) {
            EXPECT_EQ(c.title("lazer"), "Laser game · 12 seconds");
        }
    }
    // Capturing has to start before SmartCommands is built, because the constructor writes the
    // three lines counted below.
    testsupport::CiktiYakala out;
    EnvGuard env{{"VELU_BREAK_SOUND", "0"},
                 {"VELU_AWAKE_SECONDS", "90"},
                 {"VELU_BREAK_SECONDS", "61.9"},
                 {"VELU_SHOTS_DIR", "/tmp/shots"}};
    testsupport::PetRig rig;
    SmartCommands c(rig.pet.get());
    EXPECT_FALSE(c.breakSound);
    EXPECT_EQ(c.shotsDir, "/tmp/shots");
    // The fraction is cut off, not rounded: 61.9 is reported as 61.
    EXPECT_EQ(out.say("[komut] mola süresi denemesi: 61 sn"), 1);
    EXPECT_EQ(out.say("[komut] uyanık kalma süresi denemesi: 90 sn"), 1);
    EXPECT_EQ(out.say("[komut] ekran görüntüsü klasörü denemesi: /tmp/shots"), 1);
    // The title goes through the span rounding, so 90 s reads "2 minutes" while the log line gives
    // the exact 90.
    EXPECT_EQ(c.title("uyanik"), "Stay awake · 2 minutes");
}

TEST_F(SmartCommandsTest, TableTitlesAndDispatch) {
    testsupport::CiktiYakala out;
    testsupport::PetRig rig;
    SmartCommands c(rig.pet.get());
    QStringList ids;
    for (const auto& s : SmartCommands::specs())
        ids << s.id;
    // The table order and the menu order differ: the menu puts the undo straight after the tidy.
    // Both orders are pinned here.
    EXPECT_EQ(ids, (QStringList{"topla", "lazer", "geri-al", "ekran", "uyanik", "mola"}));
    EXPECT_EQ(SmartCommands::menuOrder(),
              (QStringList{"topla", "geri-al", "lazer", "ekran", "uyanik", "mola"}));
    EXPECT_EQ(c.title("nope"), "nope");
    EXPECT_EQ(c.title("topla"), "Tidy screenshots");
    EXPECT_EQ(c.title("ekran"), "Take a screenshot");
    EXPECT_EQ(c.title("mola"), "Break reminder · in 45 minutes");
    EXPECT_EQ(c.title("uyanik"), "Stay awake · 1 hour");
    EXPECT_EQ(c.title("geri-al"), "Undo last tidy · 0 files");
    EXPECT_FALSE(c.isOn("topla"));
    // An unknown id is logged and otherwise ignored. The text in brackets names where the command
    // came from; testCommand passes "deneme" for it.
    c.run("nope", "menü");
    c.testCommand("");
    EXPECT_EQ(out.say("[komut] nope: henüz yazılmadı (menü)"), 1);
    EXPECT_EQ(out.say("[komut] : henüz yazılmadı (deneme)"), 1);
}

TEST_F(SmartCommandsTest, RingOpensAroundTheStandingPetOnly) {
    testsupport::CiktiYakala out;
    testsupport::PetRig rig;
    rig.pet->pos = {600, 40};
    rig.pet->state = PetPose::fall;
    SmartCommands c(rig.pet.get());
    rig.pet->onClick();
    EXPECT_EQ(c.ring()->phase(), CommandRing::Phase::closed); // airborne
    rig.pet->state = PetPose::idle;
    // The pet now stands, so the full-screen flag alone has to keep the ring shut.
    rig.pet->hiddenForFullscreen = true;
    rig.pet->onClick();
    EXPECT_EQ(c.ring()->phase(), CommandRing::Phase::closed);
    rig.pet->hiddenForFullscreen = false;

    rig.pet->onClick();
    ASSERT_EQ(c.ring()->phase(), CommandRing::Phase::open);
    EXPECT_TRUE(rig.pet->menuOpen);
    const auto& items = c.ring()->view()->items();
    // Only two of the six commands are on the ring, and their labels are the same texts that
    // title() gives.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "topla");
    EXPECT_EQ(items[1].id, "lazer");
    EXPECT_EQ(items[1].label, "Laser game · 30 seconds");
    // Centred on the middle of the pet, kept 121 pt above the screen's bottom.
    EXPECT_EQ(c.ring()->panel()->frame().center(), QPointF(600, 121));

    // With the ring open, a click on the pet closes it instead of opening another.
    rig.pet->onClick();
    EXPECT_EQ(out.say("[halka] kapandı · kediye yeniden tıklandı"), 1);
    EXPECT_FALSE(rig.pet->menuOpen);

    // Moving while held closes the ring.
    ASSERT_TRUE(waitFor([&] { return c.ring()->phase() == CommandRing::Phase::closed; }));
    // menuOpen clears as soon as closing begins, but the phase reaches closed later. The wait
    // above makes this click open a fresh ring rather than meet one that is still leaving.
    rig.pet->onClick();
    ASSERT_EQ(c.ring()->phase(), CommandRing::Phase::open);
    rig.pet->state = PetPose::held;
    rig.pet->onMoved();
    EXPECT_EQ(out.say("[halka] kapandı · kedi yerinden oynadı"), 1);
}

TEST_F(SmartCommandsTest, LaserGameCountsCatchesAndEnds) {
    testsupport::CiktiYakala out;
    testsupport::PetRig rig;
    rig.pet->pos = {600, 40};
    rig.pet->state = PetPose::idle;
    SmartCommands c(rig.pet.get());
    // The rig's clock lets the test step over the hiding time after a catch without waiting for
    // it.
    c.laser()->clock = &rig.media;
    c.laser()->mouseLocation = [] { return QPointF(300, 300); };

    c.run("lazer", "menü");
    EXPECT_TRUE(c.isOn("lazer"));
    EXPECT_TRUE(c.laser()->active);
    EXPECT_TRUE(rig.pet->laserOn);
    EXPECT_TRUE(c.title("lazer").startsWith("End the laser game · "));
    ASSERT_TRUE(rig.pet->laserPoint());
    // The dot sits 9 to the left of the mouse and 9 above it, as y grows upwards: (300, 300) gives
    // (291, 309).
    EXPECT_EQ(*rig.pet->laserPoint(), QPointF(291, 309));

    rig.pet->onLaserCatch();
    EXPECT_EQ(c.laserCatches, 1);
    EXPECT_FALSE(rig.pet->laserPoint()); // hidden for 0.9 s
    rig.media.advance(0.95);
    EXPECT_TRUE(rig.pet->laserPoint());
    // Two catches with no time between them: the second comes while the dot is hidden and still
    // counts, which makes three in all.
    rig.pet->onLaserCatch();
    rig.pet->onLaserCatch();

    // The point is an offset from the pet's position: (600 + 10, 40 + 20) gives (610, 60). A text
    // with one number clears it again.
    c.testCommand("nokta:10,20");
    EXPECT_EQ(c.laser()->debugPoint, QPointF(610, 60));
    c.testCommand("nokta:10");
    EXPECT_FALSE(c.laser()->debugPoint);
    // Set once more so that the end of the game has a point to clear.
    c.testCommand("nokta:10,20");

    // Running the command during a game ends it. The catch count is kept afterwards, since the
    // result text needs it.
    c.run("lazer", "menü");
    EXPECT_FALSE(c.isOn("lazer"));
    EXPECT_FALSE(c.laser()->active);
    EXPECT_FALSE(c.laser()->debugPoint);
    EXPECT_FALSE(rig.pet->laserOn);
    EXPECT_EQ(c.laserCatches, 3);
    EXPECT_EQ(out.say("[komut] lazer oyunu bitti · kullanıcı bitirdi (menü) · 3 yakalama"), 1);
    ASSERT_TRUE(waitFor([&] { return c.bubble()->visible(); })); // the result, a moment later

    // A game of its own length ends by itself; hidden behind a full-screen window nothing starts.
    rig.pet->hiddenForFullscreen = true;
    c.run("lazer", "menü");
    EXPECT_FALSE(c.isOn("lazer"));
}

TEST_F(SmartCommandsTest, LaserGameEndsWhenItsTimeIsUp) {
    testsupport::CiktiYakala out;
    EnvGuard env{{"VELU_LASER_SECONDS", "1"}};
    testsupport::PetRig rig;
    rig.pet->state = PetPose::idle;
    SmartCommands c(rig.pet.get());
    c.run("lazer", "deneme");
    // This game keeps its own clock, so its one second really passes while the event loop turns.
    EXPECT_TRUE(waitFor([&] { return !c.isOn("lazer"); }));
    EXPECT_EQ(out.say("[komut] lazer oyunu bitti · süre doldu · 0 yakalama"), 1);
    EXPECT_TRUE(waitFor([&] { return c.bubble()->visible(); }));
}

TEST_F(SmartCommandsTest, AHiddenPetGetsNoTextsButTheBreakBubbleAtTheTop) {
    testsupport::CiktiYakala out;
    EnvGuard env{{"VELU_BREAK_SOUND", "0"}};
    testsupport::PetRig rig;
    rig.pet->pos = {600, 40};
    rig.pet->state = PetPose::idle;
    SmartCommands c(rig.pet.get());
    c.laser()->mouseLocation = [] { return QPointF(300, 300); };

    // Hiding closes the ring, sends the bubble away and ends the game. (Ring and bubble one after the
    // other: without a window manager a shown bubble takes the focus from the ring.)
    rig.pet->onClick();
    ASSERT_EQ(c.ring()->phase(), CommandRing::Phase::open);
    // The callback alone closes the ring; the pet's full-screen flag is still unset here.
    rig.pet->onHidden();
    EXPECT_EQ(out.say("[halka] kapandı · tam ekran"), 1);
    EXPECT_FALSE(rig.pet->menuOpen);
    c.run("lazer", "menü");
    ASSERT_TRUE(waitFor([&] { return c.bubble()->visible(); }));
    // The flag is set before the callback and stays set, so the result text of the game that ends
    // here falls due while the pet is hidden.
    rig.pet->hiddenForFullscreen = true;
    rig.pet->onHidden();
    EXPECT_FALSE(c.bubble()->visible());
    EXPECT_FALSE(c.isOn("lazer"));
    EXPECT_EQ(out.say("[komut] lazer oyunu bitti · kedi tam ekran yüzünden saklandı · 0 yakalama"), 1);

    // A text due while hidden is dropped, also after the pet comes back, and keeps the earlier action.
    int ran = 0;
    // A counting action stands in for an earlier bubble's. The dropped text brings an empty
    // action, so a count of 1 further down proves that the earlier one was not replaced.
    c.bubbleAction = [&] { ++ran; };
    c.say("gizli", 3, 0, [] {});
    waitMs(350); // past the game's result text too
    rig.pet->hiddenForFullscreen = false;
    waitMs(50);
    EXPECT_FALSE(c.bubble()->visible());
    ASSERT_TRUE(c.bubbleAction);
    c.bubbleAction();
    EXPECT_EQ(ran, 1);

    // The break bubble shows anyway: no tail, centred near the top of the main screen, no action.
    const auto main = platform::mainScreen();
    if (!main) GTEST_SKIP() << "no screen";
    rig.pet->hiddenForFullscreen = true;
    c.breakDue();
    EXPECT_EQ(
        out.say(
            "[komut] mola zamanı · kedi dikkat çekiyor, baloncuk gösterildi (kedi saklı, ekranın üstünde)"),
        1);
    // Unlike the dropped text, the break bubble does replace the waiting action, leaving none, so
    // a click on it cannot run something old.
    EXPECT_FALSE(c.bubbleAction);
    ASSERT_TRUE(c.bubble()->visible());
    const QRectF f = c.bubble()->panel()->frame();
    // The panel's origin is rounded to whole points, which can move its centre by up to half a
    // point.
    EXPECT_NEAR(f.center().x(), main->frame.center().x(), 0.51);
    // The bubble's tip lies 110 below the top of the usable area and 22 above the panel's lower
    // edge. With a top at 1040 the tip is at 930 and the panel starts at 908.
    EXPECT_EQ(f.y(), std::round(main->visibleFrame.bottom() - 110 - 22));
    // A tail would make the view 9 taller, so equal sizes show that the break bubble has none.
    SpeechBubble tailless;
    tailless.show("Break time! Get up, stretch a little and rest your eyes.", {0, 0}, 1, false);
    EXPECT_EQ(c.bubble()->view()->size(), tailless.view()->size());
}

class TidyFlowTest : public SmartCommandsTest {
protected:
    QTemporaryDir tmp;
    // A failed ASSERT leaves only this helper, not the test that called it.
    void shot(const QString& name) { ASSERT_TRUE(testsupport::writeScreenshot(tmp.path() + "/" + name)); }
};

TEST_F(TidyFlowTest, TidyThenUndoThroughTheBubble) {
    testsupport::CiktiYakala out;
    // The temporary byte array lives until the end of this declaration, which is enough because
    // the constructor sets the variable itself.
    EnvGuard env{{"VELU_SHOTS_DIR", tmp.path().toUtf8().constData()}};
    testsupport::PetRig rig;
    rig.pet->state = PetPose::idle;
    SmartCommands c(rig.pet.get());

    c.run("topla", "menü");
    EXPECT_TRUE(waitFor([&] { return !c.tidyBusy; }));
    EXPECT_EQ(out.say("[komut] toplanacak ekran görüntüsü yok"), 1);
    EXPECT_FALSE(c.lastTidy);

    shot("a.png");
    shot("b.png");
    c.run("topla", "menü");
    c.run("topla", "menü"); // ignored while the first runs
    EXPECT_TRUE(waitFor([&] { return !c.tidyBusy; }));
    // One line comes from the pass over the empty folder and one from the first run with files. A
    // third would mean that the run made while busy was not ignored.
    EXPECT_EQ(out.say(QString("[komut] ekran görüntülerini topla (menü) · %1 taranıyor").arg(tmp.path())), 2);
    ASSERT_TRUE(c.lastTidy);
    EXPECT_EQ(c.title("geri-al"), "Undo last tidy · 2 files");
    // The bubble and its undo action arrive after tidyBusy has cleared, so they need a wait of
    // their own.
    ASSERT_TRUE(waitFor([&] { return bool(c.bubbleAction); }));
    EXPECT_TRUE(c.bubble()->visible());

    // A click on the bubble undoes.
    c.bubble()->onClick();
    EXPECT_EQ(out.say("[komut] baloncuğa tıklandı"), 1);
    // Undoing works in the background too and shares the busy flag with tidying.
    EXPECT_TRUE(waitFor([&] { return !c.tidyBusy; }));
    EXPECT_EQ(out.say("[komut] toplama geri alındı (baloncuk) · 2 dosya eski yerine döndü"), 1);
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/a.png"));
    // Undo also removes the folder that the tidy made, leaving the directory as it was.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/" + ScreenshotTidy::containerName()));
    EXPECT_FALSE(c.lastTidy);
    c.run("geri-al", "menü"); // nothing left to undo
    EXPECT_FALSE(c.tidyBusy);
}

TEST_F(TidyFlowTest, NoDesktopFolderMeansNothingToTidy) {
    testsupport::CiktiYakala out;
    const QString missing = tmp.path() + "/Desktop";
    EnvGuard env{{"VELU_SHOTS_DIR", missing.toUtf8().constData()}};
    testsupport::PetRig rig;
    SmartCommands c(rig.pet.get());
    c.run("topla", "menü");
    EXPECT_TRUE(waitFor([&] { return !c.tidyBusy; }));
    EXPECT_EQ(out.say("[komut] toplanacak ekran görüntüsü yok"), 1);
    for (const QString& line : out.satirlar())
        EXPECT_FALSE(line.contains("toplanamadı")) << line.toStdString();
    // A missing folder is treated like an empty one: no failure is logged, and the folder is not
    // created.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(SmartCommandsTest, BreakReminderFiresOnceWithItsBubble) {
    testsupport::CiktiYakala out;
    EnvGuard env{{"VELU_BREAK_SECONDS", "1"}, {"VELU_BREAK_SOUND", "0"}};
    testsupport::PetRig rig;
    rig.pet->state = PetPose::idle;
    SmartCommands c(rig.pet.get());
    c.run("mola", "menü");
    EXPECT_TRUE(c.isOn("mola"));
    // Slightly less than a second remains by now, and rounding up still shows 1.
    EXPECT_EQ(c.title("mola"), "Cancel the break · 1 s left");
    c.run("mola", "menü");
    EXPECT_FALSE(c.isOn("mola"));
    EXPECT_EQ(out.say("[komut] mola hatırlat iptal edildi (menü)"), 1);
    c.run("mola", "deneme");
    EXPECT_TRUE(waitFor([&] { return !c.isOn("mola"); }));
    // The cancelled reminder would have been due a little before this one, so a count of 1 also
    // shows that it never fired.
    EXPECT_EQ(out.say("[komut] mola zamanı · kedi dikkat çekiyor, baloncuk gösterildi"), 1);
    EXPECT_TRUE(c.bubble()->visible());
    EXPECT_FALSE(c.bubbleAction);
    EXPECT_EQ(c.title("mola"), "Break reminder · in 1 second");
}

TEST_F(SmartCommandsTest, ScreenshotToolFoundOrNot) {
    testsupport::CiktiYakala out;
    testsupport::PetRig rig;
    SmartCommands c(rig.pet.get());
    c.findProgram = [](const QString&) { return QString(); };
    c.run("ekran", "menü");
    EXPECT_EQ(out.say("[komut] ekran görüntüsü al (menü) · sistemin Ekran Görüntüsü aracı bulunamadı"), 1);
    // Only one of the tool names asked for is found. It maps to a program that exits at once, so
    // no real screenshot tool opens.
    c.findProgram = [](const QString& name) {
        return name == "flameshot" ? QString("/bin/true") : QString();
    };
    c.run("ekran", "menü");
    EXPECT_EQ(out.say("[komut] ekran görüntüsü al (menü) · sistemin Ekran Görüntüsü aracı açılıyor"), 1);
    EXPECT_TRUE(waitFor([&] { return out.say("[komut] ekran görüntüsü aracı açıldı") == 1; }));
}

TEST_F(SmartCommandsTest, StayAwakeWithoutAScreenSaverStaysOff) {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered("org.freedesktop.ScreenSaver"))
        GTEST_SKIP() << "a screen saver service is running";
    testsupport::CiktiYakala out;
    testsupport::PetRig rig;
    SmartCommands c(rig.pet.get());
    c.run("uyanik", "menü");
    EXPECT_FALSE(c.isOn("uyanik"));
    bool logged = false;
    // The error code is negative and can vary, so only the start of the line is compared.
    for (const QString& l : out.satirlar())
        logged |= l.startsWith("[komut] uyanık kal (menü) · uyku engellenemedi, hata -");
    EXPECT_TRUE(logged);
}

// A stand-in screen saver service on its own bus connection; its calls are answered off the main thread,
// so the program's blocking calls get their replies.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    // Written on the worker thread and read by the test on the main thread, hence atomic.
    std::atomic<int> inhibits{0};
    // Starts at -1 because a release without an argument would store 0, and the two have to be
    // told apart.
    std::atomic<int> released{-1};

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "Inhibit") {
            ++inhibits;
            // The number is sent as an unsigned integer, since D-Bus types are strict and a plain
            // int would change the reply's signature.
            connection.send(message.createReply(QVariantList{QVariant::fromValue(uint(7))}));
            return true;
        }
        if (message.member() == "UnInhibit") {
            released = int(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }
};

TEST_F(SmartCommandsTest, StayAwakeHoldsAndReleasesTheInhibition) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.ScreenSaver"))
        GTEST_SKIP() << "a screen saver service is running";
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-screensaver");
    QThread worker;
    worker.start();
    auto* owned = new FakeScreenSaver;
    // Moved before it is registered, so that calls are handled on the worker from the start. It
    // has no parent, which moveToThread requires.
    owned->moveToThread(&worker);
    FakeScreenSaver& fake = *owned;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", owned));
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));

    testsupport::CiktiYakala out;
    {
        // The inner scope destroys SmartCommands while the service is still there to answer it.
        testsupport::PetRig rig;
        SmartCommands c(rig.pet.get());
        c.run("uyanik", "menü");
        EXPECT_TRUE(c.isOn("uyanik"));
        EXPECT_EQ(fake.inhibits, 1);
        EXPECT_EQ(c.awakeID, 7u);
        EXPECT_EQ(c.title("uyanik"), "Stop staying awake · 60 min left");
        bool logged = false;
        // The end time in the middle depends on the clock, so the line is matched by its beginning
        // and its end.
        for (const QString& l : out.satirlar())
            logged |= l.startsWith("[komut] uyanık kal (menü) · uyku 3600 sn engellendi, bitiş ") &&
                      l.endsWith(" · engel no 7");
        EXPECT_TRUE(logged);
        c.run("uyanik", "menü");
        EXPECT_FALSE(c.isOn("uyanik"));
        // Readable without a wait because the release call blocks until the service has replied.
        // The number is the one handed out by Inhibit.
        EXPECT_EQ(fake.released, 7);
        EXPECT_EQ(out.say("[komut] uyanık kal bitti · kullanıcı bitirdi (menü) · uyku engeli kaldırıldı"), 1);
    }
    // The service leaves the bus first, then the thread stops. The object is deleted only after
    // wait(), when nothing can be running in it any more.
    service.unregisterService("org.freedesktop.ScreenSaver");
    service.unregisterObject("/org/freedesktop/ScreenSaver");
    QDBusConnection::disconnectFromBus("fake-screensaver");
    worker.quit();
    worker.wait();
    delete owned;
}

} // namespace

TEST_F(SmartCommandsTest, TheBreakPurrShipsWithTheApplicationAndNeedsNoSoundTheme) {
    // The shipped file: a mono 16-bit WAV of a couple of seconds that is not silence.
    QFile wav(QStringLiteral(TAMSEL_BUILD_DIR "/Resources/ses/mirlama.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_GT(bytes.size(), 44);
    EXPECT_TRUE(bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt ");
    // The samples follow a 44-byte header and take two bytes each.
    const qint64 samples = (bytes.size() - 44) / 2;
    EXPECT_GE(samples, 22050 * 2);
    double energy = 0;
    for (qint64 i = 0; i < samples; ++i) {
        // Low byte first. The quint8 casts keep a byte above 127 from spreading its sign: 0x18,
        // 0xFC joins to 0xFC18, which as a signed value is -1000.
        const qint16 v = qint16(quint8(bytes[44 + 2 * i]) | (quint8(bytes[45 + 2 * i]) << 8));
        energy += double(v) * v;
    }
    // The root mean square, on a scale where the loudest sample is about 32767, so near-silence
    // fails too.
    EXPECT_GT(std::sqrt(energy / double(samples)), 1000);

    // No sound theme anywhere: the reminder still finds its purr.
    QTemporaryDir empty;
    // Both data paths lead to an empty directory, so a theme installed on the machine cannot
    // supply the sound and hide a failure.
    EnvGuard env{{"XDG_DATA_DIRS", empty.path().toUtf8().constData()},
                 {"XDG_DATA_HOME", empty.path().toUtf8().constData()}};
    testsupport::CiktiYakala out;
    testsupport::PetRig rig;
    SmartCommands c(rig.pet.get());
    c.purrFile = wav.fileName();
    c.breakDue();
    // The proof is an absent line: a count of 0 means that the sound was not reported as missing.
    EXPECT_EQ(out.say("[komut] mola sesi bulunamadı, sessiz devam"), 0);
}
