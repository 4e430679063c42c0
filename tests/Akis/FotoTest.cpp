#include "Akis/GirisAkisi.h"
#include "Platform/media/HeifImage.h"
#include "Temel/Depo.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/FotoUretici.h"
#include "support/HeifFixture.h"
#include "support/KucukDisk.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::dosyaYaz;

namespace {

QSize boyut(const QString& yol) {
    QImageReader r(yol);
    r.setAutoTransform(true);
    return r.read().size();
}

bool kirmiziMi(QRgb p) {
    return qRed(p) > 200 && qBlue(p) < 60;
}

const QString opened = QStringLiteral("This file couldn't be opened as a photo.");
const QString limit = QStringLiteral("You can add up to three photos.");

} // namespace

// --- the conversion on its own ---

class FotoHazirlaTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_TRUE(klasor.isValid());
    }
    QString yol(const QString& ad) const { return klasor.filePath(ad); }
    QTemporaryDir klasor;
};

TEST_F(FotoHazirlaTest, BoyutSiniriVeKucukResimOrani) {
    ASSERT_TRUE(dosyaYaz(yol("buyuk.jpg"), testsupport::jpegBaytlari(testsupport::dortluResim(4000, 3000))));
    ASSERT_TRUE(FotoHazirla::jpeg(yol("buyuk.jpg"), yol("cikti/a.jpg"), 2048));
    EXPECT_EQ(boyut(yol("cikti/a.jpg")), QSize(2048, 1536));
    EXPECT_EQ(QImageReader(yol("cikti/a.jpg")).format(), "jpeg");

    ASSERT_TRUE(dosyaYaz(yol("orta.png"), [] {
        QByteArray b;
        QBuffer t(&b);
        t.open(QIODevice::WriteOnly);
        testsupport::dortluResim(1000, 800).save(&t, "PNG");
        return b;
    }()));
    ASSERT_TRUE(FotoHazirla::jpeg(yol("orta.png"), yol("b.jpg"), 2048));
    EXPECT_EQ(boyut(yol("b.jpg")), QSize(1000, 800));
}

TEST_F(FotoHazirlaTest, ExifYonuUygulanirVeUstVeriTasinmaz) {
    // Stored 600×400 with "rotate 90° clockwise to show": the upright picture is 400×600 and the red
    // quarter, stored at the top left, shows at the top right.
    const QByteArray kaynak = testsupport::jpegBaytlari(testsupport::dortluResim(600, 400), 6);
    ASSERT_TRUE(kaynak.contains("Exif"));
    ASSERT_TRUE(dosyaYaz(yol("yan.jpg"), kaynak));
    ASSERT_TRUE(FotoHazirla::jpeg(yol("yan.jpg"), yol("dik.jpg"), 2048));

    QFile f(yol("dik.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray cikti = f.readAll();
    EXPECT_FALSE(cikti.contains("Exif")); // nothing of the source's metadata
    const QImage dik = QImage::fromData(cikti, "JPEG");
    ASSERT_EQ(dik.size(), QSize(400, 600));
    EXPECT_TRUE(kirmiziMi(dik.pixel(300, 100)));
    EXPECT_FALSE(kirmiziMi(dik.pixel(100, 100)));
    EXPECT_FALSE(kirmiziMi(dik.pixel(300, 500)));
}

TEST_F(FotoHazirlaTest, HeicTelefonFotografiJpegKurallariylaOkunur) {
    // A phone's portrait photo: stored 600×400 with "rotate 90° clockwise to show".
    ASSERT_TRUE(testsupport::writeHeic(testsupport::dortluResim(600, 400), yol("IMG_0001.HEIC"), 6));
    ASSERT_TRUE(FotoHazirla::jpeg(yol("IMG_0001.HEIC"), yol("dik.jpg"), 2048));
    const QImage dik(yol("dik.jpg"));
    ASSERT_EQ(dik.size(), QSize(400, 600));
    EXPECT_TRUE(kirmiziMi(dik.pixel(300, 100)));
    EXPECT_FALSE(kirmiziMi(dik.pixel(100, 100)));

    // The longest side is bounded as for any photo; a sliver is no photo.
    ASSERT_TRUE(testsupport::writeHeic(testsupport::dortluResim(2400, 1200), yol("genis.heic")));
    ASSERT_TRUE(FotoHazirla::jpeg(yol("genis.heic"), yol("genis.jpg"), 2048));
    EXPECT_EQ(boyut(yol("genis.jpg")), QSize(2048, 1024));
    ASSERT_TRUE(testsupport::writeHeic(testsupport::dortluResim(50, 400), yol("ince.heic")));
    EXPECT_FALSE(FotoHazirla::jpeg(yol("ince.heic"), yol("ince.jpg"), 2048));
    EXPECT_FALSE(QFile::exists(yol("ince.jpg")));
}

// A small file may claim a picture of hundreds of millions of pixels, gigabytes to decode: its declared
// size alone refuses it, before anything is decoded.
TEST_F(FotoHazirlaTest, KocamanBoyutBildirenHeicCozulmedenReddedilir) {
    ASSERT_TRUE(testsupport::writeHeic(testsupport::dortluResim(64, 48), yol("k.heic")));
    QFile dosya(yol("k.heic"));
    ASSERT_TRUE(dosya.open(QIODevice::ReadOnly));
    const QByteArray kucuk = dosya.readAll();
    EXPECT_EQ(platform::heifImageSize(kucuk), QSize(64, 48));
    EXPECT_EQ(platform::decodeHeif(kucuk, 2048).size(), QSize(64, 48));
    EXPECT_EQ(platform::heifImageSize(testsupport::withDeclaredSize(kucuk, 64, 48)), QSize(64, 48));

    // Within the longest side a file may have, but 256 million pixels.
    const QByteArray dev = testsupport::withDeclaredSize(kucuk, 16000, 16000);
    EXPECT_TRUE(platform::heifImageSize(dev).isEmpty());
    EXPECT_TRUE(platform::decodeHeif(dev, 2048).isNull());
    dosyaYaz(yol("dev.heic"), dev);
    EXPECT_FALSE(FotoHazirla::jpeg(yol("dev.heic"), yol("dev.jpg"), 2048));
    EXPECT_TRUE(platform::heifImageSize(QByteArray("not a picture")).isEmpty());
}

TEST_F(FotoHazirlaTest, SaydamPngBeyazZeminle) {
    QImage resim(200, 100, QImage::Format_ARGB32);
    resim.fill(Qt::transparent);
    QPainter(&resim).fillRect(0, 0, 100, 100, QColor(255, 0, 0));
    ASSERT_TRUE(resim.save(yol("saydam.png")));
    ASSERT_TRUE(FotoHazirla::jpeg(yol("saydam.png"), yol("s.jpg"), 2048));
    const QImage cikti(yol("s.jpg"));
    ASSERT_EQ(cikti.size(), QSize(200, 100));
    EXPECT_TRUE(kirmiziMi(cikti.pixel(50, 50)));
    EXPECT_GT(qGray(cikti.pixel(150, 50)), 240);
}

TEST_F(FotoHazirlaTest, KullanilamayanKaynaklarReddedilirHicbirSeyYazilmaz) {
    const QByteArray jpeg = testsupport::jpegBaytlari(testsupport::dortluResim(800, 600));
    QByteArray png;
    {
        QBuffer t(&png);
        t.open(QIODevice::WriteOnly);
        testsupport::dortluResim(800, 600).save(&t, "PNG");
    }
    struct Durum {
        const char* ad;
        QByteArray veri;
    };
    const Durum durumlar[] = {
        {"metin.jpg", "bu bir fotoğraf değil\n"},
        {"bos.jpg", QByteArray()},
        {"kesik.jpg", jpeg.left(jpeg.size() / 2)},
        {"kesik.png", png.left(png.size() / 2)},
        {"dev.png", testsupport::sahteBuyukPng(20000, 20000)},
        {"ince.jpg", testsupport::jpegBaytlari(testsupport::dortluResim(50, 3000))},
        {"minik.jpg", testsupport::jpegBaytlari(testsupport::dortluResim(63, 200))},
    };
    for (const Durum& d : durumlar) {
        ASSERT_TRUE(dosyaYaz(yol(d.ad), d.veri));
        QFile::remove(yol("cikti/x.jpg"));
        EXPECT_FALSE(FotoHazirla::jpeg(yol(d.ad), yol("cikti/x.jpg"), 2048)) << d.ad;
        EXPECT_FALSE(QFile::exists(yol("cikti/x.jpg"))) << d.ad;
    }
    EXPECT_FALSE(FotoHazirla::jpeg(yol("yok.jpg"), yol("cikti/x.jpg"), 2048));
    // The same picture whole is fine.
    ASSERT_TRUE(dosyaYaz(yol("tam.jpg"), jpeg));
    EXPECT_TRUE(FotoHazirla::jpeg(yol("tam.jpg"), yol("cikti/x.jpg"), 2048));
}

// --- intake through the flow ---

class FotoAkisTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        veri = testsupport::veriKlasoruHazirla();
        ASSERT_TRUE(kaynaklar.isValid());
    }
    QString resim(const QString& ad, int g = 800, int y = 600) {
        const QString yol = kaynaklar.filePath(ad);
        dosyaYaz(yol, testsupport::jpegBaytlari(testsupport::dortluResim(g, y)));
        return yol;
    }
    QString metin(const QString& ad) {
        const QString yol = kaynaklar.filePath(ad);
        dosyaYaz(yol, "düz metin");
        return yol;
    }
    QStringList klasordekiler() const {
        return QDir(veri + "/fotograflar").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList idler(const GirisAkisi& a) const {
        QStringList l;
        for (const auto& f : a.fotograflar())
            l << f.id;
        return l;
    }
    // Waits until no conversion is left running.
    void bitmesiniBekle(GirisAkisi& a, qsizetype adet) {
        ASSERT_TRUE(testsupport::bekle([&] { return a.fotograflar().size() == adet; }));
        testsupport::bekle([] { return false; }, 300);
    }

    QString veri;
    QTemporaryDir kaynaklar;
};

TEST_F(FotoAkisTest, BesFotograftanUcuEklenirSinirUyarisiBirKez) {
    testsupport::CiktiYakala cikti;
    GirisAkisi akis;
    akis.fotoEkle(
        {resim("1.jpg", 4000, 3000), resim("2.jpg"), resim("3.jpg"), resim("4.jpg"), resim("5.jpg")});
    EXPECT_TRUE(akis.fotograflar().isEmpty()); // returns at once
    bitmesiniBekle(akis, 3);

    EXPECT_EQ(akis.uyari(), limit);
    EXPECT_EQ(cikti.say("[giriş] fotoğraf eklenmedi: sınır 3"), 1);
    const QRegularExpression ad(QStringLiteral("^foto-[0-9A-F]{8}\\.jpg$"));
    for (const auto& f : akis.fotograflar()) {
        EXPECT_TRUE(ad.match(f.id).hasMatch()) << f.id.toStdString();
        EXPECT_EQ(f.dosya, veri + "/fotograflar/" + f.id);
        EXPECT_LE(std::max(f.kucuk.width(), f.kucuk.height()), 360);
    }
    EXPECT_EQ(akis.fotograflar()[0].kucuk.size(), QSize(360, 270));
    EXPECT_EQ(boyut(akis.fotograflar()[0].dosya), QSize(2048, 1536));
    EXPECT_EQ(klasordekiler(), [&] {
        QStringList l = idler(akis);
        l.sort();
        return l;
    }());
    const std::optional<KayitliDurum> kayit = Depo::oku();
    ASSERT_TRUE(kayit);
    EXPECT_EQ(kayit->fotograflar, idler(akis));
    EXPECT_TRUE(
        cikti.satirlar().contains(QStringLiteral("[giriş] fotoğraf eklendi (1/3): 360×270 küçük resim, %1 KB")
                                      .arg(QFileInfo(akis.fotograflar()[0].dosya).size() / 1024)));

    // They survive a restart.
    GirisAkisi yeni;
    EXPECT_EQ(idler(yeni), idler(akis));
    EXPECT_EQ(yeni.fotograflar()[0].kucuk.size(), QSize(360, 270));
}

TEST_F(FotoAkisTest, BozukDosyaAtlanirUyariKalir) {
    testsupport::CiktiYakala cikti;
    GirisAkisi akis;
    akis.fotoEkle({resim("a.jpg"), metin("not.txt"), resim("b.jpg")});
    bitmesiniBekle(akis, 2);
    EXPECT_EQ(akis.uyari(), opened);
    EXPECT_EQ(cikti.say("[giriş] fotoğraf açılamadı: not.txt"), 1);
    EXPECT_EQ(klasordekiler().size(), 2);

    // The next call clears the warning first.
    akis.fotoEkle({resim("c.jpg")});
    EXPECT_EQ(akis.uyari(), std::nullopt);
    bitmesiniBekle(akis, 3);
}

TEST_F(FotoAkisTest, DoluDiskFotografHatasiDegilDiskHatasi) {
    // The photo folder on a disk with room for one small photo only: the second, a good photo, is not
    // called unreadable; the user is told the disk is full, and no part of it stays.
    testsupport::KucukDisk disk(veri + "/fotograflar", 24 * 1024);
    if (!disk.hazir()) GTEST_SKIP() << "no small disk: " << disk.neden().toStdString();
    testsupport::CiktiYakala cikti;
    GirisAkisi akis;
    akis.fotoEkle({resim("kucuk.jpg", 400, 300), resim("buyuk.jpg", 3000, 2000)});
    ASSERT_TRUE(testsupport::bekle([&] { return akis.uyari().has_value(); }));
    EXPECT_EQ(akis.uyari(), QStringLiteral("The disk is full. Free up some space and try again."));
    EXPECT_EQ(cikti.say("[giriş] fotoğraf kaydedilemedi: buyuk.jpg"), 1);
    EXPECT_EQ(cikti.say("[giriş] fotoğraf açılamadı: buyuk.jpg"), 0);
    EXPECT_EQ(akis.fotograflar().size(), 1);
    EXPECT_EQ(klasordekiler().size(), 1);
}

TEST_F(FotoAkisTest, KullanilamayanlarHicbirSeySaklamaz) {
    GirisAkisi akis;
    const QString dev = kaynaklar.filePath("dev.png");
    dosyaYaz(dev, testsupport::sahteBuyukPng(20000, 20000));
    const QString bos = kaynaklar.filePath("bos.jpg");
    dosyaYaz(bos, {});
    akis.fotoEkle({dev, bos, metin("x.jpg"), kaynaklar.filePath("hic-yok.jpg")});
    ASSERT_TRUE(testsupport::bekle([&] { return akis.uyari().has_value(); }));
    testsupport::bekle([] { return false; }, 500);
    EXPECT_EQ(akis.uyari(), opened);
    EXPECT_TRUE(akis.fotograflar().isEmpty());
    EXPECT_TRUE(klasordekiler().isEmpty());
    EXPECT_FALSE(Depo::oku()); // nothing was saved
}

TEST_F(FotoAkisTest, ArkaArkayaIkiBirakmaUcuGecmez) {
    GirisAkisi akis;
    akis.fotoEkle({resim("1.jpg"), resim("2.jpg")});
    akis.fotoEkle({resim("3.jpg"), resim("4.jpg")});
    ASSERT_TRUE(testsupport::bekle([&] { return akis.uyari() == limit; }));
    testsupport::bekle([] { return false; }, 500);
    EXPECT_EQ(akis.fotograflar().size(), 3);
    EXPECT_EQ(klasordekiler().size(), 3); // the file prepared by the loser of the race is gone
}

TEST_F(FotoAkisTest, FotoSilmeSirayiKorur) {
    GirisAkisi akis;
    akis.fotoEkle({resim("1.jpg"), resim("2.jpg"), resim("3.jpg")});
    bitmesiniBekle(akis, 3);
    const QStringList once = idler(akis);

    testsupport::CiktiYakala cikti;
    akis.fotoSil("foto-YOKYOKYO.jpg");
    EXPECT_EQ(idler(akis), once);
    EXPECT_TRUE(cikti.satirlar().isEmpty());

    akis.fotoSil(once[1]);
    EXPECT_EQ(idler(akis), (QStringList{once[0], once[2]}));
    EXPECT_FALSE(QFile::exists(veri + "/fotograflar/" + once[1]));
    EXPECT_EQ(Depo::oku()->fotograflar, (QStringList{once[0], once[2]}));
    EXPECT_EQ(cikti.say("[giriş] fotoğraf çıkarıldı (2/3)"), 1);
}
