// Pet making end to end: the real binary resumes a pet the service is making, downloads its clips,
// cuts them and lands the new pet on the onboarding window.
#include "Depo.h"
#include "support/AppHarness.h"
#include "support/LoopbackService.h"
#include "support/SentetikKlip.h"
#include "support/XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::AppHarness;
using testsupport::kStarted;
using testsupport::XServer;

namespace {

// The loopback service on a thread of its own: the harness waits for the app's output without running
// this process's event loop.
class ServisIpligi {
public:
    explicit ServisIpligi(const QString& klipler) {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char ad[] = "e2e_UretimTest";
            static char* argv[] = {ad, nullptr};
            new QCoreApplication(argc, argv);
        }
        baglam_.moveToThread(&iplik_);
        iplik_.start();
        QMetaObject::invokeMethod(
            &baglam_,
            [&] {
                servis_ = new petservice::PetServisi;
                servis_->setKlipKlasoru(klipler);
                servis_->setTakvim({{QStringLiteral("queued"), 0.3}, {QStringLiteral("done"), 1.0}});
                if (servis_->dinle()) taban_ = servis_->taban();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServisIpligi() {
        QMetaObject::invokeMethod(
            &baglam_, [&] { delete servis_; }, Qt::BlockingQueuedConnection);
        iplik_.quit();
        iplik_.wait();
    }
    QUrl taban() const { return taban_; }

private:
    QThread iplik_;
    QObject baglam_;
    petservice::PetServisi* servis_ = nullptr;
    QUrl taban_;
};

} // namespace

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
    ServisIpligi servis(klipler.path());
    ASSERT_FALSE(servis.taban().isEmpty());

    AppHarness app;
    ASSERT_TRUE(app.busRunning());
    app.setEnv(QStringLiteral("TAMSEL_API"), servis.taban().toString());
    app.setEnv(QStringLiteral("VELU_GIRIS_TEST"), QStringLiteral("sessiz"));
    KayitliDurum durum;
    durum.uretilen = QStringLiteral("pet-1");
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
}
