/*
 * Checks the measurement of keyed frames, from single painted frames up to whole decoded clips.
 * Most frame tests paint a Kare, pass it through olc and compare the Olcum with values worked out
 * by hand. The random test instead sets Analiz::kareOlc against basitOlcum, which redoes the sums
 * from the alpha plane of Anahtar::alfa. The clip tests go through files: one compares decoded
 * frames with painted ones, the other parallel with serial runs. Each kareOlc call adds its result
 * to the KlipAnalizi it is given, so a caller that reuses one reads the last entry.
 */
#include "KareKesici/Analiz.h"

#include "KareKesici/Anahtar.h"
#include "support/SentetikKlip.h"
#include "support/TestKaresi.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

// A video-range frame: luma `yDeger` everywhere, chroma samples inside [cx0, cx1] x [cy0, cy1] (inclusive)
// set to (255, 255), the rest key green.
struct Kare : testsupport::TestKaresi {
    // The luma goes to the base class; the two-argument boya then lays key green over the whole
    // chroma plane, so a new frame shows no animal until a rectangle is painted.
    explicit Kare(int w_, int h_, std::uint8_t yDeger = 170) : TestKaresi(w_, h_, {.luma = yDeger}) {
        boya(47, 26);
    }
    using TestKaresi::boya;
    // This overload would hide the base class's versions of boya, including the one the
    // constructor calls, without the using-declaration above. Coordinates count chroma samples, so
    // one step covers two luma pixels each way.
    void boya(int cx0, int cy0, int cx1, int cy1) { TestKaresi::boya(cx0, cy0, cx1, cy1, 255, 255); }
};

// Measures one frame into a fresh KlipAnalizi, so the result is entry 0. Pass `analiz` to get the
// grid sizes too; both come back as copies because the local one ends here.
Olcum olc(const Kare& k, KlipAnalizi* analiz = nullptr) {
    KlipAnalizi a;
    std::vector<std::uint8_t> alfa, maske;
    std::vector<float> gecici;
    Analiz::kareOlc(k.gorunum(), a, alfa, gecici, maske);
    if (analiz) *analiz = a;
    return a.olcumler.at(0);
}

// The measurement written out cell by cell from the whole alpha plane.
Olcum basitOlcum(const Kare& k) {
    std::vector<std::uint8_t> a;
    std::vector<float> g;
    Anahtar::alfa(k.gorunum(), a, g);
    // Integer division drops what does not fill a cell: 33 x 9 gives 16 x 4 cells and an 8 x 2
    // grey grid, and 3 x 2 gives one cell and empty grids. Rows in the alpha plane are still k.w
    // apart, odd column included.
    const int hw = k.w / 2, hh = k.h / 2, gw = k.w / 4, gh = k.h / 4;
    Olcum o;
    // -1 marks a column without animal, since 0 is a valid row.
    o.alt.assign(static_cast<std::size_t>(hw), -1);
    std::vector<int> m(static_cast<std::size_t>(hw) * hh);
    // Summed as integers and divided once at the end, so no float rounding builds up and the tests
    // can ask for exact equality.
    long long alan = 0;
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < hw; ++x) {
            const auto A = [&](int yy, int xx) { return int(a[static_cast<std::size_t>(yy) * k.w + xx]); };
            const int t =
                A(2 * y, 2 * x) + A(2 * y, 2 * x + 1) + A(2 * y + 1, 2 * x) + A(2 * y + 1, 2 * x + 1);
            m[static_cast<std::size_t>(y) * hw + x] = (t + 2) / 4;
            // The area adds the rounded cell value, not t, and does so before the threshold: faint
            // cells count towards the area without entering the box.
            alan += (t + 2) / 4;
            // 162 is the smallest sum whose rounded mean exceeds 40: (162 + 2) / 4 = 41, while
            // (161 + 2) / 4 = 40.
            if (t < 162) continue;
            if (!o.kutu) o.kutu = Olcum::Kutu{x, y, x, y};
            o.kutu->x0 = std::min(o.kutu->x0, x), o.kutu->x1 = std::max(o.kutu->x1, x);
            // Rows are visited from top to bottom, so the latest hit is the lowest. y1 and alt
            // need no max, and y0 stays as the first hit set it.
            o.kutu->y1 = y;
            o.alt[x] = static_cast<std::int16_t>(y);
        }
    o.alan = static_cast<float>(alan) / 255.0f;
    for (int u = 0; u < gh; ++u)
        for (int j = 0; j < gw; ++j) {
            int l = 0;
            for (int yy = 4 * u; yy < 4 * u + 4; ++yy)
                for (int xx = 4 * j; xx < 4 * j + 4; ++xx)
                    l += k.y[static_cast<std::size_t>(yy) * k.w + xx];
            o.gri.push_back(static_cast<std::uint8_t>((l + 8) / 16));
            const auto M = [&](int yy, int xx) { return m[static_cast<std::size_t>(yy) * hw + xx]; };
            // Averages the already rounded cells, which can differ from a mean over the 16 pixels.
            // Cell sums 6, 6, 6, 2 round to 2, 2, 2, 1 and give (7 + 2) / 4 = 2; directly it would
            // be (20 + 8) / 16 = 1.
            o.maske.push_back(static_cast<std::uint8_t>(
                (M(2 * u, 2 * j) + M(2 * u, 2 * j + 1) + M(2 * u + 1, 2 * j) + M(2 * u + 1, 2 * j + 1) + 2) /
                4));
        }
    return o;
}

} // namespace

TEST(AnalizTest, MatchesTheCellByCellMeasurementOnRandomFrames) {
    // Grounds of noisy key green with rectangles of the animal's colours: far from the key (full alpha),
    // neutral and on the ramp (keyed pixel by pixel), at random places, touching the borders too. Sizes
    // around the keyer's blocks of 32 columns and the grey grid's steps of 64, odd sizes and rows of cells
    // that do not pair up. The lists are kept from frame to frame, as a clip's are.
    const std::pair<int, int> boyutlar[] = {{64, 48}, {70, 38}, {33, 9}, {130, 22},
                                            {7, 5},   {4, 4},   {3, 2},  {199, 15}};
    const std::pair<std::uint8_t, std::uint8_t> renkler[] = {
        {255, 255}, {110, 165}, {128, 128}, {129, 108}, {47, 26}};
    // A fixed seed repeats the same frames on each run, so the size and round printed on failure
    // identify the frame.
    std::mt19937 rng(11);
    KlipAnalizi analiz;
    // The buffers also pass between frames of different sizes, so values left by a larger frame
    // must not show up in a smaller one.
    std::vector<std::uint8_t> alfa, maske;
    std::vector<float> gecici;
    for (int tur = 0; tur < 12; ++tur)
        for (auto [w, h] : boyutlar) {
            Kare k(w, h);
            for (auto& v : k.y)
                v = static_cast<std::uint8_t>(rng() % 256);
            // Adds 0 to 5 to each sample, so the ground stays within 47..52 and 26..31 and cannot
            // wrap. Rectangles are painted afterwards and keep their exact colour.
            for (std::size_t i = 0; i < k.c.size(); ++i)
                k.c[i] = static_cast<std::uint8_t>(k.c[i] + rng() % 6);
            // Up to three rectangles, which may overlap; zero leaves a frame of bare ground.
            for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
                const int x0 = static_cast<int>(rng() % k.cw), y0 = static_cast<int>(rng() % k.ch);
                const int x1 = std::min(k.cw - 1, x0 + static_cast<int>(rng() % 40));
                const int y1 = std::min(k.ch - 1, y0 + static_cast<int>(rng() % 20));
                const auto [cb, cr] = renkler[rng() % std::size(renkler)];
                k.boya(x0, y0, x1, y1, cb, cr);
            }
            Analiz::kareOlc(k.gorunum(), analiz, alfa, gecici, maske);
            const Olcum& x = analiz.olcumler.back();
            const Olcum y = basitOlcum(k);
            EXPECT_EQ(x.kutu, y.kutu) << w << "x" << h << " #" << tur;
            EXPECT_EQ(x.alan, y.alan) << w << "x" << h << " #" << tur;
            EXPECT_EQ(x.gri, y.gri) << w << "x" << h << " #" << tur;
            EXPECT_EQ(x.maske, y.maske) << w << "x" << h << " #" << tur;
            EXPECT_EQ(x.alt, y.alt) << w << "x" << h << " #" << tur;
        }
}

TEST(AnalizTest, HelpersFollowTheirDefinitions) {
    using V = std::vector<std::uint8_t>;
    // (|10 - 13| + |20 - 16|) / 2 = 3.5.
    EXPECT_DOUBLE_EQ(Analiz::fark(V{10, 20}, V{13, 16}), 3.5);
    EXPECT_DOUBLE_EQ(Analiz::fark(V{}, V{1, 2}), 0);
    EXPECT_DOUBLE_EQ(Analiz::fark(V{0, 0, 0, 0}, V{8, 8}), 4.0); // shorter length summed, a's length divides
    EXPECT_DOUBLE_EQ(Analiz::ayrisma(V{0, 100}, V{100, 0}), 1.0);
    // Fits the summed difference over the summed larger values: 100 / 200 here, 200 / 200 above.
    // Two all-zero inputs would make that 0 / 0, and the next line fixes the answer at 0.
    EXPECT_DOUBLE_EQ(Analiz::ayrisma(V{50, 50}, V{100, 100}), 0.5);
    EXPECT_DOUBLE_EQ(Analiz::ayrisma(V{0, 0}, V{0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(Analiz::ayrisma(V{}, V{9}), 0.0);
    EXPECT_DOUBLE_EQ(Analiz::ortanca({3, 1, 2}), 2.0);
    // With an even count the two middle values are averaged: (2 + 3) / 2. The input need not be
    // sorted.
    EXPECT_DOUBLE_EQ(Analiz::ortanca({4, 1, 3, 2}), 2.5);
    EXPECT_DOUBLE_EQ(Analiz::ortanca({}), 0.0);
    // The window shrinks at the ends instead of padding: (0 + 3) / 2 = 1.5 first, (6 + 9) / 2 =
    // 7.5 last. A radius beyond the list's length is allowed, as the single value below shows.
    EXPECT_EQ(Analiz::yumusat({0, 3, 6, 9}, 1), (std::vector<double>{1.5, 3, 6, 7.5}));
    EXPECT_EQ(Analiz::yumusat({0, 3, 6, 9}, 0), (std::vector<double>{0, 3, 6, 9}));
    EXPECT_EQ(Analiz::yumusat({}, 2), std::vector<double>{});
    EXPECT_EQ(Analiz::yumusat({4}, 3), std::vector<double>{4});
}

TEST(AnalizTest, PaintedRectangleGivesExactBoxAreaAndBottomLine) {
    // With chroma (255, 255) the key is hard: alpha 255 exactly on the rectangle's luma pixels.
    Kare k(64, 48);
    k.boya(4, 6, 11, 15); // luma columns 8..23, rows 12..31
    const Olcum o = olc(k);
    ASSERT_TRUE(o.kutu.has_value());
    EXPECT_EQ(*o.kutu, (Olcum::Kutu{4, 6, 11, 15}));
    EXPECT_FLOAT_EQ(o.alan, 8.0f * 10.0f);
    ASSERT_EQ(o.alt.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(o.alt[i], i >= 4 && i <= 11 ? 15 : -1) << i;
    ASSERT_EQ(o.maske.size(), 16u * 12u);
    ASSERT_EQ(o.gri.size(), 16u * 12u);
    for (int u = 0; u < 12; ++u)
        for (int j = 0; j < 16; ++j) {
            // A grid cell spans two chroma samples each way, so 4..11 becomes 2..5 and 6..15
            // becomes 3..7. The rectangle starts on even and ends on odd samples, so no grid cell
            // is partly covered.
            const bool ic = j >= 2 && j <= 5 && u >= 3 && u <= 7;
            EXPECT_EQ(o.maske[u * 16 + j], ic ? 255 : 0) << j << "," << u;
            EXPECT_EQ(o.gri[u * 16 + j], 170);
        }
}

TEST(AnalizTest, AnimalTouchingTheBottomEdge) {
    Kare k(40, 20);
    k.boya(3, 4, 6, 9); // down to the last chroma row
    const Olcum o = olc(k);
    ASSERT_TRUE(o.kutu.has_value());
    EXPECT_EQ(o.kutu->y1, 9);
    EXPECT_EQ(o.alt[3], 9);
    EXPECT_EQ(o.alt[6], 9);
}

TEST(AnalizTest, KeyGreenFrameHasNoAnimalButKeepsItsGrey) {
    Kare k(32, 16, 123);
    const Olcum o = olc(k);
    EXPECT_FALSE(o.kutu.has_value());
    EXPECT_EQ(o.alan, 0.0f);
    EXPECT_TRUE(std::all_of(o.alt.begin(), o.alt.end(), [](std::int16_t v) { return v == -1; }));
    EXPECT_TRUE(std::all_of(o.maske.begin(), o.maske.end(), [](std::uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(o.gri.begin(), o.gri.end(), [](std::uint8_t v) { return v == 123; }));
}

TEST(AnalizTest, AnimalThresholdSitsBetweenMeanAlphaFortyAndFortyOne) {
    // Find uniform chroma values whose alpha is exactly 40 and 41: cell sums 160 and 164.
    std::optional<std::pair<int, int>> kirk, kirkbir;
    // Searches upwards from key green. The inner loop runs to its end even after both are found,
    // so the checks below keep the first match.
    for (int cb = 47; cb < 256 && !(kirk && kirkbir); ++cb)
        for (int cr = 26; cr < 256; ++cr) {
            Kare k(4, 4);
            k.boya(0, 0, 1, 1, static_cast<std::uint8_t>(cb), static_cast<std::uint8_t>(cr));
            std::vector<std::uint8_t> a;
            std::vector<float> g;
            Anahtar::alfa(k.gorunum(), a, g);
            if (a[0] == 40 && !kirk) kirk = {cb, cr};
            if (a[0] == 41 && !kirkbir) kirkbir = {cb, cr};
        }
    ASSERT_TRUE(kirk && kirkbir);
    for (auto [renk, hayvan] : {std::pair{*kirk, false}, {*kirkbir, true}}) {
        // 8 x 8 pixels make 16 cells, all painted alike, so the box appears or vanishes for the
        // whole frame at once.
        Kare k(8, 8);
        k.boya(0, 0, 3, 3, static_cast<std::uint8_t>(renk.first), static_cast<std::uint8_t>(renk.second));
        const Olcum o = olc(k);
        EXPECT_EQ(o.kutu.has_value(), hayvan);
        // (160 + 2) / 4 = 40 and (164 + 2) / 4 = 41 per cell, 16 cells.
        EXPECT_FLOAT_EQ(o.alan, (hayvan ? 41.0f : 40.0f) * 16 / 255);
    }
}

TEST(AnalizTest, OddWidthIgnoresTheLastColumn) {
    Kare k(1921, 9);
    k.boya(959, 0, 960, 4); // the last chroma sample covers the ignored column 1920 too
    KlipAnalizi a;
    const Olcum o = olc(k, &a);
    EXPECT_EQ(a.hw, 960);
    EXPECT_EQ(a.gw, 480);
    // The ninth row is dropped like the last column: 9 / 2 = 4 and 9 / 4 = 2.
    EXPECT_EQ(a.hh, 4);
    EXPECT_EQ(a.gh, 2);
    EXPECT_EQ(o.alt.size(), 960u);
    // 480 x 2 grid cells; equal to the column count above only by coincidence.
    EXPECT_EQ(o.gri.size(), 960u);
    ASSERT_TRUE(o.kutu.has_value());
    EXPECT_EQ(o.kutu->x1, 959);
}

TEST(AnalizTest, DecodedLosslessClipMeasuresLikeThePaintedFrames) {
    QTemporaryDir dir;
    sentetik::Ayar a;
    a.hareket = sentetik::Hareket::jump;
    a.w = 128;
    a.h = 96;
    a.kare = 40;
    sentetik::yaz(dir.filePath("jump.mkv"), a);
    const KlipAnalizi cozulen = Analiz::olc(dir.filePath("jump.mkv"));
    const KlipAnalizi boyali = sentetik::olc(a);
    EXPECT_EQ(cozulen.bilgi.kare, 40);
    EXPECT_EQ(cozulen.bilgi.w, 128);
    EXPECT_EQ(cozulen.bilgi.h, 96);
    EXPECT_EQ(cozulen.hw, 64);
    EXPECT_EQ(cozulen.gh, 24);
    // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
    ASSERT_EQ(cozulen.olcumler.size(), boyali.olcumler.size());
    for (std::size_t i = 0; i < cozulen.olcumler.size(); ++i) {
        const Olcum &x = cozulen.olcumler[i], &y = boyali.olcumler[i];
        EXPECT_EQ(x.kutu, y.kutu) << i;
        EXPECT_EQ(x.alan, y.alan) << i;
        EXPECT_EQ(x.gri, y.gri) << i;
        EXPECT_EQ(x.maske, y.maske) << i;
        EXPECT_EQ(x.alt, y.alt) << i;
    }
}

TEST(AnalizTest, ClipsMeasuredInParallelMatchTheirSerialMeasurement) {
    // The cutter measures its clips on parallel workers; the only shared data is the distance table.
    QTemporaryDir dir;
    std::vector<QString> yollar;
    for (auto h : {sentetik::Hareket::walk, sentetik::Hareket::run, sentetik::Hareket::jump,
                   sentetik::Hareket::turn}) {
        sentetik::Ayar a;
        a.hareket = h;
        a.w = 96;
        a.h = 64;
        a.kare = 24;
        yollar.push_back(dir.filePath(sentetik::dosyaAdi(h, a.kodlama)));
        sentetik::yaz(yollar.back(), a);
    }
    // Sized before the workers start: each writes its own element, and the vector never
    // reallocates under them.
    std::vector<KlipAnalizi> paralel(yollar.size());
    {
        // The jthreads join when this block closes, so all results are complete before they are
        // compared.
        std::vector<std::jthread> isciler;
        // i is captured by value; by reference, a worker could read it after the loop had moved
        // on.
        for (std::size_t i = 0; i < yollar.size(); ++i)
            isciler.emplace_back([&, i] { paralel[i] = Analiz::olc(yollar[i]); });
    }
    for (std::size_t i = 0; i < yollar.size(); ++i) {
        const KlipAnalizi sirali = Analiz::olc(yollar[i]);
        ASSERT_EQ(paralel[i].olcumler.size(), sirali.olcumler.size());
        for (std::size_t k = 0; k < sirali.olcumler.size(); ++k) {
            EXPECT_EQ(paralel[i].olcumler[k].maske, sirali.olcumler[k].maske);
            EXPECT_EQ(paralel[i].olcumler[k].gri, sirali.olcumler[k].gri);
        }
    }
}
