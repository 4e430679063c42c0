// The production job against the loopback pet service: upload, polling, clip download, the cut hand-off,
// failures with "try again", resuming after a restart, and the safety of the frame-set swap.

#include "Akis/GirisAkisi.h"
#include "KareKesici/KareKesici.h"
#include "Temel/Depo.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/FotoUretici.h"
#include "support/FrameSetFixture.h"
#include "support/KucukDisk.h"
#include "support/LoopbackService.h"
#include "support/QtApp.h"
#include "support/SentetikKlip.h"
#include "support/VeriKlasoru.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using Adim = GirisAkisi::Adim;
using petservice::Ariza;
using petservice::Rota;
using testsupport::bekle;
using testsupport::dosyaYaz;

namespace {

const QString hazirlanamadi =
    QStringLiteral("The moves were downloaded but the frames couldn't be prepared.");
const QString agMesaji =
    QStringLiteral("Couldn't reach the server. Check your internet connection and try again.");
QString sunucuMesaji(int kod) {
    return QStringLiteral("The server gave an unexpected response (%1). Try again in a moment.").arg(kod);
}

// Nine synthetic green-screen clips named as the service serves them, made once per test program.
QString gercekKlipler() {
    static QTemporaryDir klasor;
    static const bool yazildi = [] {
        for (sentetik::Hareket h : sentetik::tumHareketler()) {
            sentetik::Ayar a;
            a.hareket = h;
            a.w = 320, a.h = 240, a.fps = 30, a.kare = 60;
            sentetik::yaz(klasor.filePath(sentetik::hareketAdi(h) + ".mp4"), a);
        }
        return true;
    }();
    Q_UNUSED(yazildi);
    return klasor.path();
}

// Clips that are not videos: enough for the download and for the ready-made set, never for a cut.
QString sahteKlipler() {
    static QTemporaryDir klasor;
    static const bool yazildi = [] {
        for (const QString& h : KareKesici::hareketler)
            dosyaYaz(klasor.filePath(h + ".mp4"), QByteArray(2048, 'k'));
        return true;
    }();
    Q_UNUSED(yazildi);
    return klasor.path();
}

// A small complete frame set whose manifest carries `isaret`.
void kareSetiYaz(const QString& klasor, const QByteArray& isaret) {
    testsupport::writeFrames(klasor, "idle", 2, QSize(48, 40));
    testsupport::writeFrames(klasor, "walk", 3, QSize(48, 40));
    testsupport::writeManifest(klasor, "{\"isaret\": \"" + isaret + "\"}");
}

QByteArray manifest(const QString& klasor) {
    QFile f(klasor + "/velu.json");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UretimTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        veri = testsupport::veriKlasoruHazirla();
        qunsetenv("TAMSEL_HAZIR_SET");
        servis = std::make_unique<petservice::PetServisi>();
        ASSERT_TRUE(servis->dinle());
        servis->setKlipKlasoru(sahteKlipler());
        qputenv("TAMSEL_API", servis->taban().toString().toUtf8());
        hazirSet = hazirKlasor.filePath("hazir");
        kareSetiYaz(hazirSet, "hazir");
    }
    void TearDown() override {
        akis.reset();
        // A cut left in the background must not run into the next test's data folder.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        qunsetenv("TAMSEL_API");
        qunsetenv("TAMSEL_HAZIR_SET");
    }

    // A saved state with one photo, then a model built from it with recording callbacks.
    void akisKur(KayitliDurum d = {}) {
        if (d.fotograflar.isEmpty() && !d.uretilen) {
            dosyaYaz(veri + "/fotograflar/a.jpg",
                     testsupport::jpegBaytlari(testsupport::dortluResim(400, 300)));
            d.fotograflar = QStringList{"a.jpg"};
        }
        Depo::yaz(d);
        akis = std::make_unique<GirisAkisi>();
        akis->oneGel = [this] { ++oneGel; };
        akis->hayvanGetir = [this](const QString& kareler, std::function<void()> indi) {
            getirilen << kareler;
            indi();
        };
        QObject::connect(akis.get(), &GirisAkisi::ilerlemeDegisti,
                         [this] { ilerlemeler << akis->ilerleme(); });
    }
    KayitliDurum kayit() const { return Depo::oku().value_or(KayitliDurum()); }
    int yuklemeSayisi() const {
        int n = 0;
        for (const auto& i : servis->istekler())
            n += i.yontem == "POST";
        return n;
    }
    QStringList klipIstekleri() const {
        QStringList l;
        for (const auto& i : servis->istekler())
            if (i.yol.contains("/clips/")) l << QString::fromUtf8(i.yol).section('/', -1);
        return l;
    }
    bool geldi() {
        return bekle([&] { return akis->adim() == Adim::gelis && akis->hayvanIndi(); });
    }
    bool durdu() {
        return bekle([&] { return akis->uretim().durdu(); });
    }
    QString hayvan(const QString& id = "pet-1") const { return veri + "/hayvanlar/" + id; }

    QString veri;
    std::unique_ptr<petservice::PetServisi> servis;
    QTemporaryDir hazirKlasor;
    QString hazirSet;
    std::unique_ptr<GirisAkisi> akis;
    int oneGel = 0;
    QStringList getirilen;
    QList<double> ilerlemeler;
};

// A clock that moves only when the test moves it: it keeps the waits the job asks for and runs each
// once its time has come.
class ElSaati {
public:
    void kur(int ms, std::function<void()> sonra) {
        istenen << ms;
        bekleyen_.append({simdi_ + ms, std::move(sonra)});
    }
    void ilerle(int ms) {
        simdi_ += ms;
        for (qsizetype i = 0; i < bekleyen_.size();) {
            if (bekleyen_[i].zaman > simdi_) {
                ++i;
                continue;
            }
            const std::function<void()> is = bekleyen_.takeAt(i).is;
            is();
        }
    }
    qsizetype bekleyen() const { return bekleyen_.size(); }
    QList<int> istenen; // every wait asked for, in milliseconds

private:
    struct Bekleme {
        int zaman;
        std::function<void()> is;
    };
    int simdi_ = 0;
    QList<Bekleme> bekleyen_;
};

bool artan(const QList<double>& l) {
    for (qsizetype i = 1; i < l.size(); ++i)
        if (l[i] < l[i - 1]) return false;
    return true;
}

} // namespace

// The whole way with the real cutter: stages, a progress that only grows, the state file at each
// point, the frame set moved into place, the landing, and naming.
TEST_F(UretimTest, FotograftanGelisineGercekKesimle) {
    servis->setKlipKlasoru(gercekKlipler());
    servis->setTakvim({{"queued", 0.5}, {"image", 0.2}, {"rigging", 0.9}, {"done", 1.0}});
    akisKur();
    std::optional<QString> adi;
    bool bittiCagrildi = false;
    akis->bitti = [&](const std::optional<QString>& a) {
        bittiCagrildi = true;
        adi = a;
    };
    QStringList asamalar;
    QObject::connect(akis.get(), &GirisAkisi::asamaDegisti, [&] { asamalar << akis->asama(); });
    std::optional<KayitliDurum> yuklemedenSonra;
    QObject::connect(servis.get(), &petservice::PetServisi::istekGeldi, [&](const petservice::Istek& i) {
        if (i.yontem == "GET" && i.yol.endsWith("/pets/pet-1") && !yuklemedenSonra) yuklemedenSonra = kayit();
    });
    testsupport::CiktiYakala cikti;

    akis->fotograftanDevam();
    ASSERT_TRUE(bekle([&] { return akis->ilerleme() >= 0.42; }));
    EXPECT_EQ(akis->asama(), "In the queue");
    ASSERT_TRUE(bekle([&] { return akis->asama() == "Drawing your pet"; }));
    EXPECT_DOUBLE_EQ(akis->ilerleme(), 0.42); // the service's lower progress does not take effect
    ASSERT_TRUE(geldi()) << cikti.satirlar().join('\n').toStdString();

    EXPECT_EQ(asamalar, (QStringList{"In the queue", "Drawing your pet", "Preparing the moves",
                                     "Downloading the moves", "Cutting the frames", "Ready"}));
    EXPECT_TRUE(artan(ilerlemeler));
    EXPECT_DOUBLE_EQ(akis->ilerleme(), 1.0);
    EXPECT_EQ(yuklemeSayisi(), 1);

    ASSERT_TRUE(yuklemedenSonra);
    EXPECT_EQ(yuklemedenSonra->uretilen, "pet-1");
    EXPECT_FALSE(yuklemedenSonra->hayvan);
    const KayitliDurum son = kayit();
    EXPECT_FALSE(son.uretilen);
    EXPECT_EQ(son.hayvan, "pet-1");
    EXPECT_TRUE(son.fotograflar.isEmpty());
    EXPECT_FALSE(son.girisBitti);
    EXPECT_TRUE(akis->fotograflar().isEmpty());
    EXPECT_FALSE(QFile::exists(veri + "/fotograflar/a.jpg"));

    EXPECT_TRUE(Depo::kareSetiVar(hayvan() + "/kareler"));
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.yeni"));
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.eski"));
    EXPECT_EQ(QDir(hayvan() + "/klipler").entryList({"*.mp4"}, QDir::Files).size(), 9);
    EXPECT_EQ(getirilen, QStringList{hayvan() + "/kareler"});
    EXPECT_EQ(akis->hayvanKareleri(), hayvan() + "/kareler");
    EXPECT_EQ(oneGel, 1);
    EXPECT_FALSE(akis->oyunSayaciCalisiyor());

    const QStringList satirlar = cikti.satirlar();
    for (const char* satir :
         {"[giriş] hayvan pet-1: queued (%50)", "[giriş] hayvan pet-1: image (%20)",
          "[giriş] hayvan pet-1: done (%100)", "[giriş] üretim başladı: hayvan pet-1 · 1 fotoğraf · tür cat",
          "[giriş] adım: gelis · kareler hazır", "[giriş] hayvan masaüstüne iniyor",
          "[giriş] hayvan indi, adı soruluyor"})
        EXPECT_TRUE(satirlar.contains(QString::fromUtf8(satir))) << satir;
    EXPECT_EQ(satirlar.filter(QRegularExpression("^\\[giriş\\] kareler kesildi: \\d+ kare · \\d+\\.\\d sn$"))
                  .size(),
              1);
    EXPECT_EQ(satirlar.filter(QRegularExpression("^\\[giriş\\] 9 klip indirildi · \\d+ KB$")).size(), 1);

    akis->setAd("  Pamuk  ");
    akis->adiKaydet(false);
    EXPECT_TRUE(bittiCagrildi);
    EXPECT_EQ(adi, "Pamuk");
    EXPECT_EQ(kayit().ad, "Pamuk");
    EXPECT_TRUE(kayit().girisBitti);
    EXPECT_TRUE(akis->girisBitti());
}

// A restart while the service is still making the pet polls the saved identifier: no second upload.
// The disk fills up during the cut: the user is told so, what the cut wrote is gone again (the space is
// back), and the pet's frames so far stay.
TEST_F(UretimTest, DiskDolarsaKesimSilinirVeSoylenir) {
    servis->setKlipKlasoru(gercekKlipler());
    servis->setTakvim({{"done", 1.0}});
    qint64 klipBayti = 0;
    for (const QFileInfo& f : QDir(gercekKlipler()).entryInfoList(QDir::Files))
        klipBayti += f.size();
    testsupport::KucukDisk disk(hayvan(), klipBayti + 256 * 1024);
    if (!disk.hazir()) GTEST_SKIP() << "no small disk: " << disk.neden().toStdString();
    kareSetiYaz(hayvan() + "/kareler", "eski");
    akisKur();
    testsupport::CiktiYakala cikti;
    akis->fotograftanDevam();
    ASSERT_TRUE(durdu());
    EXPECT_EQ(akis->uretim(),
              GirisAkisi::Uretim::hata("The disk is full. Free up some space and try again."));
    EXPECT_EQ(
        cikti.satirlar().filter(QRegularExpression("^\\[giriş\\] kareler kesilemedi: yazılamadı: ")).size(),
        1)
        << cikti.satirlar().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.yeni"));
    EXPECT_TRUE(manifest(hayvan() + "/kareler").contains("eski"));
    EXPECT_GT(QStorageInfo(hayvan()).bytesAvailable(), 128 * 1024);
}

TEST_F(UretimTest, YenidenBaslayinciYuklemedenSurer) {
    qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
    servis->setTakvim({{"queued", 0.1}, {"queued", 0.3}, {"done", 1.0}});
    akisKur();
    akis->fotograftanDevam();
    ASSERT_TRUE(bekle([&] { return servis->durumSorusu() >= 1; }));
    EXPECT_EQ(kayit().uretilen, "pet-1");
    akis.reset(); // the application quits while polling

    akisKur(kayit());
    testsupport::CiktiYakala cikti;
    EXPECT_EQ(akis->fotograflar().size(), 1);
    akis->basla();
    EXPECT_EQ(akis->adim(), Adim::uretim);
    EXPECT_EQ(akis->asama(), "Sending photos");
    EXPECT_EQ(akis->ilerleme(), 0);
    ASSERT_TRUE(geldi());
    EXPECT_EQ(yuklemeSayisi(), 1);
    EXPECT_EQ(manifest(hayvan() + "/kareler"), manifest(hazirSet));
    // The ready-made set is copied, not cut: its frames are counted and the copy is noted.
    const QStringList satirlar = cikti.satirlar();
    EXPECT_EQ(satirlar.filter(QRegularExpression("^\\[giriş\\] kareler kesildi: 5 kare · ")).size(), 1);
    EXPECT_EQ(
        cikti.say("[giriş] kesim uyarısı: klipler kesilmedi; hazır set kopyalandı (TAMSEL_HAZIR_SET): " +
                  hazirSet),
        1);
}

// Every way the service and the files can fail: the message, the log line, what stays saved, the old
// frame set untouched, and "try again" from there reaching the arrival.
TEST_F(UretimTest, HatalarVeYenidenDene) {
    struct Durum {
        const char* ad;
        std::function<void(petservice::PetServisi&, const QString& hazirSet, const QString& veri)> kur;
        QString mesaj;
        QString gunluk; // the start of a logged line
        bool uretilenKalir;
    };
    const Durum durumlar[] = {
        {"yükleme 500", [](auto& s, auto&, auto&) { s.arizaKoy(Rota::olustur, Ariza::hata(500, "<html>")); },
         sunucuMesaji(500), "[giriş] üretim durdu: HTTP 500", false},
        {"yükleme bağlantısı koptu",
         [](auto& s, auto&, auto&) { s.arizaKoy(Rota::olustur, Ariza::kopar().kere(-1)); }, agMesaji,
         "[giriş] üretim durdu: ağ hatası: ", false},
        {"durum 404",
         [](auto& s, auto&, auto&) { s.arizaKoy(Rota::durum, Ariza::hata(404, "{\"error\": \"yok\"}")); },
         sunucuMesaji(404), "[giriş] üretim durdu: HTTP 404", true},
        {"durum bozuk", [](auto& s, auto&, auto&) { s.arizaKoy(Rota::durum, Ariza::ham("{bozuk")); },
         sunucuMesaji(0), "[giriş] üretim durdu: beklenmeyen yanıt: ", true},
        {"sunucu failed",
         [](auto& s, auto&, auto&) {
             s.setTakvim({{"failed", 0.3}});
         },
         "Your pet couldn't be created.", "[giriş] üretim başarısız (sunucu: failed); yeniden denenebilir",
         false},
        {"eksik klip",
         [](auto& s, auto&, auto&) {
             s.setEksikKlipler({"held", "sit"});
         },
         hazirlanamadi, "[giriş] sunucu eksik klip verdi: sit", true},
        {"klip üç kez inmedi",
         [](auto& s, auto&, auto&) { s.arizaKoy(Rota::klip, Ariza::hata(500, "x").kere(3)); },
         sunucuMesaji(500), "[giriş] üretim durdu: HTTP 500", true},
        {"hazır set yok", [](auto&, auto& h, auto&) { qputenv("TAMSEL_HAZIR_SET", (h + "-yok").toUtf8()); },
         sunucuMesaji(0), "[giriş] üretim durdu: hazır set bulunamadı", true},
        {"hazır set eksik",
         [](auto&, auto&, auto& v) {
             const QString eksik = v + "/eksik-set";
             testsupport::writeManifest(eksik, "{}");
             qputenv("TAMSEL_HAZIR_SET", eksik.toUtf8());
         },
         hazirlanamadi, "[giriş] kareler kesilemedi: yazılamadı: kare seti eksik", true},
        {"kesilemeyen klipler", [](auto&, auto&, auto&) { qunsetenv("TAMSEL_HAZIR_SET"); }, hazirlanamadi,
         "[giriş] kareler kesilemedi: klip okunamadı: ", true},
    };
    for (const Durum& d : durumlar) {
        SCOPED_TRACE(d.ad);
        SetUp();
        qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
        const QString eskiSet = hayvan() + "/kareler";
        kareSetiYaz(eskiSet, "eski");
        d.kur(*servis, hazirSet, veri);
        akisKur();
        testsupport::CiktiYakala cikti;
        akis->fotograftanDevam();
        ASSERT_TRUE(durdu());
        EXPECT_EQ(akis->uretim(), GirisAkisi::Uretim::hata(d.mesaj));
        EXPECT_EQ(akis->adim(), Adim::uretim);
        EXPECT_EQ(oneGel, 1);
        EXPECT_FALSE(akis->oyunSayaciCalisiyor());
        EXPECT_EQ(
            cikti.satirlar().filter(QRegularExpression("^" + QRegularExpression::escape(d.gunluk))).size(), 1)
            << cikti.satirlar().join('\n').toStdString();
        EXPECT_EQ(kayit().uretilen.has_value(), d.uretilenKalir);
        EXPECT_TRUE(manifest(eskiSet).contains("eski"));
        EXPECT_TRUE(Depo::kareSetiVar(eskiSet));
        EXPECT_TRUE(getirilen.isEmpty());
        if (QString(d.ad) == "eksik klip") {
            EXPECT_TRUE(klipIstekleri().isEmpty());
        }
        if (QString(d.ad) == "hazır set eksik") {
            // The report of an incomplete set is logged before the failure.
            const QStringList s = cikti.satirlar();
            const auto satir = [&](const QString& bas) {
                for (qsizetype i = 0; i < s.size(); ++i)
                    if (s[i].startsWith(bas)) return i;
                return qsizetype(-1);
            };
            const qsizetype kesildi = satir("[giriş] kareler kesildi: 0 kare · ");
            const qsizetype uyari = satir("[giriş] kesim uyarısı: klipler kesilmedi; hazır set kopyalandı");
            const qsizetype kesilemedi = satir("[giriş] kareler kesilemedi: ");
            EXPECT_GE(kesildi, 0);
            EXPECT_GT(uyari, kesildi);
            EXPECT_GT(kesilemedi, uyari);
        }

        // Try again, with the service and the switch in order.
        servis->arizalariTemizle();
        servis->setEksikKlipler({});
        servis->setTakvim({{"done", 1.0}});
        qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
        const int yuklemeler = yuklemeSayisi();
        akis->uretimiSurdur();
        EXPECT_EQ(akis->uretim(), GirisAkisi::Uretim::calisiyor());
        ASSERT_TRUE(geldi()) << cikti.satirlar().join('\n').toStdString();
        EXPECT_TRUE(manifest(eskiSet).contains("hazir"));
        EXPECT_EQ(yuklemeSayisi(), yuklemeler + (d.uretilenKalir ? 0 : 1));
        TearDown();
        oneGel = 0;
        getirilen.clear();
    }
}

// "Try again" after the service gave up, once the saved photos are gone (lost across a restart): there is
// nothing to upload, so the user is taken back to the photo step and no pet of no photos is asked for.
TEST_F(UretimTest, FotografKalmadiysaYenidenDeneFotografAdimina) {
    servis->setTakvim({{"failed", 0.3}});
    KayitliDurum d;
    d.uretilen = "pet-1";
    d.fotograflar = QStringList{"silinmis.jpg"};
    akisKur(d);
    ASSERT_TRUE(akis->fotograflar().isEmpty());
    akis->basla();
    ASSERT_TRUE(durdu());
    EXPECT_EQ(akis->uretim(), GirisAkisi::Uretim::hata("Your pet couldn't be created."));
    EXPECT_FALSE(kayit().uretilen);

    testsupport::CiktiYakala cikti;
    akis->uretimiSurdur();
    EXPECT_EQ(akis->adim(), Adim::fotograf);
    EXPECT_EQ(akis->uretim(), GirisAkisi::Uretim::calisiyor());
    EXPECT_EQ(akis->ilerleme(), 0);
    EXPECT_EQ(cikti.say("[giriş] adım: fotograf · fotoğraf yok"), 1);
    testsupport::waitMs(300); // an upload, were one started, reaches the service by then
    EXPECT_EQ(yuklemeSayisi(), 0);
    EXPECT_EQ(akis->adim(), Adim::fotograf);
}

// The job's waits on a clock of the test's own: the next status poll comes 2.5 s after an answer and a
// clip's next try 1.5 s after a failed one, never sooner; "Ready" stays 0.9 s before the arrival.
TEST_F(UretimTest, YoklamaVeYenidenDenemeAraliklari) {
    qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
    servis->setTakvim({{"queued", 0.1}, {"done", 1.0}});
    servis->arizaKoy(Rota::klip, Ariza::hata(503, "x"));
    akisKur();
    ElSaati saat;
    akis->zamanla = [&](int ms, std::function<void()> sonra) { saat.kur(ms, std::move(sonra)); };
    akis->fotograftanDevam();

    ASSERT_TRUE(bekle([&] { return saat.bekleyen() == 1; })); // "queued" answered
    EXPECT_EQ(servis->durumSorusu(), 1);
    saat.ilerle(2499);
    EXPECT_EQ(saat.bekleyen(), 1);
    saat.ilerle(1);
    ASSERT_TRUE(bekle([&] { return saat.bekleyen() == 1; })); // "done", then the first clip failed
    EXPECT_EQ(servis->durumSorusu(), 2);
    EXPECT_EQ(klipIstekleri().size(), 1);
    saat.ilerle(1499);
    EXPECT_EQ(saat.bekleyen(), 1);
    saat.ilerle(1);
    ASSERT_TRUE(bekle([&] { return saat.bekleyen() == 1; })); // the set is in place: "Ready"
    EXPECT_EQ(akis->asama(), "Ready");
    saat.ilerle(900);
    EXPECT_TRUE(geldi());
    EXPECT_EQ(saat.istenen, (QList<int>{2500, 1500, 900}));
}

// Lost connections while polling are retried without failing: one log line, the flag set once and
// cleared by the next answer.
TEST_F(UretimTest, BaglantiKopuncaYoklamaSurer) {
    qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
    servis->arizaKoy(Rota::durum, Ariza::kopar().kere(-1));
    akisKur();
    int koptu = 0;
    QObject::connect(akis.get(), &GirisAkisi::baglantiKoptuDegisti, [&] { koptu += akis->baglantiKoptu(); });
    testsupport::CiktiYakala cikti;
    akis->fotograftanDevam();
    ASSERT_TRUE(bekle([&] { return akis->baglantiKoptu(); }));
    // A few more lost polls, then the service answers again.
    const auto durumIstekleri = [&] {
        int n = 0;
        for (const auto& i : servis->istekler())
            n += i.yontem == "GET" && i.yol.endsWith("/pets/pet-1");
        return n;
    };
    const int ilk = durumIstekleri();
    ASSERT_TRUE(bekle([&] { return durumIstekleri() >= ilk + 2; }));
    EXPECT_EQ(akis->uretim(), GirisAkisi::Uretim::calisiyor());
    EXPECT_TRUE(akis->baglantiKoptu());
    servis->arizalariTemizle();
    ASSERT_TRUE(geldi());
    EXPECT_EQ(koptu, 1);
    EXPECT_FALSE(akis->baglantiKoptu());
    const QStringList satirlar = cikti.satirlar();
    EXPECT_EQ(satirlar.filter("[giriş] üretim yoklanamadı, yeniden denenecek: ağ hatası: ").size(), 1);
    EXPECT_EQ(cikti.say("[giriş] bağlantı geri geldi"), 1);
}

// "Change photos" while the upload is under way: its identifier is never saved, and the next job
// uploads again.
TEST_F(UretimTest, YuklemeSirasindaFotograflariDegistir) {
    qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
    servis->arizaKoy(Rota::olustur, Ariza::yavasla(800));
    akisKur();
    testsupport::CiktiYakala cikti;
    akis->fotograftanDevam();
    ASSERT_TRUE(bekle([&] { return yuklemeSayisi() == 1; }));
    akis->fotograflariDegistir();
    bekle([] { return false; }, 1200); // past the slow reply
    EXPECT_FALSE(kayit().uretilen);
    EXPECT_EQ(akis->adim(), Adim::fotograf);
    EXPECT_EQ(akis->uretim(), GirisAkisi::Uretim::calisiyor());
    EXPECT_EQ(cikti.satirlar().filter("üretim başladı").size(), 0);
    EXPECT_EQ(oneGel, 0);

    akis->fotograftanDevam();
    ASSERT_TRUE(geldi());
    EXPECT_EQ(yuklemeSayisi(), 2);
}

// Clip files of an earlier attempt are reused from 1 KB on; a failed download is tried again; clips of
// motions the cutter does not take are left alone.
TEST_F(UretimTest, KlipIndirmeYenidenKullanirVeTekrarDener) {
    qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
    dosyaYaz(hayvan() + "/klipler/walk.mp4", QByteArray(2048, 'w'));
    dosyaYaz(hayvan() + "/klipler/sit.mp4", QByteArray(500, 's'));
    servis->setEkKlipler(
        {QJsonObject{{"motion", "swat"}, {"url", servis->klipAdresi("walk.mp4").toString()}}});
    servis->arizaKoy(Rota::klip, Ariza::hata(503, "x").kere(2));
    KayitliDurum d;
    d.uretilen = "pet-1";
    akisKur(d);
    akis->hayvanGetir = nullptr; // no delegate: the pet counts as landed right away
    akis->basla();
    ASSERT_TRUE(geldi());
    EXPECT_TRUE(getirilen.isEmpty());
    const QStringList istenen = klipIstekleri();
    EXPECT_FALSE(istenen.contains("walk.mp4"));
    EXPECT_EQ(istenen.count("sit.mp4"), 1);
    EXPECT_EQ(istenen.size(), 8 + 2); // two failed tries of the first clip
    EXPECT_EQ(istenen.first(), "happy.mp4");
    EXPECT_EQ(istenen.count("happy.mp4"), 3);
    EXPECT_EQ(QFileInfo(hayvan() + "/klipler/sit.mp4").size(), 2048);
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/klipler/swat.mp4"));
}

// A job cancelled while its cut runs: the cut ends in the background without replacing the pet's set,
// without its progress reaching the model and without landing anything.
TEST_F(UretimTest, IptalEdilenIsinKesimiAtilir) {
    servis->setKlipKlasoru(gercekKlipler());
    const QString kareler = hayvan() + "/kareler";
    kareSetiYaz(kareler, "eski");
    akisKur();
    bool iptalEdildi = false;
    QObject::connect(akis.get(), &GirisAkisi::ilerlemeDegisti, [&] {
        if (!iptalEdildi && akis->ilerleme() > 0.88 && akis->ilerleme() < 1) {
            iptalEdildi = true;
            akis->fotograflariDegistir();
        }
    });
    akis->fotograftanDevam();
    ASSERT_TRUE(bekle([&] { return iptalEdildi; }));
    QThreadPool::globalInstance()->waitForDone();
    bekle([] { return false; }, 300); // the cut's queued reports and its result reach the main thread
    EXPECT_EQ(akis->adim(), Adim::fotograf);
    EXPECT_EQ(akis->ilerleme(), 0);
    EXPECT_TRUE(manifest(kareler).contains("eski"));
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.yeni"));
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.eski"));
    EXPECT_TRUE(getirilen.isEmpty());
    EXPECT_FALSE(kayit().hayvan);
    EXPECT_FALSE(kayit().uretilen);

    // The next job for the same pet (the service hands out the same identifier) puts its set in.
    qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
    akis->fotograftanDevam();
    ASSERT_TRUE(geldi());
    EXPECT_TRUE(manifest(kareler).contains("hazir"));
    EXPECT_EQ(getirilen.size(), 1);
}

// Two jobs for one pet in a row (the first cancelled by "try again" while its cut runs): one cut at a
// time, and the set in place at the end is the later job's.
TEST_F(UretimTest, AyniHayvaninKesimleriSirayla) {
    servis->setKlipKlasoru(gercekKlipler());
    KayitliDurum d;
    d.uretilen = "pet-1";
    akisKur(d);
    bool yeniden = false;
    QObject::connect(akis.get(), &GirisAkisi::ilerlemeDegisti, [&] {
        if (!yeniden && akis->ilerleme() > 0.88 && akis->ilerleme() < 1) {
            yeniden = true;
            qputenv("TAMSEL_HAZIR_SET", hazirSet.toUtf8());
            QMetaObject::invokeMethod(
                akis.get(), [&] { akis->uretimiSurdur(); }, Qt::QueuedConnection);
        }
    });
    akis->basla();
    ASSERT_TRUE(geldi());
    EXPECT_TRUE(yeniden);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(manifest(hayvan() + "/kareler").contains("hazir"));
    EXPECT_EQ(getirilen.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.yeni"));
}

// A swap cut short by a crash is settled when the model is next made: the pet keeps a whole set.
TEST_F(UretimTest, YarimKalanDegisimKurtarilir) {
    struct Durum {
        const char* ad;
        bool kareler; // a whole `kareler` (the new set) is in place
        bool eski;    // the old set is still aside
        QByteArray beklenen;
    };
    const Durum durumlar[] = {
        {"eski kenarda, yenisi yok", false, true, "eski"},
        {"yenisi yerinde, eski silinmemiş", true, true, "yeni"},
    };
    for (const Durum& d : durumlar) {
        SCOPED_TRACE(d.ad);
        testsupport::veriKlasoruHazirla();
        if (d.kareler) kareSetiYaz(hayvan() + "/kareler", "yeni");
        if (d.eski) kareSetiYaz(hayvan() + "/kareler.eski", "eski");
        KayitliDurum k;
        k.hayvan = "pet-1";
        Depo::yaz(k);
        GirisAkisi a;
        EXPECT_EQ(a.hayvanKareleri(), hayvan() + "/kareler");
        EXPECT_TRUE(manifest(hayvan() + "/kareler").contains(d.beklenen));
        EXPECT_FALSE(QFileInfo::exists(hayvan() + "/kareler.eski"));
    }
}
