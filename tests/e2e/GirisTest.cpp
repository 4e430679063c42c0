// The onboarding window end to end: the real binary with onboarding due, driven through its test hook.
#include "support/AppHarness.h"
#include "support/Atspi.h"
#include "support/FotoUretici.h"
#include "support/FrameSetFixture.h"
#include "support/XServer.h"
#include "support/XdndKaynak.h"
#include "support/Xdotool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using testsupport::AppHarness;
using testsupport::AtspiBus;
using testsupport::AtspiOgesi;
using testsupport::kStarted;
using testsupport::windowAtRest;
using testsupport::windowOfWidth;
using testsupport::xdotoolDrag;
using testsupport::XServer;

namespace {

const QString kSnapshot = QStringLiteral("[giriş] pencere görüntüsü kaydedildi: ");

// Waits until `text` has been printed `count` times.
bool waitForCount(AppHarness& app, const QString& text, int count, int timeoutMs = 15000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (int(app.output().count(text)) >= count) return true;
        app.waitForLine(QStringLiteral("\x01never"), 50);
    }
    return int(app.output().count(text)) >= count;
}

// How much of an area of the screen is not the black root window.
double drawnShare(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 8) ++drawn;
    return double(drawn) / ((image.height() / 4) * (image.width() / 4));
}

// A bare X server: nothing moves a window but the program itself, and the screen is black wherever nothing
// is drawn.
XServer::Options bareServer() {
    XServer::Options bare;
    bare.windowManager = false;
    bare.compositor = false;
    return bare;
}

// The onboarding window opens with its test hook on, silent, in English.
void openTheOnboardingQuietlyInEnglish(AppHarness& app) {
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    app.setEnv(QStringLiteral("TAMSEL_LANG"), QStringLiteral("en"));
}

} // namespace

TEST(GirisE2E, HookDrivesTheOnboardingWindow) {
    // Without a window manager nothing moves the window but the card itself.
    XServer x(bareServer());
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    openTheOnboardingQuietlyInEnglish(app);
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("[giriş] deneme kancası açık")));
    // 1920 × 1080 without panels: centred, 46 % of the 600 pt left over below it.
    const QString opened = QStringLiteral("[giriş] pencere açıldı · 720×480 · (600, 276)");
    ASSERT_TRUE(app.waitForLine(opened)) << app.output().toStdString();
    // On screen (y down): left 600, top 1080 − 276 − 480 = 324; nothing outside the rounded corners.
    const QRect onScreen(600, 324, 720, 480);
    ASSERT_TRUE(x.waitUntil([&] { return drawnShare(x.grab(onScreen.adjusted(40, 60, -40, -40))) > 0.95; }));
    EXPECT_EQ(qGray(x.grab(QRect(onScreen.topLeft(), QSize(2, 2))).pixel(0, 0)), 0);

    const QString welcome = QDir(app.home()).filePath(QStringLiteral("1-welcome.png"));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("goruntu:") + welcome));
    ASSERT_TRUE(app.waitForLine(kSnapshot + welcome)) << app.output().toStdString();
    QImage image(welcome);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1440, 960));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(720, 480).alpha(), 255);

    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("basla")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] adım: fotograf · Başlayalım")));

    const QString a = QDir(app.home()).filePath(QStringLiteral("a.jpg"));
    const QString b = QDir(app.home()).filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(a, testsupport::jpegBaytlari(testsupport::dortluResim(900, 600))));
    ASSERT_TRUE(testsupport::dosyaYaz(b, testsupport::jpegBaytlari(testsupport::dortluResim(600, 900))));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("foto:") + a + QStringLiteral(",,") + b));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] fotoğraf eklendi (2/3)")))
        << app.output().toStdString();
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("tur:dog")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] tür: dog")));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("dil:tr")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] dil: tr")));
    // Let the step view's entry settle before the picture.
    QThread::msleep(1500);
    const QString photos = QDir(app.home()).filePath(QStringLiteral("2-photos-tr.png"));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("goruntu:") + photos));
    ASSERT_TRUE(app.waitForLine(kSnapshot + photos));
    image = QImage(photos);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1440, 960));

    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("Muzik")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] bilinmeyen deneme komutu: Muzik")));

    // Closing: the flow logs it, the window leaves the screen; showing again places and logs again.
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("kapat")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere kapatıldı · adım: fotograf")));
    EXPECT_TRUE(x.waitUntil([&] { return drawnShare(x.grab(onScreen.adjusted(40, 60, -40, -40))) < 0.01; }));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("goster")));
    ASSERT_TRUE(waitForCount(app, opened, 2)) << app.output().toStdString();
    EXPECT_TRUE(x.waitUntil([&] { return drawnShare(x.grab(onScreen.adjusted(40, 60, -40, -40))) > 0.95; }));

    // Without a window manager to move it, the card moves its window itself.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        const QProcessEnvironment env = x.processEnvironment();
        xdotoolDrag(env, onScreen.topLeft() + QPoint(200, 20), QPoint(-50, -50), 4);
        const QRect there = onScreen.translated(-200, -200);
        EXPECT_TRUE(x.waitUntil([&] { return drawnShare(x.grab(there.adjusted(40, 60, -40, -40))) > 0.95; }));
        // The last motion events may still be on their way when the card already covers most of its
        // new place: wait for the strip it left to clear.
        EXPECT_TRUE(x.waitUntil([&] {
            return drawnShare(x.grab(QRect(there.right() + 10, onScreen.top() + 250, 180, 200))) < 0.05;
        }));
    }

    EXPECT_EQ(app.stop(SIGTERM), 0);
    // Silent mode: the language choice was not stored.
    EXPECT_FALSE(app.defaultValue(QStringLiteral("dil")).isValid());
    // Keep the pictures for a look when asked to.
    if (const QByteArray keep = qgetenv("GIRIS_E2E_KEEP"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        QFile::copy(welcome, QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("1-welcome.png")));
        QFile::copy(photos, QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("2-photos-tr.png")));
    }
}

// Under a window manager, pressing on the empty part of the top bar and dragging moves the window; so does a
// press on the empty background.
TEST(GirisE2E, DraggingTheTopBarMovesTheWindow) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "no xdotool";
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) GTEST_SKIP() << "no openbox";
    XServer::Options options;
    options.windowManager = true;
    XServer x(options);
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    openTheOnboardingQuietlyInEnglish(app);
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere açıldı"))) << app.output().toStdString();
    const QProcessEnvironment env = x.processEnvironment();
    std::optional<QPoint> start;
    ASSERT_TRUE(x.waitUntil([&] { return (start = windowOfWidth(env, 720)).has_value(); }));
    QThread::msleep(500);

    // Held until the window has gone most of the way: the window manager takes the drag over once the card
    // asks it to, which a busy machine may delay past the moves.
    const auto movedFrom = [&env](QPoint from, int atLeast) {
        return [&env, from, atLeast] {
            const std::optional<QPoint> now = windowOfWidth(env, 720);
            return now && (*now - from).manhattanLength() >= atLeast;
        };
    };
    xdotoolDrag(env, *start + QPoint(200, 20), QPoint(30, 20), 5, 0, movedFrom(*start, 200));
    std::optional<QPoint> moved;
    EXPECT_TRUE(x.waitUntil([&] {
        moved = windowOfWidth(env, 720);
        return moved && *moved != *start;
    }));
    ASSERT_TRUE(moved);
    // Until the window manager has finished the move.
    moved = windowAtRest(env, 720, moved);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->x() - start->x(), 150, 12);
    EXPECT_NEAR(moved->y() - start->y(), 100, 12);

    // The card still takes the pointer after the move: a press on the empty sky below the bar (the pet may
    // be standing on the bar's edge) drags the window back.
    xdotoolDrag(env, *moved + QPoint(60, 120), QPoint(-15, -10), 4, 0, movedFrom(*moved, 80));
    std::optional<QPoint> back;
    EXPECT_TRUE(x.waitUntil([&] {
        back = windowOfWidth(env, 720);
        return back && *back != *moved;
    }));
    ASSERT_TRUE(back);
    back = windowAtRest(env, 720, back);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x() - moved->x(), -60, 12);
    EXPECT_NEAR(back->y() - moved->y(), -40, 12);
    EXPECT_FALSE(app.output().contains(QStringLiteral("[giriş] adım: fotograf")))
        << "the press reached no control";
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A photo that exists only once the drop asks for it (an archive, a viewer): a real X drag source offers it
// through the direct-save protocol, writes it where the window names, and the photo step takes it.
TEST(GirisE2E, APhotoItsSourceWritesOnTheDropIsTaken) {
    XServer x;
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    openTheOnboardingQuietlyInEnglish(app);
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere açıldı"))) << app.output().toStdString();
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("basla")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] adım: fotograf"))) << app.output().toStdString();
    std::optional<QPoint> at;
    ASSERT_TRUE(x.waitUntil([&] {
        at = windowAtRest(x.processEnvironment(), 720, std::nullopt);
        return at.has_value();
    }));

    const QByteArray jpeg = testsupport::jpegBaytlari(testsupport::dortluResim(800, 600));
    const testsupport::XdndBirakma b = testsupport::xdndDogrudanKaydet(x.display(), *at + QPoint(360, 330),
                                                                       QStringLiteral("../kedi.jpg"), jpeg);
    ASSERT_TRUE(b.hedefVar) << b.hata.toStdString();
    EXPECT_TRUE(b.kabul) << b.hata.toStdString();
    EXPECT_TRUE(b.bitti && b.bitisKabul) << b.hata.toStdString();
    // Written inside a fresh private drop folder, under the name suggested, without its folder part.
    const QFileInfo yazilan(b.yazilan);
    EXPECT_EQ(yazilan.fileName(), QStringLiteral("kedi.jpg")) << b.istenenAdres.toStdString();
    EXPECT_TRUE(yazilan.dir().dirName().startsWith(QStringLiteral("tamsel-birakilan-")))
        << b.yazilan.toStdString();
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] fotoğraf eklendi (1/3)")))
        << app.output().toStdString();

    // A source that cannot write the file but offers its bytes: the window writes them itself.
    const testsupport::XdndBirakma bayt = testsupport::xdndDogrudanKaydet(
        x.display(), *at + QPoint(360, 330), QStringLiteral("kopek.jpg"),
        testsupport::jpegBaytlari(testsupport::dortluResim(600, 800)), /*yazamaz*/ true);
    EXPECT_TRUE(bayt.kabul && bayt.bitti && bayt.bitisKabul) << bayt.hata.toStdString();
    EXPECT_TRUE(bayt.yazilan.isEmpty());
    EXPECT_TRUE(bayt.baytlarVerildi);
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] fotoğraf eklendi (2/3)")))
        << app.output().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A pet that landed in an earlier run and still waits for its name: the window opens on the arrival step,
// its snapshot carries the name field, and a name from the hook finishes the onboarding.
TEST(GirisE2E, ArrivalStepTakesTheName) {
    XServer x;
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    const QString sets = QDir(app.dataFolder()).filePath(QStringLiteral("hayvanlar/minnos/kareler"));
    for (const char* move : {"idle", "walk", "sit"})
        testsupport::writeFrames(sets, QString::fromLatin1(move), 2);
    testsupport::writeManifest(sets, "{}");
    ASSERT_TRUE(
        testsupport::dosyaYaz(QDir(app.dataFolder()).filePath(QStringLiteral("durum.json")),
                              R"({"tur":"cat","fotograflar":[],"girisBitti":false,"hayvan":"minnos"})"));
    openTheOnboardingQuietlyInEnglish(app);
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] adım: gelis"))) << app.output().toStdString();
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere açıldı")));
    QThread::msleep(1500);

    const QString arrival = QDir(app.home()).filePath(QStringLiteral("3-arrival.png"));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("goruntu:") + arrival));
    ASSERT_TRUE(app.waitForLine(kSnapshot + arrival)) << app.output().toStdString();
    const QImage image(arrival);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1440, 960));

    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("ad:Minnoş")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] ad verildi: Minnoş, giriş bitti")))
        << app.output().toStdString();
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("kapat")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere kapatıldı · adım: gelis")));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    if (const QByteArray keep = qgetenv("GIRIS_E2E_KEEP"); !keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        QFile::copy(arrival, QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("3-arrival.png")));
    }
}

// What a screen reader finds on the accessibility bus: the real program with accessibility on, its own
// session's AT-SPI bus and registry. The photo step reads its title and offers the folder, each photo with
// its remove button and the cat and dog chips as focusable controls; pressing them through the bus works.
TEST(GirisE2E, ScreenReaderWorksThePhotoStepOnTheAccessibilityBus) {
    if (QStandardPaths::findExecutable(
            QStringLiteral("at-spi-bus-launcher"),
            {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")})
            .isEmpty())
        GTEST_SKIP() << "no at-spi2-core";
    XServer x(bareServer());
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    AtspiBus bus(app.busAddress(), x.display());
    ASSERT_TRUE(bus.bagli()) << bus.hata().toStdString();
    openTheOnboardingQuietlyInEnglish(app);
    app.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] pencere açıldı"))) << app.output().toStdString();
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("basla")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] adım: fotograf")));
    const QString a = QDir(app.home()).filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(a, testsupport::jpegBaytlari(testsupport::dortluResim(900, 600))));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("foto:") + a));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] fotoğraf eklendi (1/3)")));

    // The tree as it stands whenever `kosul` holds for it, read again until then.
    std::vector<AtspiOgesi> agac;
    auto bekleAgac = [&](const std::function<bool()>& kosul) {
        QDeadlineTimer sure(30000);
        while (true) {
            agac = bus.agac();
            if (kosul()) return true;
            if (sure.hasExpired() || !app.running()) return false;
            app.waitForLine(QStringLiteral("\x01never"), 100);
        }
    };
    auto bul = [&](const QString& ad, const QString& rol) -> const AtspiOgesi* {
        for (const AtspiOgesi& o : agac)
            if (o.ad == ad && o.rol == rol) return &o;
        return nullptr;
    };
    auto odaklanabilir = [&](const QString& ad, const QString& rol) {
        const AtspiOgesi* o = bul(ad, rol);
        return o && o->durum(AtspiOgesi::odaklanabilir);
    };
    auto dokum = [&] {
        QString d;
        for (const AtspiOgesi& o : agac)
            d += o.rol + QStringLiteral(": ") + o.ad + QLatin1Char('\n');
        return d.toStdString();
    };

    const QString kedi = QStringLiteral("Cat"), kopek = QStringLiteral("Dog"),
                  secim = QStringLiteral("radio button"), dugme = QStringLiteral("push button");
    ASSERT_TRUE(bekleAgac([&] {
        return bul(QStringLiteral("Add your pet's photos"), QStringLiteral("heading")) &&
               odaklanabilir(kedi, secim) && odaklanabilir(kopek, secim);
    })) << dokum();
    EXPECT_TRUE(bul(QStringLiteral("1 of 3 photos added"), QStringLiteral("label"))) << dokum();
    EXPECT_TRUE(bul(QStringLiteral("Photo 1"), QStringLiteral("graphic"))) << dokum();
    EXPECT_TRUE(odaklanabilir(QStringLiteral("Choose photos"), dugme)) << dokum();
    EXPECT_TRUE(odaklanabilir(QStringLiteral("Remove photo 1"), dugme)) << dokum();
    EXPECT_TRUE(bul(kedi, secim)->durum(AtspiOgesi::secili));
    EXPECT_FALSE(bul(kopek, secim)->durum(AtspiOgesi::secili));

    // Pressed through the bus, the dog chip chooses the kind and then reads as the chosen one.
    ASSERT_TRUE(bus.eylem(*bul(kopek, secim), QStringLiteral("Press")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] tür: dog"))) << app.output().toStdString();
    EXPECT_TRUE(bekleAgac([&] {
        const AtspiOgesi* o = bul(kopek, secim);
        return o && o->durum(AtspiOgesi::secili);
    })) << dokum();
    // The photo's remove button takes the photo out.
    ASSERT_TRUE(bus.eylem(*bul(QStringLiteral("Remove photo 1"), dugme), QStringLiteral("Press")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] fotoğraf çıkarıldı (0/3)")))
        << app.output().toStdString();
    EXPECT_TRUE(bekleAgac([&] { return !bul(QStringLiteral("Photo 1"), QStringLiteral("graphic")); }))
        << dokum();

    EXPECT_EQ(app.stop(SIGTERM), 0);
}
