#include "KareKesici/Kurallar.h"

#include "support/SentetikKlip.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using sentetik::Ayar;
using sentetik::Hareket;

namespace {

// An analysis with one grey value per frame (1 x 1 quarter grid), for the loop rule.
KlipAnalizi griDizisi(const std::vector<int>& gri, double fps = 30) {
    KlipAnalizi a;
    a.bilgi.fps = fps;
    a.bilgi.kare = static_cast<int>(gri.size());
    a.gw = a.gh = 1;
    for (int g : gri) {
        Olcum o;
        o.gri = {static_cast<std::uint8_t>(g)};
        a.olcumler.push_back(o);
    }
    return a;
}

int ucgen(int i, int donem) {
    const int f = i % donem;
    return f < donem / 2 ? f : donem - f;
}

Ayar ayar(Hareket h, int kare = 90) {
    Ayar a;
    a.hareket = h;
    a.kare = kare;
    return a;
}

// Half-grid bottom lines for the ground-speed rule: contacts given by centre (multiples of 0.5), two or more
// columns wide, standing on row `zemin`.
struct AltCizim {
    int hw, hh, zemin;
    KlipAnalizi a;
    AltCizim(int hw_, int hh_, int zemin_) : hw(hw_), hh(hh_), zemin(zemin_) {
        a.hw = hw;
        a.hh = hh;
        a.bilgi.w = 2 * hw;
        a.bilgi.fps = 30;
    }
    Olcum& kare(int f) {
        while (static_cast<int>(a.olcumler.size()) <= f) {
            Olcum o;
            o.alt.assign(static_cast<std::size_t>(hw), static_cast<std::int16_t>(zemin - 10));
            o.kutu = Olcum::Kutu{0, 0, hw - 1, zemin};
            a.olcumler.push_back(o);
        }
        return a.olcumler[static_cast<std::size_t>(f)];
    }
    void temas(int f, double merkez) {
        const int s = static_cast<int>(std::floor(merkez)) - 1;
        const int e = static_cast<int>(std::lround(2 * merkez)) - s;
        aralik(f, s, e);
    }
    void aralik(int f, int s, int e) {
        Olcum& o = kare(f);
        for (int j = s; j <= e; ++j)
            o.alt[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(zemin);
    }
};

} // namespace

TEST(DonguTest, SyntheticGaitsLoopAtTheirPaintedPeriod) {
    for (Hareket h : {Hareket::walk, Hareket::run})
        for (int donem : {0, 18, 27}) {
            Ayar a = ayar(h);
            a.donem = h == Hareket::run && donem ? donem / 2 : donem;
            const auto gercek = sentetik::gercek(a);
            const KlipAnalizi an = sentetik::olc(a);
            const auto d =
                h == Hareket::walk ? Kurallar::donguBul(an, 0.5, 2.6) : Kurallar::donguBul(an, 0.3, 1.3);
            ASSERT_TRUE(d.has_value()) << qPrintable(sentetik::hareketAdi(h)) << " " << gercek.donem;
            EXPECT_EQ(d->uzunluk, gercek.donem) << qPrintable(sentetik::hareketAdi(h));
            EXPECT_EQ(d->ilk, 8); // the first start after the skipped quarter second
            EXPECT_EQ(d->dikisFarki, 0.0);
            EXPECT_EQ(d->tekrarFarki, 0.0);
        }
}

TEST(DonguTest, LossyWalkStillLoopsAtItsPeriod) {
    QTemporaryDir dir;
    Ayar a = ayar(Hareket::walk);
    a.kodlama = sentetik::Kodlama::kayipli;
    sentetik::yaz(dir.filePath("walk.mp4"), a);
    const KlipAnalizi an = Analiz::olc(dir.filePath("walk.mp4"));
    const auto d = Kurallar::donguBul(an, 0.5, 2.6);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->uzunluk, sentetik::gercek(a).donem);
    EXPECT_LT(d->dikisFarki, 1.0);
}

TEST(DonguTest, BoundsAndTooShortClips) {
    std::vector<int> gri;
    for (int i = 0; i < 22; ++i)
        gri.push_back(ucgen(i, 8) * 10);
    // 30 fps: Lmin 15, Lmax = min(22 - 8, 78) = 14.
    EXPECT_FALSE(Kurallar::donguBul(griDizisi(gri), 0.5, 2.6).has_value());
    EXPECT_FALSE(Kurallar::donguBul(griDizisi({1, 2, 3}), 0.5, 2.6).has_value());
}

TEST(DonguTest, HalfPeriodThatRepeatsAsWellWins) {
    // Period 12 exactly; between the bounds (15 .. 30) only 24 is a local minimum, then 12 takes over.
    std::vector<int> gri;
    for (int i = 0; i < 60; ++i)
        gri.push_back(ucgen(i, 12) * 10);
    const auto d = Kurallar::donguBul(griDizisi(gri), 0.5, 1.0);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->uzunluk, 12);
    EXPECT_EQ(d->ilk, 8);
    EXPECT_EQ(d->dikisFarki, 0.0);

    // Every other half-cycle brighter: the true period is 24 and the half period repeats badly.
    gri.clear();
    for (int i = 0; i < 60; ++i)
        gri.push_back(ucgen(i, 12) * 10 + (i % 24 < 12 ? 30 : 0));
    const auto e = Kurallar::donguBul(griDizisi(gri), 0.5, 1.0);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->uzunluk, 24);
    EXPECT_EQ(e->dikisFarki, 0.0);
}

TEST(DonguTest, SkipFollowsTheFrameRate) {
    // At 24 fps a quarter second is 6 frames: the loop starts at the first frame after them.
    std::vector<int> gri;
    for (int i = 0; i < 80; ++i)
        gri.push_back(ucgen(i, 20) * 8 + (i % 40 < 20 ? 40 : 0));
    const auto d = Kurallar::donguBul(griDizisi(gri, 24), 0.5, 2.6);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->uzunluk, 40);
    EXPECT_EQ(d->ilk, 6);
}

TEST(ZeminHiziTest, SyntheticGaitsGiveTheirPaintedGroundSpeed) {
    for (Hareket h : {Hareket::walk, Hareket::run})
        for (double hiz : {0.0, 1.0, 1.5}) {
            Ayar a = ayar(h);
            a.zeminHizi = h == Hareket::run && hiz > 0 ? hiz * 2 : hiz;
            const auto gercek = sentetik::gercek(a);
            const KlipAnalizi an = sentetik::olc(a);
            const auto d =
                h == Hareket::walk ? Kurallar::donguBul(an, 0.5, 2.6) : Kurallar::donguBul(an, 0.3, 1.3);
            ASSERT_TRUE(d.has_value());
            // The planning's calls: around the walk loop, and from two loops before the run loop to the end.
            const auto z =
                h == Hareket::walk
                    ? Kurallar::zeminHizi(an, d->ilk, d->ilk + d->uzunluk, 0.05 * an.hw)
                    : Kurallar::zeminHizi(an, d->ilk - 2 * d->uzunluk, an.bilgi.kare - 1, 0.12 * an.hw);
            ASSERT_TRUE(z.has_value()) << qPrintable(sentetik::hareketAdi(h)) << " " << gercek.zeminHizi;
            EXPECT_NEAR(z->kareBasinaPiksel, gercek.zeminHizi, 0.05 * gercek.zeminHizi)
                << qPrintable(sentetik::hareketAdi(h));
            EXPECT_GE(z->izSayisi, 3);
        }
}

TEST(ZeminHiziTest, LossyRunGivesItsSpeedWithinTolerance) {
    QTemporaryDir dir;
    Ayar a = ayar(Hareket::run);
    a.kodlama = sentetik::Kodlama::kayipli;
    sentetik::yaz(dir.filePath("run.mp4"), a);
    const KlipAnalizi an = Analiz::olc(dir.filePath("run.mp4"));
    const auto d = Kurallar::donguBul(an, 0.3, 1.3);
    ASSERT_TRUE(d.has_value());
    const auto z = Kurallar::zeminHizi(an, d->ilk - 2 * d->uzunluk, an.bilgi.kare - 1, 0.12 * an.hw);
    ASSERT_TRUE(z.has_value());
    EXPECT_NEAR(z->kareBasinaPiksel, sentetik::gercek(a).zeminHizi, 0.1 * sentetik::gercek(a).zeminHizi);
}

TEST(ZeminHiziTest, WeightedMedianOfBackwardTracks) {
    AltCizim c(200, 50, 40);
    for (int f = 0; f < 12; ++f) {
        if (f < 5) {
            c.temas(f, 150 - 2.0 * f); // slope -2, 5 points: the middle three count
            c.temas(f, 50 - 0.5 * f);  // slope -0.5, 5 points
        }
        c.temas(f, 100 - 1.0 * f); // slope -1, 12 points: ten count
        c.aralik(f, 190 - f, 199); // reaches the last column: never a contact
        c.aralik(f, 0, 3);         // touches column 0: never a contact
    }
    const auto z = Kurallar::zeminHizi(c.a, -10, 1000, 3.0);
    ASSERT_TRUE(z.has_value());
    // Pairs (-2, 3), (-1, 10), (-0.5, 3): total 16, running sums 3 then 13 >= 8.
    EXPECT_DOUBLE_EQ(z->kareBasinaPiksel, 1.0 * 400 / 200);
    EXPECT_EQ(z->izSayisi, 3);
    EXPECT_EQ(z->noktaSayisi, 16);
}

TEST(ZeminHiziTest, TooFewTracksOrFramesGiveNothing) {
    AltCizim c(200, 50, 40);
    for (int f = 0; f < 12; ++f) {
        c.temas(f, 150 - 2.0 * f);
        c.temas(f, 100 - 1.0 * f);
    }
    EXPECT_FALSE(Kurallar::zeminHizi(c.a, 0, 11, 3.0).has_value()); // two tracks
    AltCizim d(200, 50, 40);
    for (int f = 0; f < 12; ++f)
        for (double m : {150.0, 100.0, 50.0})
            d.temas(f, m - 1.0 * f);
    EXPECT_TRUE(Kurallar::zeminHizi(d.a, 0, 11, 3.0).has_value());
    EXPECT_FALSE(Kurallar::zeminHizi(d.a, 3, 8, 3.0).has_value());  // six frames
    EXPECT_FALSE(Kurallar::zeminHizi(d.a, 0, 11, 0.5).has_value()); // feet faster than the largest step
}

TEST(PozTest, CalmPosesSettleNearThePaintedFrame) {
    for (Hareket h : {Hareket::idle, Hareket::sit, Hareket::sleep}) {
        const Ayar a = ayar(h);
        const int k = Kurallar::sakinBaslangic(sentetik::olc(a));
        EXPECT_GE(k, sentetik::gercek(a).sakinKare) << qPrintable(sentetik::hareketAdi(h));
        EXPECT_LE(k, sentetik::gercek(a).sakinKare + 3) << qPrintable(sentetik::hareketAdi(h));
    }
}

TEST(PozTest, CalmStartEdgeCases) {
    EXPECT_EQ(Kurallar::sakinBaslangic(sentetik::olc(ayar(Hareket::sit, 12))), 0);
    // Never settles before the end: at least about a second stays.
    Ayar gec = ayar(Hareket::sit, 100);
    gec.fps = 24;
    KlipAnalizi an = sentetik::olc(gec);
    // Keep the animal moving to the very end.
    const KlipAnalizi yuruyus = sentetik::olc(ayar(Hareket::walk, 100));
    for (std::size_t i = 0; i < an.olcumler.size(); ++i)
        an.olcumler[i].maske = yuruyus.olcumler[i].maske;
    EXPECT_EQ(Kurallar::sakinBaslangic(an), 99 - 24);
    // Every mask equal to the first: nothing moves, nothing differs.
    KlipAnalizi sabit = sentetik::olc(ayar(Hareket::sit, 40));
    for (auto& o : sabit.olcumler)
        o.maske = sabit.olcumler[0].maske;
    EXPECT_EQ(Kurallar::sakinBaslangic(sabit), 0);
}

TEST(PozTest, PettingFindsStanceAndEnjoyingPose) {
    const Ayar a = ayar(Hareket::happy);
    const auto s = Kurallar::sevilme(sentetik::olc(a));
    EXPECT_EQ(s.ilk, 8); // still from the start: the first frame after a quarter second
    EXPECT_GE(s.son, sentetik::gercek(a).sakinKare);
    EXPECT_LE(s.son, sentetik::gercek(a).sakinKare + 2);

    Ayar kisa = ayar(Hareket::happy, 7);
    kisa.fps = 24;
    EXPECT_EQ(Kurallar::sevilme(sentetik::olc(kisa)), (Kurallar::Sevilme{0, 6}));

    KlipAnalizi sabit = sentetik::olc(ayar(Hareket::happy, 60));
    for (auto& o : sabit.olcumler)
        o.maske = sabit.olcumler[0].maske;
    EXPECT_EQ(Kurallar::sevilme(sabit), (Kurallar::Sevilme{8, 59}));
}

TEST(PozTest, PettingTooSoonAfterTheStanceTakesTheMostDivergentFrame) {
    // 24 fps: stance from the start, the changed pose from frame 16 on and stillest at 18, 12 frames after
    // the stance at 6 (< trunc(14.4)); frame 50 is the most divergent one.
    auto maske = [](std::initializer_list<std::pair<int, int>> araliklar) {
        std::pmr::vector<std::uint8_t> m(100, 0);
        for (auto [a, b] : araliklar)
            for (int k = a; k <= b; ++k)
                m[static_cast<std::size_t>(k)] = 200;
        return m;
    };
    KlipAnalizi an;
    an.bilgi.fps = 24;
    for (int i = 0; i < 60; ++i) {
        Olcum o;
        o.maske = i < 16    ? maske({{0, 49}})
                  : i == 50 ? maske({{5, 29}, {50, 69}})
                            : maske({{0, 29}, {50, 69}});
        an.olcumler.push_back(o);
    }
    EXPECT_EQ(Kurallar::sevilme(an), (Kurallar::Sevilme{6, 50}));
}

TEST(PozTest, HeldSkipsTheUnkeyedLeadingFrames) {
    const Ayar a = ayar(Hareket::held, 40);
    EXPECT_EQ(Kurallar::ilkTemizKare(sentetik::olc(a), 12), sentetik::gercek(a).bozukKare);

    KlipAnalizi an;
    for (float alan : {10.f, 10.f, 10.f})
        an.olcumler.push_back(Olcum{std::nullopt, alan, {}, {}, {}});
    EXPECT_EQ(Kurallar::ilkTemizKare(an, 12), 0);
    an.olcumler[0].alan = 16; // above 1.5 x the median 10: lim is 1
    EXPECT_EQ(Kurallar::ilkTemizKare(an, 12), 1);
    an.olcumler[0].alan = 0;
    an.olcumler[1].alan = 0;
    EXPECT_EQ(Kurallar::ilkTemizKare(an, 12), 0); // median 0
}

TEST(PozTest, TurnRangeAndMirrorDivergence) {
    const auto d = Kurallar::donus(sentetik::olc(ayar(Hareket::turn, 100)));
    EXPECT_EQ(d.ilk, 5);
    EXPECT_EQ(d.son, 99);
    EXPECT_EQ(d.aynaAyrisma, 0.0); // the last frame is the exact mirror of the first

    // No turn at all: the mirrored last frame does not match.
    const auto yok = Kurallar::donus(sentetik::olc(ayar(Hareket::idle, 100)));
    EXPECT_GT(yok.aynaAyrisma, 0.4);

    KlipAnalizi kutusuz = sentetik::olc(ayar(Hareket::turn, 20));
    kutusuz.olcumler.back().kutu.reset();
    EXPECT_EQ(Kurallar::donus(kutusuz).aynaAyrisma, 1.0);

    // One frame: the range keeps that frame instead of starting before it.
    const auto tek = Kurallar::donus(sentetik::olc(ayar(Hareket::turn, 1)));
    EXPECT_EQ(tek.ilk, 0);
    EXPECT_EQ(tek.son, 0);
}

TEST(ZiplamaTest, PhasesAtThePaintedFrames) {
    for (int kare : {60, 90}) {
        const Ayar a = ayar(Hareket::jump, kare);
        const auto g = sentetik::gercek(a);
        const Kurallar::Ziplama z = Kurallar::ziplama(sentetik::olc(a));
        EXPECT_FALSE(z.yedek);
        EXPECT_EQ(z.havaIlk, g.havaIlk);
        EXPECT_EQ(z.havaSon, g.havaSon);
        EXPECT_EQ(z.son, std::min(g.havaSon + 4, kare - 1));
        EXPECT_EQ(z.comelme, g.comelme);
        EXPECT_GT(z.ilk, g.comelmeBas);
        EXPECT_LE(z.ilk, g.comelme);
        EXPECT_EQ(z.dusus, g.tepe - 2);
    }
}

TEST(ZiplamaTest, FallbackWhenTheAnimalNeverLeavesTheGround) {
    EXPECT_EQ(Kurallar::ziplama(sentetik::olc(ayar(Hareket::idle, 100))),
              (Kurallar::Ziplama{20, 80, 50, 0, 0, true, 20}));

    // Airborne from frame 3 on: too early for a take-off.
    KlipAnalizi an = sentetik::olc(ayar(Hareket::idle, 40));
    for (int i = 3; i < 20; ++i)
        an.olcumler[static_cast<std::size_t>(i)].kutu->y1 -= 20;
    EXPECT_TRUE(Kurallar::ziplama(an).yedek);
}

TEST(ZiplamaTest, FallFrameAvoidsAHeadCutByThePictureTop) {
    const Ayar a = ayar(Hareket::jump, 90);
    const auto g = sentetik::gercek(a);
    KlipAnalizi an = sentetik::olc(a);
    auto ust = [&](int i) -> int& { return an.olcumler[static_cast<std::size_t>(i)].kutu->y0; };
    ust(g.tepe - 2) = 0;
    ust(g.tepe - 3) = 0;
    EXPECT_EQ(Kurallar::ziplama(an).dusus,
              g.tepe - 1); // of apex - 4 .. apex, the nearest to apex - 2 with a head
}

TEST(PozTest, ExactMirrorMatchesWhereverTheAnimalStands) {
    // Three quarter-grid columns c … c + 2 of falling opacity, ending reversed about the same centre. Right
    // of the picture's centre the box centres sum to a half column, where plain rounding would shift the
    // mirror one column off.
    for (const int c : {2, 10}) {
        KlipAnalizi a;
        a.gw = 16, a.gh = 1, a.hw = 32, a.hh = 2;
        a.bilgi.kare = 2;
        for (const bool son : {false, true}) {
            Olcum o;
            o.kutu = Olcum::Kutu{2 * c, 0, 2 * c + 5, 1};
            o.maske.assign(16, 0);
            const std::uint8_t deger[3] = {255, 128, 64};
            for (int k = 0; k < 3; ++k)
                o.maske[static_cast<std::size_t>(son ? c + 2 - k : c + k)] = deger[k];
            a.olcumler.push_back(o);
        }
        EXPECT_EQ(Kurallar::donus(a).aynaAyrisma, 0.0) << c;
    }
}
