#include "Akis/GirisAkisi.h"

#include "Temel/Depo.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/FotoUretici.h"
#include "support/LoopbackService.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using Adim = GirisAkisi::Adim;
using testsupport::dosyaYaz;

namespace {

const QString adresYokMesaji = QStringLiteral("No server address is set. Launch the app with TAMSEL_API.");

class GirisAkisiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        veri = testsupport::veriKlasoruHazirla();
        qunsetenv("TAMSEL_API");
    }
    void TearDown() override { qunsetenv("TAMSEL_API"); }

    void durumYaz(const KayitliDurum& d) { Depo::yaz(d); }
    QByteArray durumDosyasi() const {
        QFile f(veri + "/durum.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A frame set under hayvanlar/<id>/kareler; `tam` false leaves the frames out.
    void kareSeti(const QString& id, bool tam) {
        const QString k = veri + "/hayvanlar/" + id + "/kareler";
        dosyaYaz(k + "/velu.json", "{}");
        if (tam) dosyaYaz(k + "/idle/0.png", "png");
    }
    QString foto(const QString& ad) {
        const QString yol = veri + "/fotograflar/" + ad;
        dosyaYaz(yol, testsupport::jpegBaytlari(testsupport::dortluResim(400, 300)));
        return yol;
    }

    QString veri;
};

} // namespace

TEST_F(GirisAkisiTest, SurdurmeTablosu) {
    struct Durum {
        const char* ad;
        std::optional<KayitliDurum> kayit; // none: no state file
        QByteArray ham;                    // raw state file instead
        int kareSeti;                      // 0 none, 1 incomplete, 2 complete (for "p")
        Adim adim;
        QString neden;
        bool hayvanIndi;
        bool girisBitti;
        bool uretimDurdu;
    };
    auto kayit = [](std::optional<QString> hayvan, std::optional<QString> uretilen, bool bitti) {
        KayitliDurum d;
        d.hayvan = hayvan;
        d.uretilen = uretilen;
        d.girisBitti = bitti;
        return d;
    };
    const Durum durumlar[] = {
        {"dosya yok", std::nullopt, {}, 0, Adim::karsilama, "ilk açılış", false, false, false},
        {"çözülemeyen", std::nullopt, "{\"tur\": 3}", 0, Adim::karsilama, "ilk açılış", false, false, false},
        {"adı bekleyen hayvan",
         kayit("p", std::nullopt, false),
         {},
         2,
         Adim::gelis,
         "hayvan hazır, adı bekleniyor",
         true,
         false,
         false},
        {"bitmiş giriş",
         kayit("p", std::nullopt, true),
         {},
         2,
         Adim::karsilama,
         "ilk açılış",
         false,
         true,
         false},
        {"eksik set, süren üretim",
         kayit("p", "q", false),
         {},
         1,
         Adim::uretim,
         "süren üretim var",
         false,
         false,
         true},
        {"eksik set, bitti yazıyor",
         kayit("p", std::nullopt, true),
         {},
         1,
         Adim::karsilama,
         "ilk açılış",
         false,
         false,
         false},
        {"hayvan klasörü dışarıyı gösteriyor",
         kayit("../p", std::nullopt, false),
         {},
         2,
         Adim::karsilama,
         "ilk açılış",
         false,
         false,
         false},
    };
    for (const Durum& d : durumlar) {
        veri = testsupport::veriKlasoruHazirla();
        if (d.kayit) durumYaz(*d.kayit);
        if (!d.ham.isEmpty()) dosyaYaz(veri + "/durum.json", d.ham);
        if (d.kareSeti) kareSeti("p", d.kareSeti == 2);
        const QByteArray once = durumDosyasi();

        testsupport::CiktiYakala cikti;
        GirisAkisi akis;
        EXPECT_EQ(akis.adim(), Adim::karsilama) << d.ad;
        EXPECT_EQ(akis.girisBitti(), d.girisBitti) << d.ad;
        EXPECT_EQ(akis.hayvanKareleri().has_value(), d.kareSeti == 2 && d.kayit && d.kayit->hayvan == "p")
            << d.ad;
        akis.basla();
        EXPECT_EQ(akis.adim(), d.adim) << d.ad;
        EXPECT_EQ(akis.hayvanIndi(), d.hayvanIndi) << d.ad;
        EXPECT_EQ(akis.uretim().durdu(), d.uretimDurdu) << d.ad;
        EXPECT_EQ(cikti.say("[giriş] adım: " + GirisAkisi::adimAdi(d.adim) + " · " + d.neden), 1) << d.ad;
        if (d.ham.isEmpty()) {
            EXPECT_EQ(durumDosyasi(), once) << d.ad; // resuming writes nothing
        }
    }
}

// A state file that cannot be read outlives the first onboarding action as a kept copy; a finished pet
// whose frames lie in hayvanlar/ is the pet again, on the arrival step where its lost name is asked for.
TEST_F(GirisAkisiTest, OkunamayanDurumSaklanirBitmisHayvanKalir) {
    const QByteArray bozuk = R"({"ad": "Pamuk", "fotograflar": [], "girisBitti": true, "hayvan": "p)";
    for (const bool setVar : {false, true}) {
        veri = testsupport::veriKlasoruHazirla();
        dosyaYaz(veri + "/durum.json", bozuk);
        if (setVar) kareSeti("p", true);

        GirisAkisi akis;
        akis.basla();
        if (setVar) {
            EXPECT_EQ(akis.hayvanKareleri(), veri + "/hayvanlar/p/kareler");
            EXPECT_EQ(akis.adim(), Adim::gelis);
            akis.setAd("Pamuk");
            akis.adiKaydet(false);
        } else {
            EXPECT_EQ(akis.adim(), Adim::karsilama);
            akis.fotografaGec();
            akis.turSec("dog");
        }
        const QStringList kopyalar = QDir(veri).entryList({"durum.json.bozuk-*"}, QDir::Files);
        ASSERT_EQ(kopyalar.size(), 1) << setVar;
        QFile kopya(veri + "/" + kopyalar.first());
        ASSERT_TRUE(kopya.open(QIODevice::ReadOnly));
        EXPECT_EQ(kopya.readAll(), bozuk) << setVar;
        const std::optional<KayitliDurum> yeni = Depo::coz(durumDosyasi());
        ASSERT_TRUE(yeni) << setVar;
        EXPECT_EQ(yeni->hayvan, setVar ? std::optional<QString>("p") : std::nullopt);
        EXPECT_EQ(yeni->girisBitti, setVar);
    }
}

TEST_F(GirisAkisiTest, OlusturmaGunlukSatiriVeFotograflar) {
    KayitliDurum d;
    d.tur = "dog";
    d.fotograflar = {"foto-AAAAAAAA.jpg", "foto-BBBBBBBB.jpg", "foto-CCCCCCCC.jpg", "../durum.json"};
    foto("foto-AAAAAAAA.jpg");
    dosyaYaz(veri + "/fotograflar/foto-BBBBBBBB.jpg", "bozuk");
    foto("foto-CCCCCCCC.jpg");
    durumYaz(d);
    const QByteArray once = durumDosyasi();

    testsupport::CiktiYakala cikti;
    GirisAkisi akis;
    EXPECT_EQ(akis.tur(), "dog");
    ASSERT_EQ(akis.fotograflar().size(), 2);
    EXPECT_EQ(akis.fotograflar()[0].id, "foto-AAAAAAAA.jpg");
    EXPECT_EQ(akis.fotograflar()[1].id, "foto-CCCCCCCC.jpg");
    EXPECT_EQ(akis.fotograflar()[0].kucuk.size(), QSize(360, 270));
    EXPECT_EQ(akis.durum().fotograflar, (QStringList{"foto-AAAAAAAA.jpg", "foto-CCCCCCCC.jpg"}));
    EXPECT_EQ(durumDosyasi(), once); // shortened in memory only
    EXPECT_EQ(cikti.satirlar(),
              QStringList{"[giriş] sunucu: ayarlanmamış · dil: en · veri klasörü: " + veri});

    // The next write stores the shortened list.
    akis.turSec("cat");
    EXPECT_EQ(Depo::oku()->fotograflar, (QStringList{"foto-AAAAAAAA.jpg", "foto-CCCCCCCC.jpg"}));

    qputenv("TAMSEL_API", "http://127.0.0.1:9/alt/");
    testsupport::CiktiYakala cikti2;
    GirisAkisi ikinci;
    EXPECT_EQ(cikti2.satirlar().value(0),
              "[giriş] sunucu: http://127.0.0.1:9/alt · dil: en · veri klasörü: " + veri);

    // A password in the address stays out of the log.
    qputenv("TAMSEL_API", "http://ali:s3cret@127.0.0.1:9/alt/");
    testsupport::CiktiYakala cikti3;
    GirisAkisi ucuncu;
    EXPECT_EQ(cikti3.satirlar().value(0),
              "[giriş] sunucu: http://ali@127.0.0.1:9/alt · dil: en · veri klasörü: " + veri);
}

TEST_F(GirisAkisiTest, AdimGecisleri) {
    foto("foto-AAAAAAAA.jpg");
    KayitliDurum d;
    d.fotograflar = {"foto-AAAAAAAA.jpg"};
    durumYaz(d);

    testsupport::CiktiYakala cikti;
    GirisAkisi akis;
    QList<Adim> gorulen;
    QObject::connect(&akis, &GirisAkisi::adimDegisti, [&](Adim a) { gorulen << a; });
    akis.basla();
    akis.geri(); // nothing on the welcome step
    akis.fotografaGec();
    akis.geri();
    akis.fotografaGec();
    akis.fotograftanDevam();
    akis.geri(); // nothing on the making step
    akis.fotograflariDegistir();
    EXPECT_EQ(gorulen, (QList<Adim>{Adim::karsilama, Adim::fotograf, Adim::karsilama, Adim::fotograf,
                                    Adim::uretim, Adim::fotograf}));
    const QStringList adimlar = [&] {
        QStringList l;
        for (const QString& s : cikti.satirlar())
            if (s.startsWith("[giriş] adım: ")) l << s;
        return l;
    }();
    EXPECT_EQ(adimlar,
              (QStringList{"[giriş] adım: karsilama · ilk açılış", "[giriş] adım: fotograf · Başlayalım",
                           "[giriş] adım: karsilama · geri", "[giriş] adım: fotograf · Başlayalım",
                           "[giriş] adım: uretim · 1 fotoğraf, tür cat",
                           "[giriş] adım: fotograf · fotoğrafları değiştir"}));
}

TEST_F(GirisAkisiTest, FotografsizDevamEtmezSunucusuzUretimMesajVerir) {
    GirisAkisi akis;
    int kar = 0;
    akis.karBaslat = [&] { ++kar; };
    akis.fotografaGec();
    akis.fotograftanDevam();
    EXPECT_EQ(akis.adim(), Adim::fotograf);

    testsupport::CiktiYakala cikti;
    akis.uretimiSurdur();
    EXPECT_EQ(akis.uretim(), GirisAkisi::Uretim::hata(adresYokMesaji));
    EXPECT_EQ(kar, 0);
    EXPECT_FALSE(akis.oyunSayaciCalisiyor());
    EXPECT_TRUE(cikti.satirlar().isEmpty());
}

TEST_F(GirisAkisiTest, UretimBaslayincaKarVeOyunSayaci) {
    petservice::PetServisi servis;
    ASSERT_TRUE(servis.dinle());
    qputenv("TAMSEL_API", servis.taban().toString().toUtf8());
    KayitliDurum d;
    d.uretilen = "pet-1";
    durumYaz(d);
    GirisAkisi akis;
    ASSERT_TRUE(akis.sunucu());
    int kar = 0;
    akis.karBaslat = [&] { ++kar; };
    akis.basla();
    EXPECT_EQ(akis.adim(), Adim::uretim);
    EXPECT_EQ(akis.uretim(), GirisAkisi::Uretim::calisiyor());
    EXPECT_EQ(kar, 1);
    ASSERT_TRUE(akis.oyunSayaciCalisiyor());
    const QTimer* sayac = akis.findChild<QTimer*>();
    ASSERT_TRUE(sayac);
    EXPECT_EQ(sayac->interval(), 16000);
    EXPECT_FALSE(sayac->isSingleShot());

    akis.uretimiSurdur(); // a second start: one timer, the snow asked again
    EXPECT_EQ(kar, 2);
    EXPECT_EQ(akis.findChildren<QTimer*>().size(), 1);

    QList<int> oyunlar;
    akis.oynat = [&](int n) { oyunlar << n; };
    auto tikla = [&] { QMetaObject::invokeMethod(akis.findChild<QTimer*>(), "timeout"); };
    tikla();
    tikla();

    // Changing the photos keeps the timer and clears the saved job.
    akis.fotograflariDegistir();
    EXPECT_TRUE(akis.oyunSayaciCalisiyor());
    EXPECT_EQ(akis.ilerleme(), 0);
    EXPECT_FALSE(Depo::oku()->uretilen);

    // The count goes on across jobs.
    akis.uretimiSurdur();
    tikla();
    EXPECT_EQ(oyunlar, (QList<int>{1, 2, 3}));
    EXPECT_EQ(akis.oyunNo(), 3);
}

TEST_F(GirisAkisiTest, TurSecimi) {
    GirisAkisi akis;
    testsupport::CiktiYakala cikti;
    akis.turSec("horse");
    akis.turSec("cat"); // the current kind
    EXPECT_FALSE(QFile::exists(veri + "/durum.json"));
    akis.turSec("dog");
    EXPECT_EQ(akis.tur(), "dog");
    EXPECT_EQ(Depo::oku()->tur, "dog");
    EXPECT_EQ(cikti.satirlar(), QStringList{"[giriş] tür: dog"});

    GirisAkisi yeni; // the kind survives a restart
    EXPECT_EQ(yeni.tur(), "dog");
}

TEST_F(GirisAkisiTest, AdiKaydet) {
    struct Durum {
        QString yazilan;
        bool ertele;
        bool bitmeli;
        std::optional<QString> kayitli;
        QString satir;
    };
    const QString otuz = "Abcdefghijklmnopqrstuvwxyz1234";
    // "e" with a combining accent is one character of two code units; the cut counts it once.
    const QString birlesik = QString(23, 'a') + QStringLiteral("e\u0301") + "zz";
    const Durum durumlar[] = {
        {"   \n\t ", false, false, std::nullopt, {}},
        {"  Pamuk \n", false, true, "Pamuk", "[giriş] ad verildi: Pamuk, giriş bitti"},
        {otuz, false, true, otuz.left(24), "[giriş] ad verildi: " + otuz.left(24) + ", giriş bitti"},
        {birlesik, false, true, birlesik.left(25),
         "[giriş] ad verildi: " + birlesik.left(25) + ", giriş bitti"},
        {"Pamuk", true, true, std::nullopt, "[giriş] ad ertelendi, giriş bitti"},
    };
    for (const Durum& d : durumlar) {
        veri = testsupport::veriKlasoruHazirla();
        GirisAkisi akis;
        std::optional<std::optional<QString>> bittiIle;
        akis.bitti = [&](const std::optional<QString>& ad) { bittiIle = ad; };
        akis.setAd(d.yazilan);
        testsupport::CiktiYakala cikti;
        akis.adiKaydet(d.ertele);
        EXPECT_EQ(akis.tamamlandi(), d.bitmeli) << d.yazilan.toStdString();
        EXPECT_EQ(akis.ad(), d.yazilan); // the field keeps what was typed
        if (!d.bitmeli) {
            EXPECT_FALSE(bittiIle);
            EXPECT_FALSE(QFile::exists(veri + "/durum.json"));
            EXPECT_TRUE(cikti.satirlar().isEmpty());
            continue;
        }
        ASSERT_TRUE(bittiIle);
        EXPECT_EQ(*bittiIle, d.kayitli);
        const std::optional<KayitliDurum> kayit = Depo::oku();
        ASSERT_TRUE(kayit);
        EXPECT_TRUE(kayit->girisBitti);
        EXPECT_EQ(kayit->ad, d.kayitli);
        EXPECT_EQ(akis.durum().ad, d.kayitli);
        EXPECT_EQ(cikti.satirlar(), QStringList{d.satir});
    }
}

TEST_F(GirisAkisiTest, PencereKapandiYalnizcaGunluk) {
    GirisAkisi akis;
    akis.fotografaGec();
    testsupport::CiktiYakala cikti;
    akis.pencereKapandi();
    EXPECT_EQ(akis.adim(), Adim::fotograf);
    EXPECT_EQ(cikti.satirlar(), QStringList{"[giriş] pencere kapatıldı · adım: fotograf"});
}
