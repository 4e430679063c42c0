#include "KareKesici/Klip.h"

#include "KareKesici/Analiz.h"
#include "KareKesici/KesimHatasi.h"
#include "Platform/media/FrameBufferPool.h"
#include "Platform/media/VideoReader.h"
#include "support/SentetikKlip.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sentetik::Ayar;
using sentetik::Hareket;
using sentetik::Kodlama;

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class KlipTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString yol(const QString& ad) const { return dir.filePath(ad); }

    // A lossless 32 × 32 walk of `kare` frames at `ad`.
    QString kucukKlip(const QString& ad, int kare) const {
        Ayar a;
        a.w = 32;
        a.h = 32;
        a.kare = kare;
        sentetik::yaz(yol(ad), a);
        return yol(ad);
    }

    // A lossy 64 × 48 H.264 clip of 40 frames at `ad`: key frames every 12, frames reordered.
    QString h264Klip(const QString& ad) const {
        Ayar a;
        a.w = 64;
        a.h = 48;
        a.kare = 40;
        a.kodlama = Kodlama::kayipli;
        sentetik::yaz(yol(ad), a);
        return yol(ad);
    }

    // The texts of the error `Klip::oku` throws for the file, or "" when it decodes.
    static QString hataMetni(const QString& yol) {
        try {
            Klip::oku(yol, [](int, const YuvKare&) { return true; });
        } catch (const KesimHatasi& e) {
            EXPECT_EQ(e.tur(), KesimHatasi::Tur::klipOkunamadi);
            EXPECT_EQ(e.aciklama(), QStringLiteral("klip okunamadı: ") + e.metin());
            return e.metin();
        }
        return {};
    }
};

struct Duzlemler {
    std::vector<std::uint8_t> y, cb, cr;
};

Duzlemler kopyala(const YuvKare& k) {
    Duzlemler d;
    for (int r = 0; r < k.h; ++r)
        d.y.insert(d.y.end(), k.yTaban + r * k.yAdim, k.yTaban + r * k.yAdim + k.w);
    for (int r = 0; r < k.ch; ++r)
        for (int c = 0; c < k.cw; ++c) {
            d.cb.push_back(k.cTaban[r * k.cAdim + 2 * c]);
            d.cr.push_back(k.cTaban[r * k.cAdim + 2 * c + 1]);
        }
    return d;
}

} // namespace

TEST_F(KlipTest, LosslessClipDecodesToThePaintedFramesWithItsFacts) {
    for (bool bt601 : {false, true}) {
        Ayar a;
        a.hareket = Hareket::walk;
        a.w = 96;
        a.h = 64;
        a.kare = 10;
        a.bt601 = bt601;
        const QString p = yol(bt601 ? "a601.mkv" : "a709.mkv");
        sentetik::yaz(p, a);
        int beklenen = 0;
        const KlipBilgisi b = Klip::oku(p, [&](int i, const YuvKare& k) {
            EXPECT_EQ(i, beklenen++);
            EXPECT_EQ(k.bt601, bt601);
            EXPECT_EQ(k.cw, 48);
            EXPECT_EQ(k.ch, 32);
            EXPECT_GE(k.yAdim, k.w);
            EXPECT_GE(k.cAdim, 2 * k.cw);
            const sentetik::Resim r = sentetik::ciz(a, i);
            const Duzlemler d = kopyala(k);
            EXPECT_EQ(d.y, r.y) << "frame " << i;
            EXPECT_EQ(d.cb, r.cb) << "frame " << i;
            EXPECT_EQ(d.cr, r.cr) << "frame " << i;
            return true;
        });
        EXPECT_EQ(b.w, 96);
        EXPECT_EQ(b.h, 64);
        EXPECT_EQ(b.kare, 10);
        EXPECT_DOUBLE_EQ(b.fps, 30.0);
        EXPECT_EQ(b.bt601, bt601);
    }
}

TEST_F(KlipTest, FrameRateIsTheSinglePrecisionNominalRate) {
    Ayar a;
    a.w = 32;
    a.h = 32;
    a.kare = 3;
    a.fps = 30000.0 / 1001.0;
    sentetik::yaz(yol("ntsc.mkv"), a);
    const KlipBilgisi b = Klip::oku(yol("ntsc.mkv"), [](int, const YuvKare&) { return true; });
    EXPECT_EQ(b.fps, static_cast<double>(static_cast<float>(30000.0 / 1001.0)));

    // A track claiming 1 frame per second falls back to 24.
    sentetik::hamYaz(yol("yavas.mkv"), 8, 8, 2, 1);
    EXPECT_EQ(Klip::oku(yol("yavas.mkv"), [](int, const YuvKare&) { return true; }).fps, 24.0);
}

TEST_F(KlipTest, OddSizesKeepTheChromaMappingInsideThePlane) {
    Ayar a;
    a.hareket = Hareket::idle;
    a.w = 33;
    a.h = 21;
    a.kare = 2;
    sentetik::yaz(yol("tek.mkv"), a);
    Klip::oku(yol("tek.mkv"), [&](int i, const YuvKare& k) {
        EXPECT_EQ(k.w, 33);
        EXPECT_EQ(k.h, 21);
        EXPECT_EQ(k.cw, 17);
        EXPECT_EQ(k.ch, 11);
        const sentetik::Resim r = sentetik::ciz(a, i);
        EXPECT_EQ(kopyala(k).y, r.y);
        EXPECT_EQ(kopyala(k).cb, r.cb);
        return true;
    });
}

TEST_F(KlipTest, FullRangeInputIsConvertedToVideoRange) {
    Ayar a;
    a.hareket = Hareket::idle;
    a.w = 64;
    a.h = 48;
    a.kare = 2;
    a.kodlama = Kodlama::kayipli;
    a.tamAralik = true;
    sentetik::yaz(yol("tam.mp4"), a);
    Klip::oku(yol("tam.mp4"), [](int, const YuvKare& k) {
        // The top-left corner is backdrop: video-range key green (Y 170, Cb 47, Cr 26).
        EXPECT_NEAR(k.yTaban[0], 170, 2);
        EXPECT_NEAR(k.cTaban[0], 47, 2);
        EXPECT_NEAR(k.cTaban[1], 26, 2);
        return true;
    });
}

TEST_F(KlipTest, RgbInputIsConvertedWithTheBt709Matrix) {
    Ayar a;
    a.hareket = Hareket::idle;
    a.w = 64;
    a.h = 48;
    a.kare = 3;
    a.rgb = true;
    sentetik::yaz(yol("rgb.mkv"), a);
    const KlipAnalizi boyali = sentetik::olc(a);
    const KlipAnalizi cozulen = Analiz::olc(yol("rgb.mkv"));
    EXPECT_FALSE(cozulen.bilgi.bt601);
    ASSERT_EQ(cozulen.olcumler.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(cozulen.olcumler[i].kutu.has_value());
        const Olcum::Kutu a0 = *boyali.olcumler[i].kutu, a1 = *cozulen.olcumler[i].kutu;
        EXPECT_NEAR(a1.x0, a0.x0, 1);
        EXPECT_NEAR(a1.x1, a0.x1, 1);
        EXPECT_NEAR(a1.y0, a0.y0, 1);
        EXPECT_NEAR(a1.y1, a0.y1, 1);
        EXPECT_NEAR(cozulen.olcumler[i].alan, boyali.olcumler[i].alan, 0.05 * boyali.olcumler[i].alan);
    }
    Klip::oku(yol("rgb.mkv"), [](int, const YuvKare& k) {
        EXPECT_NEAR(k.yTaban[0], 170, 2);
        EXPECT_NEAR(k.cTaban[0], 47, 2);
        EXPECT_NEAR(k.cTaban[1], 26, 2);
        return false;
    });
}

TEST_F(KlipTest, LossyClipStaysCloseToThePaintedFrames) {
    Ayar a;
    a.hareket = Hareket::walk;
    a.w = 160;
    a.h = 120;
    a.kare = 12;
    a.kodlama = Kodlama::kayipli;
    sentetik::yaz(yol("kayipli.mp4"), a);
    const KlipBilgisi b = Klip::oku(yol("kayipli.mp4"), [&](int i, const YuvKare& k) {
        const sentetik::Resim r = sentetik::ciz(a, i);
        const Duzlemler d = kopyala(k);
        double toplam = 0;
        for (std::size_t p = 0; p < d.y.size(); ++p)
            toplam += std::abs(d.y[p] - r.y[p]);
        EXPECT_LT(toplam / static_cast<double>(d.y.size()), 2.0) << "frame " << i;
        return true;
    });
    EXPECT_EQ(b.kare, 12);
}

TEST_F(KlipTest, CallbackStopsOrThrows) {
    kucukKlip("k.mkv", 10);

    int cagri = 0;
    const KlipBilgisi b = Klip::oku(yol("k.mkv"), [&](int, const YuvKare&) {
        ++cagri;
        return false;
    });
    EXPECT_EQ(cagri, 1);
    EXPECT_EQ(b.kare, 1);

    struct KendiHatam {
        int kare;
    };
    cagri = 0;
    try {
        Klip::oku(yol("k.mkv"), [&](int i, const YuvKare&) {
            ++cagri;
            if (i == 5) throw KendiHatam{i};
            return true;
        });
        FAIL() << "no exception";
    } catch (const KendiHatam& h) {
        EXPECT_EQ(h.kare, 5);
    }
    EXPECT_EQ(cagri, 6);

    // A reading error of the callback's own (it may read another clip) is not taken for this clip's.
    try {
        Klip::oku(yol("k.mkv"), [](int, const YuvKare&) -> bool {
            throw platform::VideoReadError(platform::VideoReadError::Stage::decoding,
                                           QStringLiteral("öbür klip"));
        });
        FAIL() << "no exception";
    } catch (const platform::VideoReadError& e) {
        EXPECT_EQ(e.detail, QStringLiteral("öbür klip"));
    }
}

TEST_F(KlipTest, StoppingWhileFramesArePassedOverEndsAtTheStop) {
    h264Klip("h264.mp4");
    const KlipBilgisi bilgi = Klip::oku(yol("h264.mp4"), [](int, const YuvKare&) { return true; });
    ASSERT_TRUE(bilgi.paketZamanlari);
    // Early, and at the last frame, which comes out only when the decoder is drained. A stop must not be
    // taken for frames gone missing, which would start the clip again and hand later frames over.
    for (int dur : {9, 39}) {
        Klip::OkumaAyari ayar;
        ayar.bilinen = &bilgi;
        ayar.gerekli = [](int n) { return n % 3 == 0; };
        std::vector<int> gelen;
        const KlipBilgisi b = Klip::oku(
            yol("h264.mp4"),
            [&](int i, const YuvKare&) {
                gelen.push_back(i);
                return i < dur;
            },
            ayar);
        std::vector<int> beklenen;
        for (int n = 0; n <= dur; n += 3)
            beklenen.push_back(n);
        EXPECT_EQ(gelen, beklenen) << "stop at " << dur;
        EXPECT_EQ(b.kare, dur + 1) << "stop at " << dur;
        EXPECT_GT(b.cozulmeyen, 0) << "stop at " << dur;
    }
}

TEST_F(KlipTest, UnreadableFilesGiveTheirTexts) {
    sentetik::sesYaz(yol("ses.wav"));
    QFile(yol("bos.mp4")).open(QIODevice::WriteOnly);
    {
        QFile f(yol("metin.mp4"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bu bir video değil\n");
    }
    sentetik::hamYaz(yol("sifir.mkv"), 16, 16, 0);
    sentetik::hamYaz(yol("dev.mkv"), 60000, 60000, 1);
    sentetik::hamYaz(yol("genis.mkv"), 9000, 16, 1);

    const struct {
        const char* ad;
        QString metin;
    } durumlar[] = {
        {"ses.wav", "ses.wav (video izi yok)"},
        {"bos.mp4", "bos.mp4 (video izi yok)"},
        {"metin.mp4", "metin.mp4 (video izi yok)"},
        {"yok.mp4", "yok.mp4 (video izi yok)"},
        {"sifir.mkv", "sifir.mkv (hiç kare çözülemedi)"},
        // The demuxer drops a size this large, and a decoder without a size does not open.
        {"dev.mkv", "dev.mkv: Invalid data found when processing input"},
        {"genis.mkv", "genis.mkv: kare boyutu desteklenmiyor (9000x16)"},
    };
    for (const auto& d : durumlar)
        EXPECT_EQ(hataMetni(yol(d.ad)), d.metin) << d.ad;
}

TEST_F(KlipTest, PathsNeverSelectAProtocol) {
    // A name that FFmpeg would read as a protocol is still a plain file here.
    EXPECT_EQ(hataMetni(yol("concat:a.mp4|b.mp4")), QStringLiteral("concat:a.mp4|b.mp4 (video izi yok)"));
    EXPECT_EQ(hataMetni(QStringLiteral("http://127.0.0.1:9/x.mp4")), QStringLiteral("x.mp4 (video izi yok)"));
}

// Clips are opened only as movie containers: a file that is something else under a clip's name is refused,
// even when FFmpeg could read it, and never leads to another file.
TEST_F(KlipTest, FilesThatAreNoMovieAreRefused) {
    kucukKlip("gercek.mkv", 3);
    const auto metinYaz = [&](const char* ad, const QByteArray& metin) {
        QFile f(yol(ad));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(metin);
    };
    // Playlists naming the real clip beside them.
    metinYaz("walk.mp4", "ffconcat version 1.0\nfile gercek.mkv\n");
    metinYaz("run.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ngercek.mkv\n#EXT-X-ENDLIST\n");
    // A still picture under a clip's name.
    QImage resim(32, 32, QImage::Format_RGB32);
    resim.fill(Qt::green);
    ASSERT_TRUE(resim.save(yol("idle.mp4"), "PNG"));
    for (const char* ad : {"walk.mp4", "run.mp4", "idle.mp4"})
        EXPECT_EQ(hataMetni(yol(ad)), QString::fromLatin1(ad) + QStringLiteral(" (video izi yok)")) << ad;
    EXPECT_EQ(hataMetni(yol("gercek.mkv")), QString());
}

TEST_F(KlipTest, TruncatedClipsGiveFramesOrATypedError) {
    for (Kodlama k : {Kodlama::kayipsiz, Kodlama::kayipli}) {
        Ayar a;
        a.w = 64;
        a.h = 48;
        a.kare = 20;
        a.kodlama = k;
        const QString tam = yol(sentetik::dosyaAdi(Hareket::walk, k));
        sentetik::yaz(tam, a);
        QFile f(tam);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray veri = f.readAll();
        for (double oran : {0.1, 0.5, 0.9}) {
            const QString kesik = yol(QStringLiteral("kesik-%1-").arg(oran) + QFileInfo(tam).fileName());
            QFile o(kesik);
            ASSERT_TRUE(o.open(QIODevice::WriteOnly));
            o.write(veri.left(static_cast<int>(veri.size() * oran)));
            o.close();
            try {
                const KlipBilgisi b = Klip::oku(kesik, [](int, const YuvKare&) { return true; });
                EXPECT_GE(b.kare, 1);
                EXPECT_LE(b.kare, 20);
            } catch (const KesimHatasi& e) {
                EXPECT_EQ(e.tur(), KesimHatasi::Tur::klipOkunamadi);
                EXPECT_TRUE(e.metin().startsWith(QFileInfo(kesik).fileName())) << qPrintable(e.metin());
            }
        }
    }
}

TEST_F(KlipTest, OverlongClipsAreRefusedByTheMeasurement) {
    // Tiny frames, one more than the measurement keeps: bounded time and memory, a typed error.
    sentetik::hamYaz(yol("uzun.mkv"), 8, 8, Analiz::enCokKare + 1);
    try {
        Analiz::olc(yol("uzun.mkv"));
        FAIL() << "no exception";
    } catch (const KesimHatasi& e) {
        EXPECT_EQ(e.tur(), KesimHatasi::Tur::klipOkunamadi);
        EXPECT_EQ(e.metin(),
                  QStringLiteral("uzun.mkv: klip çok uzun (%1 kareden fazla)").arg(Analiz::enCokKare));
    }
}

TEST(KesimHatasiTest, DescriptionsCarryTheirPrefixes) {
    EXPECT_EQ(KesimHatasi::klipOkunamadi("a").aciklama(), QStringLiteral("klip okunamadı: a"));
    EXPECT_EQ(KesimHatasi::hayvanBulunamadi("b").aciklama(), QStringLiteral("klipte hayvan bulunamadı: b"));
    EXPECT_EQ(KesimHatasi::eksikHareket("walk").aciklama(), QStringLiteral("eksik hareket: walk"));
    const KesimHatasi y = KesimHatasi::yazilamadi("velu.json: disk dolu");
    EXPECT_EQ(y.aciklama(), QStringLiteral("yazılamadı: velu.json: disk dolu"));
    EXPECT_STREQ(y.what(), "yazılamadı: velu.json: disk dolu");
    EXPECT_EQ(y.tur(), KesimHatasi::Tur::yazilamadi);
}

// Decoding only some frames, or into planes of the caller, hands over the same frames under the same
// numbers as a plain decoding: the writer relies on it to draw the frames the measurement chose.
TEST_F(KlipTest, ChosenFramesAndCallerPlanesKeepNumbersAndPixels) {
    const struct {
        const char* ad;
        Kodlama kodlama;
        bool rgb;
        int w, h;
    } durumlar[] = {
        {"h264.mp4", Kodlama::kayipli, false, 64, 48}, // converted from planar 4:2:0
        {"tek.mkv", Kodlama::kayipsiz, false, 33, 21}, // odd size, unaligned rows
        {"rgb.mkv", Kodlama::kayipsiz, true, 40, 30},  // converted from RGB
    };
    for (const auto& d : durumlar) {
        Ayar a;
        a.hareket = Hareket::walk;
        a.w = d.w;
        a.h = d.h;
        a.kare = 12;
        a.kodlama = d.kodlama;
        a.rgb = d.rgb;
        sentetik::yaz(yol(d.ad), a);
        std::vector<Duzlemler> hepsi;
        const KlipBilgisi duz = Klip::oku(yol(d.ad), [&](int i, const YuvKare& k) {
            EXPECT_EQ(i, int(hepsi.size()));
            hepsi.push_back(kopyala(k));
            return true;
        });
        ASSERT_EQ(duz.kare, 12) << d.ad;

        std::vector<std::uint8_t> tampon;
        int istenen = 0;
        Klip::OkumaAyari ayar;
        ayar.gerekli = [](int n) { return n % 3 == 1 || n == 11; };
        ayar.hedef = [&](int, int w, int h) {
            // Rows longer than the picture, to show that the frame is read through its row lengths.
            const int yAdim = w + 7, cAdim = 2 * ((w + 1) / 2) + 5;
            tampon.assign(std::size_t(yAdim) * h + std::size_t(cAdim) * ((h + 1) / 2), 0xEE);
            ++istenen;
            return Klip::Hedef{tampon.data(), yAdim, tampon.data() + std::size_t(yAdim) * h, cAdim};
        };
        std::vector<int> gelen;
        const KlipBilgisi secili = Klip::oku(
            yol(d.ad),
            [&](int i, const YuvKare& k) {
                gelen.push_back(i);
                EXPECT_GE(k.yTaban, tampon.data());
                EXPECT_LT(k.yTaban, tampon.data() + tampon.size());
                EXPECT_EQ(kopyala(k).y, hepsi[size_t(i)].y) << d.ad << " frame " << i;
                EXPECT_EQ(kopyala(k).cb, hepsi[size_t(i)].cb) << d.ad << " frame " << i;
                EXPECT_EQ(kopyala(k).cr, hepsi[size_t(i)].cr) << d.ad << " frame " << i;
                return true;
            },
            ayar);
        EXPECT_EQ(gelen, (std::vector<int>{1, 4, 7, 10, 11})) << d.ad;
        EXPECT_EQ(istenen, 5) << d.ad;
        EXPECT_EQ(secili.kare, 12) << d.ad;
        EXPECT_EQ(secili.w, duz.w);
        EXPECT_EQ(secili.h, duz.h);
    }
}

TEST_F(KlipTest, ClipsDecodedThroughOneFrameMemoryReuseItAndDecodeTheSame) {
    // Sizes the decoders pad and align differently, decoded in turn through one memory; two frame threads.
    const struct {
        const char* ad;
        Kodlama kodlama;
        int w, h;
    } durumlar[] = {
        {"h264.mp4", Kodlama::kayipli, 66, 50},
        {"ffv1.mkv", Kodlama::kayipsiz, 33, 21},
    };
    const auto kareler = [&](const char* ad, const Klip::OkumaAyari& ayar) {
        std::vector<Duzlemler> hepsi;
        Klip::oku(
            yol(ad),
            [&](int, const YuvKare& k) {
                hepsi.push_back(kopyala(k));
                return true;
            },
            ayar);
        return hepsi;
    };
    std::vector<std::vector<Duzlemler>> kendi;
    for (const auto& d : durumlar) {
        Ayar a;
        a.w = d.w;
        a.h = d.h;
        a.kare = 20;
        a.kodlama = d.kodlama;
        sentetik::yaz(yol(d.ad), a);
        kendi.push_back(kareler(d.ad, {}));
        ASSERT_EQ(kendi.back().size(), 20u) << d.ad;
    }

    Klip::CozmeBellegi bellek;
    Klip::OkumaAyari ayar;
    ayar.cozucuIsParcacigi = 2;
    ayar.cozmeBellegi = &bellek;
    for (int tur = 0; tur < 2; ++tur)
        for (size_t c = 0; c < std::size(durumlar); ++c) {
            const char* ad = durumlar[c].ad;
            const std::vector<Duzlemler> havuzdan = kareler(ad, ayar);
            ASSERT_EQ(havuzdan.size(), kendi[c].size()) << ad;
            for (size_t i = 0; i < havuzdan.size(); ++i) {
                EXPECT_EQ(havuzdan[i].y, kendi[c][i].y) << ad << " frame " << i << " round " << tur;
                EXPECT_EQ(havuzdan[i].cb, kendi[c][i].cb) << ad << " frame " << i << " round " << tur;
                EXPECT_EQ(havuzdan[i].cr, kendi[c][i].cr) << ad << " frame " << i << " round " << tur;
            }
        }
    EXPECT_GT(bellek.kareler().reservedBytes(), 0u);

    // On one thread the decoder's needs do not depend on timing: a second decoding takes every frame from
    // the memory the first gave back.
    for (const auto& d : durumlar) {
        Klip::CozmeBellegi tekBellek;
        ayar.cozucuIsParcacigi = 1;
        ayar.cozmeBellegi = &tekBellek;
        kareler(d.ad, ayar);
        const std::size_t ilk = tekBellek.kareler().allocated();
        EXPECT_GT(ilk, 0u) << d.ad;
        kareler(d.ad, ayar);
        EXPECT_EQ(tekBellek.kareler().allocated(), ilk) << d.ad;
    }
}

// A clip decoded from its start to its end leaves its probed file for its next decoding, which takes it up
// once and hands over the same frames under the same numbers, from the first frame or part way.
TEST_F(KlipTest, AClipDecodedAgainTakesUpItsProbedFile) {
    h264Klip("h264.mp4");
    std::vector<Duzlemler> hepsi;
    const auto kaydet = [&](int, const YuvKare& k) {
        hepsi.push_back(kopyala(k));
        return true;
    };
    Klip::CozmeBellegi bellek;
    Klip::OkumaAyari ayar;
    ayar.cozmeBellegi = &bellek;
    ayar.cozucuIsParcacigi = 2;

    // A decoding stopped early keeps nothing; one the facts guide takes up what was kept and keeps nothing.
    Klip::oku(
        yol("h264.mp4"), [](int n, const YuvKare&) { return n < 5; }, ayar);
    EXPECT_EQ(bellek.saklanan(), 0u);
    for (int ilkGerekli : {0, 27}) {
        hepsi.clear();
        const KlipBilgisi bilgi = Klip::oku(yol("h264.mp4"), kaydet, ayar);
        ASSERT_EQ(hepsi.size(), 40u);
        EXPECT_EQ(bellek.saklanan(), 1u);

        Klip::OkumaAyari tekrar = ayar;
        tekrar.bilinen = &bilgi;
        tekrar.ilkGerekli = ilkGerekli;
        tekrar.gerekli = [&](int n) { return n >= ilkGerekli && n % 3 != 0; };
        std::vector<int> gelen, beklenen;
        const KlipBilgisi sonuc = Klip::oku(
            yol("h264.mp4"),
            [&](int i, const YuvKare& k) {
                gelen.push_back(i);
                EXPECT_EQ(kopyala(k).y, hepsi[size_t(i)].y) << "frame " << i << " from " << ilkGerekli;
                EXPECT_EQ(kopyala(k).cb, hepsi[size_t(i)].cb) << "frame " << i << " from " << ilkGerekli;
                return true;
            },
            tekrar);
        EXPECT_EQ(bellek.saklanan(), 0u) << "from " << ilkGerekli;
        EXPECT_EQ(sonuc.kare, 40) << "from " << ilkGerekli;
        for (int n = ilkGerekli; n < 40; ++n)
            if (n % 3 != 0) beklenen.push_back(n);
        EXPECT_EQ(gelen, beklenen) << "from " << ilkGerekli;
    }
}

// A decoding told where the frames sit starts at the key frame before the first needed one and passes over
// the frames nothing is predicted from that it does not need; it hands over the same frames under the same
// numbers as a decoding from the start. When the time stamps do not match the file, it decodes from the
// start the frames it has not handed over yet.
TEST_F(KlipTest, StartingAtTheKeyFrameBeforeTheFirstNeededFrameKeepsNumbersAndPixels) {
    const struct {
        const char* ad;
        Kodlama kodlama;
        int ilkGerekli;
        int kaymaBasi;  // the facts' time stamps from this frame on do not belong to the file (-1: none)
        int ilkCozulen; // first frame counted
        bool atlar;     // frames are passed over undecoded
    } durumlar[] = {
        {"h264.mp4", Kodlama::kayipli, 27, -1, 24, true},   // key frames every 12, frames reordered
        {"h264.mp4", Kodlama::kayipli, 24, -1, 24, true},   // the needed frame is the key frame
        {"h264.mp4", Kodlama::kayipli, 11, -1, 0, true},    // no key frame after the first
        {"h264.mp4", Kodlama::kayipli, 27, 0, 0, false},    // falls back to the start at once
        {"h264.mp4", Kodlama::kayipli, 11, 30, 0, false},   // ... after handing frames over
        {"ffv1.mkv", Kodlama::kayipsiz, 27, -1, 24, false}, // another container, frames in order
    };
    for (const auto& d : durumlar) {
        Ayar a;
        a.w = 64;
        a.h = 48;
        a.kare = 40;
        a.kodlama = d.kodlama;
        sentetik::yaz(yol(d.ad), a);
        std::vector<Duzlemler> hepsi;
        KlipBilgisi bilgi = Klip::oku(yol(d.ad), [&](int, const YuvKare& k) {
            hepsi.push_back(kopyala(k));
            return true;
        });
        ASSERT_EQ(bilgi.kare, 40) << d.ad;
        ASSERT_EQ(bilgi.zamanlar.size(), 40u) << d.ad;
        ASSERT_FALSE(bilgi.anahtarKareler.empty()) << d.ad;
        EXPECT_EQ(bilgi.anahtarKareler.front(), 0) << d.ad;
        EXPECT_TRUE(bilgi.paketZamanlari) << d.ad;
        EXPECT_EQ(bilgi.cozulmeyen, 0) << d.ad;
        if (d.kaymaBasi >= 0)
            for (std::size_t k = std::size_t(d.kaymaBasi); k < bilgi.zamanlar.size(); ++k)
                bilgi.zamanlar[k] += 1;

        // One thread, and frame threads: a packet's decoder must see the choice made for it.
        for (int is : {1, 2}) {
            Klip::OkumaAyari ayar;
            ayar.cozucuIsParcacigi = is;
            ayar.bilinen = &bilgi;
            ayar.ilkGerekli = d.ilkGerekli;
            std::vector<int> sayilan;
            ayar.gerekli = [&](int n) {
                sayilan.push_back(n);
                return n >= d.ilkGerekli && n % 5 != 0;
            };
            std::vector<int> gelen;
            const KlipBilgisi sonuc = Klip::oku(
                yol(d.ad),
                [&](int i, const YuvKare& k) {
                    gelen.push_back(i);
                    EXPECT_EQ(kopyala(k).y, hepsi[size_t(i)].y) << d.ad << " frame " << i;
                    EXPECT_EQ(kopyala(k).cb, hepsi[size_t(i)].cb) << d.ad << " frame " << i;
                    EXPECT_EQ(kopyala(k).cr, hepsi[size_t(i)].cr) << d.ad << " frame " << i;
                    return true;
                },
                ayar);
            const std::string durum = std::string(d.ad) + " from " + std::to_string(d.ilkGerekli) +
                                      ", off from " + std::to_string(d.kaymaBasi) + ", threads " +
                                      std::to_string(is);
            EXPECT_EQ(sonuc.kare, 40) << durum;
            EXPECT_EQ(sonuc.bt601, bilgi.bt601) << durum;
            EXPECT_EQ(sonuc.cozulmeyen > 0, d.atlar) << durum;
            ASSERT_FALSE(sayilan.empty()) << durum;
            EXPECT_EQ(sayilan.front(), d.ilkCozulen) << durum;
            EXPECT_EQ(sayilan.back(), 39) << durum;
            std::vector<int> beklenen;
            for (int n = d.ilkGerekli; n < 40; ++n)
                if (n % 5 != 0) beklenen.push_back(n);
            EXPECT_EQ(gelen, beklenen) << durum;
        }
    }
}
