// Motion planning over hand-made measurements: scales, anchors, ranges and manifest values.

#include "KareKesici/Planlama.h"

#include "KareKesici/KesimHatasi.h"

#include <QVariantList>
#include <gtest/gtest.h>

namespace {

// A 320 × 240 clip at 24 frames per second whose picture repeats every 24 frames and whose animal box
// never moves: half-grid cells x 60…99, y 30…109, that is source pixels x 120…200, y 60…220.
KlipAnalizi sabitKlip(int n, bool hayvanVar = true) {
    KlipAnalizi a;
    a.bilgi = {320, 240, 24.0, n, false, {}, {}};
    a.hw = 160, a.hh = 120, a.gw = 80, a.gh = 60;
    for (int i = 0; i < n; ++i) {
        Olcum o;
        if (hayvanVar) o.kutu = Olcum::Kutu{60, 30, 99, 109};
        o.alan = 3200;
        o.gri.assign(80 * 60, std::uint8_t((i % 24) * 10));
        o.maske.assign(80 * 60, 0);
        for (int u = 15; u < 55; ++u)
            for (int j = 30; j < 50; ++j)
                o.maske[size_t(u * 80 + j)] = 255;
        o.alt.assign(160, -1);
        a.olcumler.push_back(std::move(o));
    }
    return a;
}

void hepsi(const HareketPlani& p, int ox, int oy) {
    for (const KarePlani& k : p.kareler) {
        EXPECT_EQ(k.ox, ox) << p.ad.toStdString() << " " << k.kaynak;
        EXPECT_EQ(k.oy, oy) << p.ad.toStdString() << " " << k.kaynak;
    }
}

std::vector<int> kaynaklar(const HareketPlani& p) {
    std::vector<int> v;
    for (const auto& k : p.kareler)
        v.push_back(k.kaynak);
    return v;
}

} // namespace

TEST(Planlama, TumHareketler) {
    QMap<QString, KlipAnalizi> analizler;
    for (const char* h : {"walk", "run", "idle", "sit", "sleep", "happy", "held", "turn", "jump"})
        analizler.insert(h, sabitKlip(72));
    KesimRaporu rapor;
    auto sonuc = Planlama::planla(analizler, rapor);

    // Scale: the cycle's union box (80 × 160 source pixels) becomes 238 high (300 wide would be larger).
    const double S = 238.0 / 160;
    EXPECT_DOUBLE_EQ(rapor.olcek, S);
    // Centre 160 → 240: ox = ⌊240 − 160 S⌉ = 2; bottom 220 → 250: oy = ⌊250 − 327.25⌉ = −77.
    ASSERT_EQ(sonuc.planlar["walk"].size(), 1u);
    const HareketPlani& walk = sonuc.planlar["walk"][0];
    EXPECT_EQ(walk.ad, "walk");
    EXPECT_DOUBLE_EQ(walk.olcek, S);
    ASSERT_EQ(walk.kareler.size(), 24u);
    EXPECT_EQ(walk.kareler.front().kaynak, rapor.araliklar["walk"].ilk);
    hepsi(walk, 2, -77);
    for (const char* h : {"run", "idle", "sit", "sleep", "happy", "turn"}) {
        ASSERT_EQ(sonuc.planlar[h].size(), 1u) << h;
        EXPECT_DOUBLE_EQ(sonuc.planlar[h][0].olcek, S) << h;
        hepsi(sonuc.planlar[h][0], 2, -77);
    }
    // Held hangs from y 16 at its own scale: 289 / 160; ox = ⌊240 − 160 H⌉, oy = ⌊16 − 60 H⌉.
    const HareketPlani& held = sonuc.planlar["held"][0];
    EXPECT_DOUBLE_EQ(held.olcek, 289.0 / 160);
    hepsi(held, -49, -92);
    EXPECT_EQ(held.kareler.size(), 36u); // frames 0, 2, … 70

    // Idle: settled from frame 0, step ⌊71 / 28⌉ = 3.
    EXPECT_EQ(rapor.araliklar["idle"], (KesimAraligi{0, 71, 3}));
    EXPECT_EQ(sonuc.planlar["idle"][0].kareler.size(), 24u);
    EXPECT_EQ(rapor.araliklar["sleep"], (KesimAraligi{0, 71, 4}));

    // Jump: the animal never leaves the ground, so the middle of the clip stands in; fall is one frame.
    const auto& jump = sonuc.planlar["jump"];
    ASSERT_EQ(jump.size(), 2u);
    EXPECT_EQ(jump[0].ad, "jump");
    EXPECT_EQ(jump[1].ad, "fall");
    EXPECT_EQ(rapor.araliklar["jump"], (KesimAraligi{14, 57, 3}));
    EXPECT_EQ(rapor.araliklar["fall"], (KesimAraligi{35, 35, 1}));
    EXPECT_EQ(kaynaklar(jump[1]), std::vector<int>{35});
    hepsi(jump[0], 2, -77);
    hepsi(jump[1], 2, -77);

    // No foot tracks: both speeds fall back, each with its warning.
    EXPECT_FALSE(rapor.olculenYurumeHizi);
    EXPECT_FALSE(rapor.olculenKosmaHizi);
    const QVariantMap beklenen{
        {"walk", QVariantMap{{"loop", 1.0}}},
        {"walkSpeed", 48.0},
        {"run", QVariantMap{{"loop", 0.8}}},
        {"runSpeed", 172},
        {"idle", QVariantMap{{"loop", 5.92}, {"pingpong", true}}},
        {"sit", QVariantMap{{"loop", 5.92}, {"pingpong", true}}},
        {"sleep", QVariantMap{{"loop", 7.0}, {"pingpong", true}}},
        {"happy", QVariantMap{{"loop", 2.5}, {"pingpong", true}}},
        {"held", QVariantMap{{"loop", 5.92}, {"pingpong", true}}},
        {"turn", QVariantMap{{"loop", 0.8}}},
        {"hover", QVariantList{72, 42, 40}},
    };
    EXPECT_EQ(sonuc.manifest, beklenen);

    EXPECT_TRUE(
        rapor.uyarilar.contains("walk: zemin hızı ölçülemedi (yeterli velu izi yok); 48 nokta/sn varsayıldı, "
                                "yürürken ayak kayabilir"));
    EXPECT_TRUE(
        rapor.uyarilar.contains("run: zemin hızı ölçülemedi (yere basan velu izi çok az); yürüme hızının 3.6 "
                                "katı alındı (172 nokta/sn), koşarken ayak kayabilir"));
    EXPECT_TRUE(
        rapor.uyarilar.contains("jump: ayakların yerden kesildiği kareler bulunamadı; klibin ortası alındı "
                                "(14–57)"));
    ASSERT_FALSE(rapor.notlar.isEmpty());
    EXPECT_TRUE(rapor.notlar[0].startsWith("walk: kareler ")) << rapor.notlar[0].toStdString();
    EXPECT_TRUE(rapor.notlar[0].contains("(24 kare, 1.000 sn tam adım)")) << rapor.notlar[0].toStdString();
    EXPECT_TRUE(rapor.notlar.contains("idle: kareler 0–71, 3 karede bir (24 kare); poz 0. karede oturdu"));
    // Notes follow the planning order: walk, run, idle, sit, sleep, happy, held, turn.
    QStringList sira;
    for (const QString& n : rapor.notlar)
        sira << n.section(':', 0, 0);
    EXPECT_EQ(sira, (QStringList{"walk", "run", "idle", "sit", "sleep", "happy", "held", "turn"}));
}

TEST(Planlama, YurumeDongusuYoksaEksikHareket) {
    QMap<QString, KlipAnalizi> analizler{{"walk", sabitKlip(10)}, {"idle", sabitKlip(72)}};
    KesimRaporu rapor;
    try {
        Planlama::planla(analizler, rapor);
        FAIL();
    } catch (const KesimHatasi& e) {
        EXPECT_EQ(e, KesimHatasi::eksikHareket("walk (klip döngü aramak için çok kısa)"));
    }
}

TEST(Planlama, YalnizYurumeVeBekleme) {
    QMap<QString, KlipAnalizi> analizler{{"walk", sabitKlip(72)}, {"idle", sabitKlip(72)}};
    KesimRaporu rapor;
    auto sonuc = Planlama::planla(analizler, rapor);
    EXPECT_EQ(sonuc.planlar.keys(), (QStringList{"idle", "walk"}));
    EXPECT_EQ(sonuc.manifest.keys(), (QStringList{"hover", "idle", "walk", "walkSpeed"}));
}

TEST(Planlama, HayvansizKarelerSonluKalir) {
    // A cycle in which no frame shows the animal has no union box: the whole picture stands in, so the
    // scale and offsets stay finite instead of dividing by zero.
    QMap<QString, KlipAnalizi> analizler{{"walk", sabitKlip(72, false)}, {"idle", sabitKlip(72, false)}};
    KesimRaporu rapor;
    auto sonuc = Planlama::planla(analizler, rapor);
    EXPECT_DOUBLE_EQ(rapor.olcek, 300.0 / 320); // the width limits: 300 / 320 < 238 / 240
    EXPECT_TRUE(std::isfinite(rapor.olcek));
    for (const auto& k : sonuc.planlar["walk"][0].kareler)
        EXPECT_LT(std::abs(k.ox), 1000);
}

TEST(Planlama, KesikKarelerDonusEsigiVeAtlananlar) {
    // Mirrored last turn frame at mask value v against 255 in the first: divergence 1 − v / 255, so 153
    // gives exactly 0.4 (no warning) and 150 gives 0.41 (a warning).
    for (const int v : {153, 150}) {
        QMap<QString, KlipAnalizi> analizler{
            {"walk", sabitKlip(72)}, {"idle", sabitKlip(72)}, {"run", sabitKlip(10)}};
        KlipAnalizi sit = sabitKlip(72);
        // The plan takes frames 0, 3, … 69 (24 frames); frame 1 is not among them.
        for (int i : {0, 1, 3})
            sit.olcumler[size_t(i)].kutu->y0 = 0;
        sit.olcumler[6].kutu->x0 = 0;
        sit.olcumler[9].kutu->x1 = 159;
        sit.olcumler[12].kutu->x0 = 0, sit.olcumler[12].kutu->x1 = 159; // one side count, not two
        sit.olcumler[15].kutu.reset();                                  // counted in the 24, nowhere else
        analizler.insert("sit", sit);
        KlipAnalizi held = sabitKlip(72);
        for (int i = 0; i < 3; ++i)
            held.olcumler[size_t(i)].alan = 5 * 3200;
        analizler.insert("held", held);
        KlipAnalizi turn = sabitKlip(72);
        for (std::uint8_t& m : turn.olcumler.back().maske)
            if (m) m = std::uint8_t(v);
        analizler.insert("turn", turn);

        KesimRaporu rapor;
        const auto sonuc = Planlama::planla(analizler, rapor);

        // Too short for a run cycle: the run leaves no plan, range or manifest entry.
        EXPECT_FALSE(sonuc.planlar.contains("run"));
        EXPECT_FALSE(rapor.araliklar.contains("run"));
        EXPECT_FALSE(sonuc.manifest.contains("run"));
        EXPECT_FALSE(sonuc.manifest.contains("runSpeed"));
        const QStringList kesik{"sit: 2/24 karede hayvan videonun üst kenarında kesik",
                                "sit: 3/24 karede hayvan videonun yan kenarında kesik"};
        const QString donus =
            "turn: dönüş tamamlanmamış olabilir (aynalı son kare ilk kareden 0.41 ayrışıyor)";
        QStringList beklenen{"walk: zemin hızı ölçülemedi (yeterli velu izi yok); 48 nokta/sn varsayıldı, "
                             "yürürken ayak kayabilir",
                             "run: döngü bulunamadı, koşma atlandı"};
        beklenen << kesik;
        if (v == 150) beklenen << donus;
        EXPECT_EQ(rapor.uyarilar, beklenen);

        EXPECT_TRUE(rapor.notlar.contains("held: baştaki 3 kare atlandı (zemin yeşil değil)"));
        EXPECT_EQ(rapor.araliklar["held"].ilk, 3);
        EXPECT_TRUE(
            rapor.notlar.contains(QString("turn: kareler 4–71, 4 karede bir (17 kare); son karenin aynası "
                                          "ilk kareden %1 ayrışıyor")
                                      .arg(v == 153 ? "0.40" : "0.41")));
    }
}

namespace {

// A gait clip: the box of `sabitKlip`, a picture `w` source pixels wide that repeats every 24 frames
// except that, from one cycle to the next, the first `dikis` bytes of the quarter-grid image brighten by 24
// (the seam of the 24-frame cycle then differs by 24 × dikis / (gw × gh) grey levels), and three feet, two
// half-grid columns each and ten apart, that slide backward on the ground row at `v` columns per frame.
KlipAnalizi yuruyenKlip(double fps, int w, int v, int dikis = 0) {
    KlipAnalizi a = sabitKlip(72);
    a.bilgi.fps = fps;
    a.bilgi.w = w;
    a.hw = w / 2, a.gw = w / 4;
    for (int i = 0; i < 72; ++i) {
        Olcum& o = a.olcumler[size_t(i)];
        o.gri.assign(size_t(a.gw * a.gh), std::uint8_t((i % 24) * 8));
        for (int k = 0; k < dikis; ++k)
            o.gri[size_t(k)] = std::uint8_t(o.gri[size_t(k)] + 24 * (i / 24));
        o.alt.assign(size_t(a.hw), -1);
        for (int ayak = 0; ayak < 3; ++ayak) {
            const int x = a.hw - 12 - 10 * ayak - v * i;
            if (x >= 1) o.alt[size_t(x)] = o.alt[size_t(x + 1)] = 109;
        }
    }
    return a;
}

// A jump: standing (top 30, bottom 109), crouching over frames 10…14 (deepest at 12), off the ground over
// frames 15…24 (highest at 19), standing again.
KlipAnalizi ziplayanKlip() {
    KlipAnalizi a = sabitKlip(40);
    const int havada[] = {100, 90, 80, 70, 65, 65, 70, 80, 90, 100};
    for (int i = 0; i < 40; ++i) {
        Olcum::Kutu& k = *a.olcumler[size_t(i)].kutu;
        if (i >= 10 && i <= 14) k.y0 = i == 12 ? 44 : 40;
        if (i >= 15 && i <= 24) k.y1 = havada[i - 15], k.y0 = k.y1 - 60;
    }
    return a;
}

} // namespace

// The rules of the notes, warnings and speeds, one row per walk seam and run: the walk seam warning's
// threshold (above 6) and text, the run counted as measured only above 1.5 times the walking speed and
// its ceiling of 200, and the texts of the notes. Walking: feet sliding 2 columns a frame at 24 frames a
// second, 4 source pixels a frame: V = 24 × 4 × S / 2 = 71.4 with S = 238 / 160.
TEST(Planlama, NotlarUyarilarVeHizlar) {
    const QString olculenYurume =
        "walk: zemin hızı 71.4 nokta/sn (3 velu izi, 120 kare; 4.00 kaynak piksel/kare)";
    const QString mutlu = "happy: kareler 6–71, 5 karede bir (14 kare); duruş 6, keyif pozu 71";
    const QString tutulma =
        "held: kareler 0–71, 2 karede bir (36 kare); ölçek 1.8062 (kutu boyu 160 kaynak piksel)";
    const QString ziplama =
        "jump: kareler 10–28, 1 karede bir (19 kare); en derin çömelme 12, havada 15–24; fall: kare 17";
    struct Satir {
        int dikis;            // seam bytes: 1200 of 4800 give exactly 6.0, 1201 give 6.005
        QString dikisFarki;   // as the walk's note gives it
        double kosuFps;       // the run's 6 source pixels a frame are 1.5 V at 24 frames a second
        int kosuAdimi;        // columns per frame
        QString dikisUyarisi; // "" for none
        QString kosuNotu;     // the run's note
        QString kosuHizi;     // the measured run's note, or the warning of the fallback
        int runSpeed;
    };
    const Satir satirlar[] = {
        {1200, "ek yeri farkı 6.00, dönem ortancası 6.00", 24.24, 3, "",
         "run: kareler 6–29 (24 kare, 0.990 sn tek sıçrama; 1.25 kat hızlı oynar); ek yeri farkı 0.00",
         "run: zemin hızı 108.2 nokta/sn (3 velu izi, 210 kare), 1.25 kat hızlı oynayınca 135; kullanılan "
         "135 (tavan 200)",
         135},
        {1201, "ek yeri farkı 6.01, dönem ortancası 6.01", 23.76, 3,
         "walk: döngünün ek yeri belirgin olabilir (fark 6.0)",
         "run: kareler 6–29 (24 kare, 1.010 sn tek sıçrama; 1.25 kat hızlı oynar); ek yeri farkı 0.00",
         "run: zemin hızı ölçülemedi (yere basan velu izi çok az); yürüme hızının 3.6 katı alındı (256 "
         "nokta/sn), "
         "koşarken ayak kayabilir",
         256},
        {0, "ek yeri farkı 0.00, dönem ortancası 0.00", 24, 5, "",
         "run: kareler 6–29 (24 kare, 1.000 sn tek sıçrama; 1.25 kat hızlı oynar); ek yeri farkı 0.00",
         "run: zemin hızı 178.5 nokta/sn (3 velu izi, 210 kare), 1.25 kat hızlı oynayınca 223; kullanılan "
         "200 (tavan 200)",
         200},
    };
    for (const Satir& s : satirlar) {
        SCOPED_TRACE(s.kosuNotu.toStdString());
        QMap<QString, KlipAnalizi> analizler{{"walk", yuruyenKlip(24, 320, 2, s.dikis)},
                                             {"run", yuruyenKlip(s.kosuFps, 1280, s.kosuAdimi)},
                                             {"idle", sabitKlip(72)},
                                             {"happy", sabitKlip(72)},
                                             {"held", sabitKlip(72)},
                                             {"jump", ziplayanKlip()}};
        KesimRaporu rapor;
        const auto sonuc = Planlama::planla(analizler, rapor);

        ASSERT_GE(rapor.notlar.size(), 4);
        EXPECT_TRUE(rapor.notlar[0].contains(s.dikisFarki)) << rapor.notlar[0].toStdString();
        EXPECT_EQ(rapor.notlar[1], olculenYurume);
        EXPECT_EQ(rapor.notlar[2], s.kosuNotu);
        for (const QString& metin : {mutlu, tutulma, ziplama})
            EXPECT_TRUE(rapor.notlar.contains(metin)) << metin.toStdString();
        EXPECT_EQ(rapor.uyarilar.filter("walk: döngünün ek yeri").size(), s.dikisUyarisi.isEmpty() ? 0 : 1);
        if (!s.dikisUyarisi.isEmpty()) {
            EXPECT_TRUE(rapor.uyarilar.contains(s.dikisUyarisi));
        }
        ASSERT_TRUE(rapor.olculenYurumeHizi.has_value());
        EXPECT_NEAR(*rapor.olculenYurumeHizi, 71.4, 1e-9);
        EXPECT_DOUBLE_EQ(sonuc.manifest["walkSpeed"].toDouble(), 71.4);
        const bool olculdu = s.kosuHizi.contains("kullanılan");
        EXPECT_EQ(rapor.olculenKosmaHizi.has_value(), olculdu);
        EXPECT_TRUE((olculdu ? rapor.notlar : rapor.uyarilar).contains(s.kosuHizi));
        EXPECT_EQ(sonuc.manifest["runSpeed"].toInt(), s.runSpeed);
    }
}
