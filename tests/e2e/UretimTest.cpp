// Pet making end to end: the real binary resumes a pet the service is making, downloads its clips,
// cuts them and lands the new pet on the onboarding window.
#include "Temel/Depo.h"
#include "support/AppHarness.h"
#include "support/LoopbackService.h"
#include "support/SentetikKlip.h"
#include "support/XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

// The harness waits for the app's output without running this process's event loop: the loopback
// service answers from a thread of its own, which needs an application object to run.
void uygulamaNesnesi() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char ad[] = "e2e_UretimTest";
    static char* argv[] = {ad, nullptr};
    new QCoreApplication(argc, argv);
}

// The entries under `kok` (itself included) that a group or other users may use at all; links aside.
QStringList acikOlanlar(const QString& kok) {
    QStringList acik;
    QDirIterator it(kok, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    for (QString yol = kok; !yol.isEmpty(); yol = it.hasNext() ? it.next() : QString()) {
        struct stat st {};
        if (::lstat(QFile::encodeName(yol).constData(), &st) == 0 && !S_ISLNK(st.st_mode) &&
            (st.st_mode & 077))
            acik << yol + QStringLiteral(" ") + QString::number(st.st_mode & 0777, 8);
    }
    return acik;
}

} // namespace

// Started under the common umask 022 over a data folder that others could read, the app makes it, and all
// it then downloads and cuts there, its user's alone.
TEST(UretimE2E, SurenUretimKesilipHayvanIner) {
    XServer x;
    ASSERT_TRUE(x.isRunning()) << x.errorString().toStdString();
    QTemporaryDir klipler;
    for (sentetik::Hareket h : sentetik::tumHareketler()) {
        sentetik::Ayar a;
        a.hareket = h;
        a.w = 320, a.h = 240, a.fps = 30, a.kare = 60;
        sentetik::yaz(klipler.filePath(sentetik::hareketAdi(h) + QStringLiteral(".mp4")), a);
    }
    uygulamaNesnesi();
    petservice::AyriIplikteServis servis;
    servis.ayarla([&](petservice::PetServisi& p) {
        p.setKlipKlasoru(klipler.path());
        p.setTakvim({{QStringLiteral("queued"), 0.3}, {QStringLiteral("done"), 1.0}});
    });
    ASSERT_FALSE(servis.taban().isEmpty());

    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    app.setEnv(QStringLiteral("TAMSEL_API"), servis.taban().toString());
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    KayitliDurum durum;
    durum.uretilen = QStringLiteral("pet-1");
    const mode_t eskiMaske = ::umask(022); // the app inherits it
    QDir().mkpath(app.dataFolder());
    QFile dosya(app.dataFolder() + QStringLiteral("/durum.json"));
    ASSERT_TRUE(dosya.open(QIODevice::WriteOnly));
    dosya.write(Depo::kodla(durum));
    dosya.close();

    ASSERT_TRUE(app.start(x.display()));
    ASSERT_TRUE(app.waitForLine(kStarted)) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("[giriş] adım: uretim · süren üretim var")));
    ASSERT_TRUE(app.waitForLine(QStringLiteral("[giriş] hayvan indi, adı soruluyor"), 90000))
        << app.output().toStdString();
    const QString out = app.output();
    EXPECT_FALSE(out.contains(QStringLiteral("üretim başladı"))); // resumed: no second upload
    EXPECT_TRUE(out.contains(QStringLiteral("[giriş] 9 klip indirildi")));
    EXPECT_TRUE(out.contains(QStringLiteral("[giriş] adım: gelis · kareler hazır")));

    const QString kareler = app.dataFolder() + QStringLiteral("/hayvanlar/pet-1/kareler");
    EXPECT_TRUE(QFile::exists(kareler + QStringLiteral("/velu.json")));
    EXPECT_FALSE(QFile::exists(kareler + QStringLiteral(".yeni")));
    QFile son(app.dataFolder() + QStringLiteral("/durum.json"));
    ASSERT_TRUE(son.open(QIODevice::ReadOnly));
    const std::optional<KayitliDurum> kayit = Depo::coz(son.readAll());
    ASSERT_TRUE(kayit);
    EXPECT_EQ(kayit->hayvan, QStringLiteral("pet-1"));
    EXPECT_FALSE(kayit->uretilen);
    EXPECT_EQ(app.stop(SIGTERM), 0);
    ::umask(eskiMaske);
    EXPECT_TRUE(QFile::exists(app.dataFolder() + QStringLiteral("/hayvanlar/pet-1/klipler/walk.mp4")));
    EXPECT_EQ(acikOlanlar(app.dataFolder()).join(", ").toStdString(), "");
    EXPECT_EQ(acikOlanlar(QFileInfo(app.configFile()).path()).join(", ").toStdString(), "");
}
