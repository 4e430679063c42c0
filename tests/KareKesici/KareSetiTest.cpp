// Frame set format, ranges and the writer's pixel arithmetic.

#include "KareKesici/KareSeti.h"

#include "KareKesici/KareKesici.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Klip.h"
#include "KareKesici/Planlama.h"
#include "KareKesici/Yazici.h"
#include "support/SentetikKlip.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>

TEST(KesimAraligi, KarelerAdimVeUzunluk) {
    EXPECT_EQ((KesimAraligi{10, 20, 4}.kareler()), (std::vector<int>{10, 14, 18}));
    EXPECT_EQ((KesimAraligi{10, 20, 4}.uzunluk()), 10);
    EXPECT_EQ((KesimAraligi{3, 6, 0}.kareler()), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ((KesimAraligi{3, 6, -2}.kareler()), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ((KesimAraligi{0, 12, 3}.kareler()), (std::vector<int>{0, 3, 6, 9, 12}));
    EXPECT_TRUE((KesimAraligi{5, 4, 1}.kareler()).empty());
    EXPECT_EQ((KesimAraligi{7, 7, 1}.kareler()), (std::vector<int>{7}));
}

TEST(KesimRaporu, BosRapor) {
    const KesimRaporu r;
    EXPECT_FALSE(r.olculenYurumeHizi.has_value());
    EXPECT_FALSE(r.olculenKosmaHizi.has_value());
    EXPECT_TRUE(r.notlar.isEmpty());
    EXPECT_TRUE(r.uyarilar.isEmpty());
    EXPECT_TRUE(r.kareSayilari.isEmpty());
    EXPECT_TRUE(r.manifest.isEmpty());
    EXPECT_EQ(r.olcek, 0);
    EXPECT_EQ(r.sure, 0);
}

TEST(KareSeti, Hareketler) {
    EXPECT_EQ(KareKesici::hareketler,
              (QStringList{"walk", "sit", "run", "idle", "sleep", "jump", "happy", "turn", "held"}));
}

TEST(KareSeti, YuvarlamaYarimlarSifirdanUzaga) {
    EXPECT_EQ(KareSeti::yuvarla(2.5), 3);
    EXPECT_EQ(KareSeti::yuvarla(-2.5), -3);
    EXPECT_EQ(KareSeti::yuvarla(-77.25), -77);
    EXPECT_DOUBLE_EQ(KareSeti::yuvarla(46.25, 1), 46.3);
    EXPECT_DOUBLE_EQ(KareSeti::yuvarla(25.0 / 30, 3), 0.833);
    EXPECT_DOUBLE_EQ(KareSeti::yuvarla(2 * 59 / 24.0, 2), 4.92);
    // Sampling steps: ⌊(e − a) / d⌉, at least 1 when below 2.
    EXPECT_EQ(Planlama::adim(40, 99, 28), 2);
    EXPECT_EQ(Planlama::adim(0, 12, 16), 1);
    EXPECT_EQ(Planlama::adim(0, 20, 16), 1);
    EXPECT_EQ(Planlama::adim(0, 24, 16), 2);
    EXPECT_EQ(Planlama::adim(0, 0, 17), 1);
}

TEST(KareSeti, DosyaAdlari) {
    EXPECT_EQ(KareSeti::kareDosyaAdi(0), "000.png");
    EXPECT_EQ(KareSeti::kareDosyaAdi(42), "042.png");
    EXPECT_EQ(KareSeti::kareDosyaAdi(1000), "1000.png");
}

TEST(KareSeti, ManifestSiraliVeGirintili) {
    const QVariantMap m{{"walkSpeed", 48.0},
                        {"walk", QVariantMap{{"loop", 1.0}}},
                        {"idle", QVariantMap{{"pingpong", true}, {"loop", 5.92}}},
                        {"hover", QVariantList{72, 42, 40}},
                        {"runSpeed", 172}};
    const QByteArray metin = KareSeti::manifestMetni(m);
    // Keys in ascending order at every level, whole numbers without a fraction.
    const QByteArray beklenen = "{\n"
                                "    \"hover\": [\n"
                                "        72,\n"
                                "        42,\n"
                                "        40\n"
                                "    ],\n"
                                "    \"idle\": {\n"
                                "        \"loop\": 5.92,\n"
                                "        \"pingpong\": true\n"
                                "    },\n"
                                "    \"runSpeed\": 172,\n"
                                "    \"walk\": {\n"
                                "        \"loop\": 1\n"
                                "    },\n"
                                "    \"walkSpeed\": 48\n"
                                "}\n";
    EXPECT_EQ(metin, beklenen);
}

TEST(KareSeti, ManifestYazilamayincaHataVeEskiDosyaKalir) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KareSeti::manifestYaz(dir.path(), {{"walkSpeed", 48}});
    const QString yol = dir.filePath("velu.json");
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray eski = f.readAll();
    f.close();
    EXPECT_EQ(QJsonDocument::fromJson(eski).object().value("walkSpeed").toDouble(), 48);

    // A folder that does not exist: the error names the manifest.
    try {
        KareSeti::manifestYaz(dir.filePath("yok/yok"), {{"walkSpeed", 50}});
        FAIL() << "yazılmamalıydı";
    } catch (const KesimHatasi& e) {
        EXPECT_EQ(e.tur(), KesimHatasi::Tur::yazilamadi);
        EXPECT_TRUE(e.metin().startsWith("velu.json: ")) << e.metin().toStdString();
    }

    // Rewriting replaces the file whole and leaves no temporary file behind.
    KareSeti::manifestYaz(dir.path(), {{"walkSpeed", 52}});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"velu.json"});
}

TEST(Yazici, PikselDonusumu) {
    struct Durum {
        int y, cb, cr, a;
        bool bt601;
        std::array<std::uint8_t, 4> beklenen;
    };
    const Durum durumlar[] = {
        {235, 128, 128, 255, true, {255, 247, 255, 255}},  // white: green spill limit lowers G by 3 %
        {235, 128, 128, 255, false, {255, 247, 255, 255}}, // the same with BT.709
        {16, 128, 128, 255, true, {0, 0, 0, 255}},         // black
        {200, 47, 26, 0, true, {0, 0, 0, 0}},              // keyed out: all zero whatever the colour
        {255, 255, 255, 0, false, {0, 0, 0, 0}},
        {235, 128, 128, 128, false, {128, 124, 128, 128}}, // premultiplied: 255 × 128/255 + 0.5
    };
    for (const auto& d : durumlar) {
        EXPECT_EQ(Yazici::piksel(d.y, d.cb, d.cr, d.a, d.bt601), d.beklenen)
            << d.y << " " << d.cb << " " << d.cr << " " << d.a;
    }
    // A green-tinted pixel (BT.601: R 79.2, G 199.6, B 61.1): green is cut to 0.7 R + 0.27 B = 71.9.
    EXPECT_EQ(Yazici::piksel(143, 85, 85, 255, true), (std::array<std::uint8_t, 4>{79, 72, 61, 255}));
    // Strong chroma through BT.709 (Y′ = 84 × 1.164 = 97.776), each matrix term visible: u −68, v 72 give
    // R = Y′ + 1.793 v = 226.87, G = Y′ − 0.213 u − 0.533 v = 73.88, B below 0; u 52, v −28 give
    // R = 47.57, B = Y′ + 2.112 u = 207.60 and G = 101.62 cut by the spill limit to 0.7 R + 0.27 B = 89.35.
    EXPECT_EQ(Yazici::piksel(100, 60, 200, 255, false), (std::array<std::uint8_t, 4>{227, 74, 0, 255}));
    EXPECT_EQ(Yazici::piksel(100, 180, 100, 255, false), (std::array<std::uint8_t, 4>{48, 89, 208, 255}));
}

TEST(Yazici, KodCozmeSonGerekliKaredeDurur) {
    // Frame 8 of the clip cannot be decoded past: a writer that reads on after the last frame its plans
    // need fails there, one that stops does not.
    QTemporaryDir dir;
    const QString klip = dir.filePath("idle.mkv");
    sentetik::hamYaz(klip, 64, 48, 12, 24, {}, 8);
    const auto plan = [](int son) {
        return std::vector<HareketPlani>{{"idle", 1.0, {{0, 100, 100}, {son, 100, 100}}}};
    };
    EXPECT_EQ(Yazici::yaz(klip, plan(5), dir.filePath("set")), std::vector<int>{2});
    EXPECT_THROW(Yazici::yaz(klip, plan(10), dir.filePath("set")), KesimHatasi);
}

TEST(Yazici, KodCozmeIlkGerekliKareninAnahtarKaresindenBaslar) {
    // Frame 2 of the clip cannot be decoded. Told where the frames sit (by an intact twin), the writer
    // starts at the key frame of its first needed frame and never reaches frame 2; it draws the same
    // files as from the intact clip.
    QTemporaryDir dir;
    const QString saglam = dir.filePath("saglam.mkv"), kirik = dir.filePath("idle.mkv");
    const auto boya = [](int n, sentetik::Resim& r) { std::fill(r.y.begin(), r.y.end(), 40 + 10 * n); };
    sentetik::hamYaz(saglam, 64, 48, 12, 24, boya);
    sentetik::hamYaz(kirik, 64, 48, 12, 24, boya, 2);
    const KlipBilgisi bilgi = Klip::oku(saglam, [](int, const YuvKare&) { return true; });
    const std::vector<HareketPlani> plan{{"idle", 1.0, {{9, 100, 100}, {5, 100, 100}}}};
    EXPECT_THROW(Yazici::yaz(kirik, plan, dir.filePath("bastan")), KesimHatasi);
    EXPECT_EQ(Yazici::yaz(kirik, plan, dir.filePath("atlayarak"), {}, nullptr, &bilgi), std::vector<int>{2});
    Yazici::yaz(saglam, plan, dir.filePath("saglam"));
    for (const char* dosya : {"idle/000.png", "idle/001.png"}) {
        QFile a(dir.filePath(QStringLiteral("atlayarak/") + dosya)),
            b(dir.filePath(QStringLiteral("saglam/") + dosya));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << dosya;
        EXPECT_EQ(a.readAll(), b.readAll()) << dosya;
    }
}

TEST(Yazici, CiziliBoyCift) {
    EXPECT_EQ(Yazici::ciziliBoy(0.5, 1920), 960);
    EXPECT_EQ(Yazici::ciziliBoy(0.5, 1080), 540);
    EXPECT_EQ(Yazici::ciziliBoy(0.4, 1920), 768);
    EXPECT_EQ(Yazici::ciziliBoy(0.4, 1080), 432);
    EXPECT_EQ(Yazici::ciziliBoy(0.37, 1080), 400);
    EXPECT_EQ(Yazici::ciziliBoy(0.37, 1920), 710);
}
