// The application shell end to end: the real binary on a private desktop with a private bus and home.
#include "Temel/Depo.h"
#include "support/AppHarness.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

const QString kWindowOpened = QStringLiteral("[giriş] pencere açıldı");

QByteArray mapsOf(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The media libraries the program opens once something asks for them, never at its start: FFmpeg, libheif,
// and Qt Multimedia with the module that plays through it.
const char* const kMediaLibraries[] = {"libavcodec.so", "libavformat.so",      "libswscale.so",
                                       "libheif.so",    "libQt6Multimedia.so", "libtamselses.so"};

} // namespace

class Shell : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString(); }
    QString display() const { return x.display(); }

    XServer x; // openbox and a compositing manager
};

TEST_F(Shell, StartsAndEndsCleanlyOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        AppHarness app;
        ASSERT_TRUE(app.busRunning());
        ASSERT_TRUE(app.start(display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        EXPECT_EQ(app.stop(sig), 0) << "signal " << sig;
    }
}

TEST_F(Shell, OnboardingDueAtLaunch) {
    struct Case {
        const char* name;
        const char* value; // nullptr: unset
        bool due;
    };
    const Case cases[] = {
        {"VELU_BENCH", "", false},  {"TAMSEL_GIRIS", "0", false},    {"TAMSEL_GIRIS", "00", true},
        {"TAMSEL_GIRIS", "", true}, {"TAMSEL_GIRIS", nullptr, true},
    };
    for (const Case& c : cases) {
        AppHarness app;
        if (c.value) app.setEnv(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        ASSERT_TRUE(app.start(display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        EXPECT_EQ(app.output().contains(kWindowOpened), c.due)
            << c.name << "=" << (c.value ? c.value : "(unset)");
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}

TEST_F(Shell, SavedSnowLevelAndItsOverride) {
    struct Case {
        const char* veluSnow; // nullptr: unset
        int saved;
        const char* line; // the snow line expected, nullptr: none
        int savedAfter;
    };
    const Case cases[] = {
        {"0", 2, "[kar] kapalı", 0}, {"abc", 2, "[kar] yoğun", 2}, {"5", 1, "[kar] hafif", 1},
        {"", 0, nullptr, 0},         {"+2", 0, "[kar] yoğun", 2},
    };
    for (const Case& c : cases) {
        AppHarness app;
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        if (c.veluSnow) app.setEnv(QStringLiteral("VELU_SNOW"), QString::fromLatin1(c.veluSnow));
        app.setDefault(QStringLiteral("karDuzeyi"), c.saved);
        ASSERT_TRUE(app.start(display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        const QString out = app.output();
        if (c.line)
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.line))) << c.veluSnow << "\n" << out.toStdString();
        else
            EXPECT_FALSE(out.contains(QStringLiteral("[kar] "))) << out.toStdString();
        EXPECT_EQ(app.stop(SIGTERM), 0);
        EXPECT_EQ(app.defaultValue(QStringLiteral("karDuzeyi")).toInt(), c.savedAfter) << c.veluSnow;
    }
}

// The media libraries (and the hundred they bring) stay out of a launch that needs none, so the pet is drawn
// sooner; the onboarding's sounds still open them.
TEST_F(Shell, MediaLibrariesLoadOnlyWhenSomethingIsPlayed) {
    {
        AppHarness app;
        app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
        ASSERT_TRUE(app.start(display()));
        ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
        const QByteArray maps = mapsOf(app.pid());
        ASSERT_FALSE(maps.isEmpty());
        for (const char* library : kMediaLibraries)
            EXPECT_FALSE(maps.contains(library)) << library << " is loaded at the start";
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
    AppHarness app;
    ASSERT_TRUE(app.start(display()));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[ses] müzik "), 60000)) << app.output().toStdString();
    const QByteArray maps = mapsOf(app.pid());
    EXPECT_TRUE(maps.contains("libavcodec.so")) << "the onboarding's music was read without FFmpeg";
    EXPECT_TRUE(maps.contains("libtamselses.so")) << "the onboarding's music found no way to the sound card";
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A state file that cannot be read starts the onboarding from the defaults, and outlives the first
// onboarding action, which writes a new one, as a copy kept whole beside it.
TEST_F(Shell, CorruptStateFileStartsFromDefaultsAndIsKeptAside) {
    AppHarness app;
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    QDir().mkpath(app.dataFolder());
    const QString path = app.dataFolder() + QStringLiteral("/durum.json");
    const QByteArray bozuk("{\"tur\":\"cat\",\"girisBitti\":tr");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bozuk);
    }
    ASSERT_TRUE(app.start(display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("[depo] durum okunamadı")));
    EXPECT_TRUE(app.output().contains(QStringLiteral("[depo] okunamayan durum saklandı: durum.json.bozuk-")));
    EXPECT_TRUE(app.output().contains(kWindowOpened));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("basla")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] adım: fotograf · Başlayalım")));
    ASSERT_TRUE(app.post(QStringLiteral("giris"), QStringLiteral("tur:dog")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] tür: dog")));
    EXPECT_EQ(app.stop(SIGTERM), 0);

    QFile yeni(path);
    ASSERT_TRUE(yeni.open(QIODevice::ReadOnly));
    const std::optional<KayitliDurum> durum = Depo::coz(yeni.readAll());
    ASSERT_TRUE(durum);
    EXPECT_EQ(durum->tur, QStringLiteral("dog"));
    const QStringList kopyalar =
        QDir(app.dataFolder()).entryList({QStringLiteral("durum.json.bozuk-*")}, QDir::Files);
    ASSERT_EQ(kopyalar.size(), 1);
    QFile kopya(app.dataFolder() + QLatin1Char('/') + kopyalar.first());
    ASSERT_TRUE(kopya.open(QIODevice::ReadOnly));
    EXPECT_EQ(kopya.readAll(), bozuk);
}

// The one failure that ends the program: without OpenGL the pet cannot be drawn. The process says why, ends
// with a failure status and never claims to have started.
TEST_F(Shell, PetRendererFailureEndsTheProgramWithAnError) {
    AppHarness app;
    app.setEnv(QStringLiteral("TAMSEL_GIRIS"), QStringLiteral("0"));
    app.setEnv(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    ASSERT_TRUE(app.start(display()));
    EXPECT_TRUE(app.waitForLine(QStringLiteral("[velu] RealityRenderer açılamadı: ")))
        << app.output().toStdString();
    // Returns once the process has ended (or the start line showed up after all).
    EXPECT_FALSE(app.waitForLine(kStarted, 30000)) << app.output().toStdString();
    EXPECT_FALSE(app.running());
    EXPECT_EQ(app.stop(SIGTERM), 1) << app.output().toStdString();
}
