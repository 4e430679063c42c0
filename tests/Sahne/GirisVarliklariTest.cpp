/*
 * Checks how animated clips are found, described by a JSON manifest, decoded into frame sequences,
 * cached and delivered in the background. Most tests write a small asset folder, point the
 * TAMSEL_GIRIS_VARLIK variable at it and then query GirisVarliklari. The folder and manifest are
 * remembered for the whole process, so every change of folder must be followed by testIcinUnut(),
 * which the helper and the teardown do. The lookup beside the executable cannot be tested in
 * place, so the last test starts a linked or copied test program as a child process.
 */
#include "Sahne/GirisVarliklari.h"

#include "support/Bekle.h"
#include "support/GirisVarlikFixture.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One fixture folder for the whole test program (encoding is cheap, but there is no need to repeat it).
const QString& fixtureKlasoru() {
    // Both statics live until the program exits, so the folder outlasts every test that reads it.
    // The directory must come first, as the path is built from it.
    static QTemporaryDir dir;
    static const QString yol = testsupport::girisVarlikKlasoruYaz(dir.filePath("giris"));
    return yol;
}

// The assertion leaves only this helper, not the calling test. The file is closed when f goes out
// of scope, so the content is on disk by the time the caller loads it.
void dosyaYaz(const QString& yol, const QByteArray& icerik) {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
}

// An asset folder with the given manifest and the fixture's walking cat clip under each name in `klipler`.
QString klasorYaz(const QTemporaryDir& dir, const QByteArray& manifest, const QStringList& klipler) {
    // The result lies inside dir, so it is valid only while the caller keeps that QTemporaryDir
    // alive.
    const QString k = dir.filePath("varlik");
    QDir().mkpath(k);
    dosyaYaz(k + "/oyuncular.json", manifest);
    for (const QString& ad : klipler)
        QFile::copy(fixtureKlasoru() + "/sapkali-yuru.mov", k + "/" + ad + ".mov");
    return k;
}

void klasoruKullan(const QString& yol) {
    ::setenv("TAMSEL_GIRIS_VARLIK", yol.toUtf8().constData(), 1);
    // Without this, a folder worked out earlier would stay in use and the new value of the
    // variable would be ignored.
    GirisVarliklari::testIcinUnut();
}

class GirisVarliklariTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
    void TearDown() override {
        ::unsetenv("TAMSEL_GIRIS_VARLIK");
        GirisVarliklari::testIcinUnut();
    }
};

// Stores the frame number in the red channel, for kimlik() to read back: frame 7 gets red 140, and
// 140 / 20 is 7. Numbers above 12 would exceed the channel's 255.
QImage renkli(int i) {
    QImage im(2, 2, QImage::Format_ARGB32_Premultiplied);
    im.fill(QColor(i * 20, 0, 0));
    return im;
}

int kimlik(const QImage& im) {
    return qRed(im.pixel(0, 0)) / 20;
}

} // namespace

// Ping-pong playback walks back without repeating either end frame, so n frames give 2n - 2
// entries for n of 2 or more, and a single frame gives one. Five frames make 8 entries, which at
// 10 per second last 0.8 s.
TEST(OyuncuDizisi, PlayingOrderAndPassLength) {
    struct Durum {
        int kare;
        bool ileriGeri;
        double kareHizi;
        std::vector<int> sira;
        double sure;
    };
    const Durum durumlar[] = {
        {4, true, 24, {0, 1, 2, 3, 2, 1}, 6 / 24.0},
        {3, true, 24, {0, 1, 2, 1}, 4 / 24.0},
        {2, true, 24, {0, 1}, 2 / 24.0},
        {5, true, 10, {0, 1, 2, 3, 4, 3, 2, 1}, 0.8},
        {8, false, 24, {0, 1, 2, 3, 4, 5, 6, 7}, 8 / 24.0},
        {1, true, 12, {0}, 1 / 12.0},
    };
    for (const Durum& d : durumlar) {
        OyuncuDizisi dizi;
        for (int i = 0; i < d.kare; ++i)
            dizi.kareler.append(renkli(i));
        dizi.ileriGeri = d.ileriGeri;
        dizi.kareHizi = d.kareHizi;
        std::vector<int> sira;
        for (const QImage& im : dizi.sira())
            sira.push_back(kimlik(im));
        EXPECT_EQ(sira, d.sira) << d.kare << " frames, ping-pong " << d.ileriGeri;
        EXPECT_NEAR(dizi.sure(), d.sure, 1e-12) << d.kare << " frames";
    }
}

TEST_F(GirisVarliklariTest, FixtureSequencesDecodeWithAlphaAndManifestValues) {
    klasoruKullan(fixtureKlasoru());
    ASSERT_EQ(GirisVarliklari::kok(), fixtureKlasoru());
    for (const char* ad : {"sapkali-yuru", "golden-yuru", "sapkali-otur", "golden-otur"}) {
        const auto dizi = GirisVarliklari::yukle(ad);
        ASSERT_TRUE(dizi) << ad;
        // The walking clips carry a ground speed and run straight through; the sitting ones have
        // none and play back and forth. The name's ending therefore decides all the expected
        // values below.
        const bool yuru = QString(ad).endsWith("yuru");
        EXPECT_EQ(dizi->kareler.size(), yuru ? 8 : 6) << ad;
        EXPECT_EQ(dizi->boyut, QSizeF(32, 24)) << ad;
        EXPECT_EQ(dizi->ileriGeri, !yuru) << ad;
        EXPECT_EQ(dizi->zeminHizi.has_value(), yuru) << ad;
        EXPECT_EQ(dizi->kareHizi, yuru ? 24 : 12) << ad;
        const QImage& ilk = dizi->kareler.first();
        EXPECT_EQ(ilk.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(ilk.size(), QSize(64, 48));
        // Transparent around the animal, opaque on it.
        EXPECT_EQ(qAlpha(ilk.pixel(0, 0)), 0) << ad;
        // Counts fully opaque, partly transparent and wrongly stored pixels. With alpha 128 a
        // premultiplied channel can be at most 128, so a stored red of 255 there would count as
        // wrong.
        int opak = 0, yari = 0, bozuk = 0;
        for (int y = 0; y < ilk.height(); ++y)
            for (int x = 0; x < ilk.width(); ++x) {
                const QRgb p = reinterpret_cast<const QRgb*>(ilk.constScanLine(y))[x]; // as stored
                opak += qAlpha(p) == 255;
                yari += qAlpha(p) > 0 && qAlpha(p) < 255;
                // premultiplied: no colour channel above the alpha
                bozuk += std::max({qRed(p), qGreen(p), qBlue(p)}) > qAlpha(p);
            }
        // A frame has 64 x 48 = 3072 pixels, so this asks for only about a twentieth of them to be
        // opaque.
        EXPECT_GT(opak, 150) << ad;
        EXPECT_GT(yari, 0) << ad << ": antialiased edges keep their partial alpha";
        EXPECT_EQ(bozuk, 0) << ad;
        // The frames differ: the animal moves.
        EXPECT_NE(dizi->kareler[0], dizi->kareler[1]) << ad;
    }
}

TEST_F(GirisVarliklariTest, EmptyEntryTakesTheDefaults) {
    QTemporaryDir dir;
    klasoruKullan(klasorYaz(dir, R"({"kedi": {}})", {"kedi"}));
    const auto dizi = GirisVarliklari::yukle("kedi");
    ASSERT_TRUE(dizi);
    EXPECT_EQ(dizi->kareHizi, 24);
    EXPECT_EQ(dizi->boyut, QSizeF(32, 24)); // the 64 x 48 pixel frames at half size
    EXPECT_FALSE(dizi->ileriGeri);
    EXPECT_FALSE(dizi->zeminHizi);
    EXPECT_EQ(dizi->merkez, 0.5);
}

// A bad value falls back to its own default without spoiling the rest of the entry: "b" loses its
// rate of 0 but keeps its size, ground speed and centre. Strings holding numbers are not
// converted, and a 1 does not count as true.
TEST_F(GirisVarliklariTest, ValuesOfTheWrongTypeOrOutOfRangeRateCountAsAbsent) {
    QTemporaryDir dir;
    klasoruKullan(klasorYaz(dir,
                            R"({"a": {"kareHizi": "24", "en": "100", "boy": [1], "ileriGeri": 1,
                                      "zeminHizi": "40", "merkez": null, "baska": 3},
                                "b": {"kareHizi": 0, "ileriGeri": true, "en": 120, "boy": 90,
                                      "zeminHizi": 55.5, "merkez": 0.3},
                                "c": {"kareHizi": -12, "en": 0, "boy": -40}})",
                            {"a", "b", "c"}));
    const auto a = GirisVarliklari::yukle("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kareHizi, 24);
    EXPECT_EQ(a->boyut, QSizeF(32, 24));
    EXPECT_FALSE(a->ileriGeri);
    EXPECT_FALSE(a->zeminHizi);
    EXPECT_EQ(a->merkez, 0.5);
    const auto b = GirisVarliklari::yukle("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kareHizi, 24); // a rate of 0 would make a pass endless
    // Manifest sizes are halved just like pixel sizes: 120 x 90 becomes 60 x 45.
    EXPECT_EQ(b->boyut, QSizeF(60, 45));
    EXPECT_TRUE(b->ileriGeri);
    EXPECT_EQ(b->zeminHizi, 55.5);
    EXPECT_EQ(b->merkez, 0.3);
    EXPECT_NEAR(b->sure(), 14 / 24.0, 1e-12); // 8 frames ping-pong: 14 entries
    const auto c = GirisVarliklari::yukle("c");
    ASSERT_TRUE(c);
    // Negative rates, and sizes of zero or below, are treated like missing ones.
    EXPECT_EQ(c->kareHizi, 24);
    EXPECT_EQ(c->boyut, QSizeF(32, 24));
}

// The clip exists in each manifest case, so a failed load can only come from the manifest. The
// second one shows that a single bad entry rejects the whole manifest, including the valid entry
// beside it.
TEST_F(GirisVarliklariTest, InvalidManifestsLoadNothing) {
    const QByteArray manifestler[] = {
        R"([{"kedi": {}}])",          // top level a list
        R"({"kedi": {}, "sayi": 3})", // one entry is a number
        R"({"kedi": {})",             // not valid JSON
        R"({"baska": {}})",           // no entry for the clip
    };
    for (const QByteArray& m : manifestler) {
        QTemporaryDir dir;
        klasoruKullan(klasorYaz(dir, m, {"kedi"}));
        EXPECT_FALSE(GirisVarliklari::yukle("kedi")) << m.constData();
    }
    // An entry without its clip, or a clip that is not a movie.
    QTemporaryDir dir;
    // Both names have valid entries here, so it is the clip that makes the load fail.
    const QString k = klasorYaz(dir, R"({"yok": {}, "bozuk": {}})", {});
    dosyaYaz(k + "/bozuk.mov", "not a movie at all");
    klasoruKullan(k);
    EXPECT_FALSE(GirisVarliklari::yukle("yok"));
    EXPECT_FALSE(GirisVarliklari::yukle("bozuk"));
}

// A folder named by the variable is accepted without a manifest, though nothing can be loaded from
// it. The Resources folder is stricter, as the last test shows.
TEST_F(GirisVarliklariTest, FolderWithoutManifestIsStillTheAssetFolder) {
    QTemporaryDir dir;
    QFile::copy(fixtureKlasoru() + "/sapkali-yuru.mov", dir.filePath("sapkali-yuru.mov"));
    klasoruKullan(dir.path());
    EXPECT_EQ(GirisVarliklari::kok(), dir.path());
    EXPECT_FALSE(GirisVarliklari::yukle("sapkali-yuru"));
}

TEST_F(GirisVarliklariTest, FolderAndManifestAreFixedOnceWorkedOut) {
    QTemporaryDir dir;
    const QString k = klasorYaz(dir, R"({"kedi": {}})", {"kedi"});
    klasoruKullan(k);
    ASSERT_EQ(GirisVarliklari::kok(), k);
    // Folder and manifest must both have been used before the changes below, or there would be
    // nothing remembered to hold on to.
    ASSERT_TRUE(GirisVarliklari::yukle("kedi"));
    // Later changes to the environment or the manifest have no effect during the run.
    ::setenv("TAMSEL_GIRIS_VARLIK", "/baska/yer", 1);
    dosyaYaz(k + "/oyuncular.json", R"({"kedi": {}, "yeni": {}})");
    // The clip for the new entry does exist, so the failed load below shows that the old manifest
    // is still the one consulted.
    QFile::copy(k + "/kedi.mov", k + "/yeni.mov");
    EXPECT_EQ(GirisVarliklari::kok(), k);
    EXPECT_FALSE(GirisVarliklari::yukle("yeni"));
}

TEST_F(GirisVarliklariTest, CacheServesRepeatedLoadsUntilPruned) {
    QTemporaryDir dir;
    const QString k = klasorYaz(dir, R"({"a": {}, "b": {}})", {"a", "b"});
    klasoruKullan(k);
    const auto ilk = GirisVarliklari::yukle("a");
    ASSERT_TRUE(ilk);
    ASSERT_TRUE(GirisVarliklari::yukle("b"));
    // The clips are gone: only the cache can answer now.
    QFile::remove(k + "/a.mov");
    QFile::remove(k + "/b.mov");
    const auto ikinci = GirisVarliklari::yukle("a");
    ASSERT_TRUE(ikinci);
    // Copies of a QImage share their cache key, while a newly decoded image would get another one.
    EXPECT_EQ(ikinci->kareler.first().cacheKey(), ilk->kareler.first().cacheKey()); // no second decode
    // Names that are not in the cache may be listed; they are simply ignored. With its clip
    // deleted, "a" can no longer load once it is dropped, even though this test still holds a copy
    // of the sequence.
    GirisVarliklari::yalnizcaTut({"b", "baska"});
    EXPECT_FALSE(GirisVarliklari::yukle("a"));
    EXPECT_TRUE(GirisVarliklari::yukle("b"));
    // An empty list empties the cache.
    GirisVarliklari::yalnizcaTut({});
    EXPECT_FALSE(GirisVarliklari::yukle("b"));
}

// Names that fail to load are left out of the result, and the callback still comes when nothing
// loaded or nothing was asked for.
TEST_F(GirisVarliklariTest, PrepareDeliversWhatLoadedOnceOnTheMainThread) {
    klasoruKullan(fixtureKlasoru());
    struct Durum {
        QStringList adlar;
        QStringList beklenen;
    };
    const Durum durumlar[] = {
        {{"yok", "golden-otur"}, {"golden-otur"}},
        {{"yok", "hic"}, {}},
        {{}, {}},
        {{"sapkali-yuru", "golden-yuru"}, {"golden-yuru", "sapkali-yuru"}},
    };
    for (const Durum& d : durumlar) {
        int cagri = 0;
        QHash<QString, OyuncuDizisi> sonuc;
        bool anaIplik = false;
        // The callback writes to this pass's local variables, so the pass must not end before it
        // has run; the wait below sees to that.
        GirisVarliklari::hazirla(d.adlar, [&](QHash<QString, OyuncuDizisi> s) {
            ++cagri;
            sonuc = std::move(s);
            anaIplik = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        EXPECT_EQ(cagri, 0) << "never before the caller returns";
        ASSERT_TRUE(testsupport::bekle([&] { return cagri > 0; }));
        // Leaves time for a wrong second call to show up before the count is checked.
        testsupport::waitMs(20);
        EXPECT_EQ(cagri, 1);
        EXPECT_TRUE(anaIplik);
        // QHash keeps no order, so the keys are sorted to match the expected lists, which are
        // written in sorted order.
        QStringList anahtarlar = sonuc.keys();
        anahtarlar.sort();
        EXPECT_EQ(anahtarlar, d.beklenen) << d.adlar.join(",").toStdString();
        for (const auto& dizi : std::as_const(sonuc))
            EXPECT_FALSE(dizi.kareler.isEmpty());
    }
}

// The folder found from the resources beside the program: run a copy of this test program that has a
// "Resources" folder of its own, since the resources folder is where the executable is.
TEST(GirisVarliklariKok, AltSurec) {
    // The parent passes the expected folder in this variable, with "yok" standing for no folder at
    // all. In an ordinary run it is unset and the test skips itself.
    const QByteArray beklenen = qgetenv("GIRIS_KOK_BEKLENEN");
    if (beklenen.isEmpty()) GTEST_SKIP() << "runs inside the resources-folder test only";
    const auto kok = GirisVarliklari::kok();
    if (beklenen == "yok")
        EXPECT_FALSE(kok);
    else
        EXPECT_EQ(kok.value_or("(yok)"), QString::fromUtf8(beklenen));
}

TEST(GirisVarliklariKok, ResourcesFolderNeedsItsManifest) {
    testsupport::ensureQtApp();
    // Resolves the link to the real path of the running program, which the child has to be linked
    // or copied from.
    const QString exe = QFileInfo("/proc/self/exe").canonicalFilePath();
    // Beside the test program, so that a hard link works (same file system); removed afterwards.
    QTemporaryDir dir(QFileInfo(exe).absolutePath() + "/girisvarlik-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString kopya = dir.filePath("GirisVarliklariTest");
    // A symbolic link would not do, since it resolves to the original program and its folder.
    // Where hard links are refused, a full copy serves instead.
    if (::link(QFile::encodeName(exe).constData(), QFile::encodeName(kopya).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(exe, kopya));
    }
    const QString giris = dir.filePath("Resources/giris");
    ASSERT_TRUE(QDir().mkpath(giris));

    // Runs just the AltSurec test in the child and takes its exit code as the verdict. A skipped
    // test also exits with 0, so the expected value must never be empty. The variable is set or
    // removed explicitly, because the child would otherwise inherit whatever this process has.
    auto calistir = [&](const QByteArray& beklenen, bool bosDegisken) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GIRIS_KOK_BEKLENEN", QString::fromUtf8(beklenen));
        if (bosDegisken)
            env.insert("TAMSEL_GIRIS_VARLIK", "");
        else
            env.remove("TAMSEL_GIRIS_VARLIK");
        p.setProcessEnvironment(env);
        p.start(kopya, {"--gtest_filter=GirisVarliklariKok.AltSurec"});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    };
    // "giris" without a manifest: no asset folder at all.
    calistir("yok", false);
    // With one, that folder; an empty TAMSEL_GIRIS_VARLIK is ignored.
    dosyaYaz(giris + "/oyuncular.json", "{}");
    calistir(QDir::cleanPath(giris).toUtf8(), true);
}
