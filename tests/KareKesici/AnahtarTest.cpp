#include "KareKesici/Anahtar.h"

#include "support/TestKaresi.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// A frame of given sizes; chroma rows may be padded and the chroma plane may be smaller than half the luma.
struct Kare : testsupport::TestKaresi {
    Kare(int w_, int h_, int cw_, int ch_, int dolgu = 0)
        : TestKaresi(w_, h_, {.cw = cw_, .ch = ch_, .yDolgu = dolgu, .cDolgu = dolgu, .luma = 100}) {}
};

// The key written out pixel by pixel: the nine neighbours' distances summed in the prescribed order.
std::vector<std::uint8_t> basitAnahtar(const Kare& k) {
    const float* t = Anahtar::uzaklik();
    auto D = [&](int r, int c) { return t[k.c[r * k.cAdim + 2 * c] * 256 + k.c[r * k.cAdim + 2 * c + 1]]; };
    auto L = [&](int x) { return std::min(std::clamp(x, 0, k.w - 1) / 2, k.cw - 1); };
    auto H = [&](int r, int x) { return (D(r, L(x - 1)) + D(r, L(x))) + D(r, L(x + 1)); };
    std::vector<std::uint8_t> a(static_cast<std::size_t>(k.w) * k.h);
    for (int y = 0; y < k.h; ++y) {
        const int U = std::min(std::max(y - 1, 0) / 2, k.ch - 1);
        const int M = std::min(y / 2, k.ch - 1);
        const int B = std::min(std::min(y + 1, k.h - 1) / 2, k.ch - 1);
        for (int x = 0; x < k.w; ++x) {
            const float s = (H(U, x) + H(M, x)) + H(B, x);
            const float o = s * 1.388889f - 3.625f;
            a[static_cast<std::size_t>(y) * k.w + x] =
                o >= 1.0f ? 255 : static_cast<std::uint8_t>(std::max(o, 0.0f) * 255.0f);
        }
    }
    return a;
}

} // namespace

TEST(AnahtarTest, DistanceTableHoldsTheSinglePrecisionDistances) {
    const float* t = Anahtar::uzaklik();
    EXPECT_EQ(t[47 * 256 + 26], 0.0f);
    for (auto [cb, cr] : {std::pair{128, 128}, {0, 0}, {255, 255}, {47, 27}, {200, 3}}) {
        const double e = std::sqrt(((cb - 47.0) * (cb - 47.0) + (cr - 26.0) * (cr - 26.0)) / 130050.0);
        EXPECT_EQ(t[cb * 256 + cr], static_cast<float>(e)) << cb << "," << cr;
    }
    EXPECT_NEAR(t[128 * 256 + 128], 0.3612, 1e-4);
    EXPECT_EQ(Anahtar::uzaklik(), t); // built once
}

TEST(AnahtarTest, UniformChromaGivesItsRampValueAtEverySize) {
    const struct { std::uint8_t cb, cr, alfa; } renkler[] = {{47, 26, 0}, {128, 128, 226}, {240, 240, 255}};
    const std::pair<int, int> boyutlar[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {5, 3}, {64, 36}, {33, 17}};
    for (const auto& r : renkler)
        for (auto [w, h] : boyutlar) {
            Kare k(w, h, (w + 1) / 2, (h + 1) / 2);
            k.boya(r.cb, r.cr);
            std::vector<std::uint8_t> cikti;
            std::vector<float> gecici;
            Anahtar::alfa(k.gorunum(), cikti, gecici);
            ASSERT_EQ(cikti.size(), static_cast<std::size_t>(w * h));
            EXPECT_TRUE(std::all_of(cikti.begin(), cikti.end(), [&](std::uint8_t a) { return a == r.alfa; }))
                << int(r.cb) << "," << int(r.cr) << " at " << w << "x" << h;
        }
}

TEST(AnahtarTest, MatchesThePixelByPixelKeyOnRandomFrames) {
    std::mt19937 rng(7);
    // Sizes around the block width of the fast loop, odd sizes, padded rows and short chroma planes.
    const struct {
        int w, h, cw, ch, dolgu;
    } durumlar[] = {{16, 4, 8, 2, 0},  {17, 5, 9, 3, 3},     {31, 9, 16, 5, 0}, {32, 8, 15, 3, 5},
                    {48, 6, 24, 3, 0}, {3, 3, 1, 1, 0},      {1, 9, 1, 5, 2},   {100, 3, 50, 2, 0},
                    {65, 2, 30, 1, 7}, {128, 72, 64, 36, 16}};
    std::vector<std::uint8_t> satirSatir;
    std::vector<float> satirlar; // kept across sizes, as the cutter's frame slots keep it
    for (const auto& d : durumlar) {
        Kare k(d.w, d.h, d.cw, d.ch, d.dolgu);
        // Chroma near the key and near the ramp, so that every alpha level shows up.
        std::uniform_int_distribution<int> yakin(20, 110), uzak(0, 255);
        for (std::size_t i = 0; i < k.c.size(); ++i)
            k.c[i] = static_cast<std::uint8_t>(i % 3 == 0 ? uzak(rng) : yakin(rng));
        std::vector<std::uint8_t> cikti;
        std::vector<float> gecici;
        Anahtar::alfa(k.gorunum(), cikti, gecici);
        EXPECT_EQ(cikti, basitAnahtar(k)) << d.w << "x" << d.h << " chroma " << d.cw << "x" << d.ch;
        EXPECT_GE(gecici.size(), static_cast<std::size_t>(d.cw * d.ch + d.w * d.ch));
        // The row-by-row key gives the same bytes with three rows of sums.
        Anahtar::alfaSatirSatir(k.gorunum(), satirSatir, satirlar);
        EXPECT_EQ(satirSatir, cikti) << d.w << "x" << d.h;
        EXPECT_LE(satirlar.size(), Anahtar::SatirAnahtari::geciciBoyu(128, 64));
    }
}

TEST(AnahtarTest, BackdropRowsFoundWithoutKeyingGiveTheSameBytes) {
    // Rows whose chroma lies near the key are known to be zero without keying them; the distances around
    // the ramp's start (0.28 … 0.294, where the first alpha of 1 appears) show that no visible row is taken
    // for backdrop. Each frame has one such chroma row amid the key green, and the first and last rows.
    for (int cb = 146; cb <= 153; ++cb)
        for (const int satir : {0, 4, 9}) {
            Kare k(40, 20, 20, 10);
            k.boya(47, 26);
            for (int c = 0; c < k.cw; ++c)
                k.c[satir * k.cAdim + 2 * c] =
                    static_cast<std::uint8_t>(c % 5 == 0 ? cb : 47 + (cb - 47) * 9 / 10);
            const std::vector<std::uint8_t> beklenen = basitAnahtar(k);
            std::vector<std::uint8_t> cikti;
            std::vector<float> satirlar;
            Anahtar::alfaSatirSatir(k.gorunum(), cikti, satirlar);
            EXPECT_EQ(cikti, beklenen) << "Cb " << cb << ", chroma row " << satir;
            // What is found as backdrop is exactly the rows that are zero.
            std::vector<float> s2;
            const YuvKare kare = k.gorunum(); // the keyer reads the frame it was made with
            Anahtar::SatirAnahtari anahtar(kare, s2);
            std::vector<std::uint8_t> r(static_cast<std::size_t>(k.w));
            for (int y = 0; y < k.h; ++y) {
                const bool var = anahtar.satir(y, r.data());
                const auto bas = beklenen.begin() + std::ptrdiff_t(y) * k.w;
                if (!var) {
                    EXPECT_TRUE(std::all_of(bas, bas + k.w, [](std::uint8_t a) { return a == 0; })) << y;
                }
            }
        }
    // Over the frames above some rows must show alpha, else the ramp's start was not reached.
    Kare k(40, 20, 20, 10);
    k.boya(153, 26);
    const std::vector<std::uint8_t> gorunur = basitAnahtar(k);
    EXPECT_GT(*std::max_element(gorunur.begin(), gorunur.end()), 0);
}

TEST(AnahtarTest, BlocksSettledWithoutKeyingMatchThePixelByPixelKeyAtTheirEdges) {
    // Blocks whose samples all lie below or all above the ramp are written without keying them. One sample
    // of another kind, at every place of the chroma plane in turn, must turn the blocks whose pixels read it
    // (the block of its columns and the blocks next to it, through the pixels' side neighbours) into keyed
    // ones. The grounds sit close to the ramp, so that the one sample shows in the alpha.
    const struct {
        std::uint8_t cb, cr;   // ground: every sample
        std::uint8_t ocb, ocr; // the odd sample
    } durumlar[] = {
        {118, 97, 255, 255},  // near the key at the corner of the byte test's square; far odd sample
        {144, 26, 255, 255},  // near the key (0.269) outside the square: settled by the squared distance
        {47, 162, 47, 26},    // far from the key (0.377, full alpha) with the key colour in it
        {129, 108, 47, 26},   // on the ramp: keyed everywhere
        {125, 100, 255, 255}, // on the ramp (0.298, alpha 25), a little outside the byte test's square
        {128, 128, 47, 26},   // neutral chroma (0.361, alpha 226), a little below the full alpha's bound
    };
    const struct {
        int w, h, cw, ch, dolgu;
    } boyutlar[] = {
        {70, 7, 35, 4, 0}, {96, 6, 48, 3, 3}, {33, 5, 17, 3, 0}, {66, 4, 30, 2, 5}, {2, 2, 1, 1, 0}};
    std::vector<std::uint8_t> cikti;
    std::vector<float> satirlar;
    for (const auto& d : durumlar)
        for (const auto& b : boyutlar) {
            Kare zemin(b.w, b.h, b.cw, b.ch, b.dolgu);
            zemin.boya(d.cb, d.cr);
            const std::vector<std::uint8_t> zeminAlfa = basitAnahtar(zemin);
            for (int r = 0; r < b.ch; ++r)
                for (int c = 0; c < b.cw; ++c) {
                    Kare k = zemin;
                    k.c[r * k.cAdim + 2 * c] = d.ocb;
                    k.c[r * k.cAdim + 2 * c + 1] = d.ocr;
                    const std::vector<std::uint8_t> beklenen = basitAnahtar(k);
                    ASSERT_NE(beklenen, zeminAlfa) << "the odd sample must show";
                    Anahtar::alfaSatirSatir(k.gorunum(), cikti, satirlar);
                    ASSERT_EQ(cikti, beklenen) << "ground " << int(d.cb) << "," << int(d.cr) << " at " << b.w
                                               << "x" << b.h << ", odd sample " << c << "," << r;
                }
        }
    // Every row backdrop up to a column and animal from there on: the rows' leading backdrop is passed over
    // in large steps, and what is known of it must still be right where the animal starts.
    for (const auto& b : boyutlar)
        for (int bolum = 0; bolum <= b.cw; ++bolum) {
            Kare k(b.w, b.h, b.cw, b.ch, b.dolgu);
            k.boya(47, 162);
            for (int r = 0; r < b.ch; ++r)
                for (int c = 0; c < bolum; ++c) {
                    k.c[r * k.cAdim + 2 * c] = 118;
                    k.c[r * k.cAdim + 2 * c + 1] = 97;
                }
            Anahtar::alfaSatirSatir(k.gorunum(), cikti, satirlar);
            ASSERT_EQ(cikti, basitAnahtar(k)) << b.w << "x" << b.h << ", animal from chroma column " << bolum;
        }
}

TEST(AnahtarTest, ListsAreReusedAndGrowOnlyWhenNeeded) {
    Kare kucuk(32, 16, 16, 8), buyuk(64, 32, 32, 16);
    kucuk.boya(128, 128);
    buyuk.boya(47, 26);
    std::vector<std::uint8_t> cikti;
    std::vector<float> gecici;
    Anahtar::alfa(kucuk.gorunum(), cikti, gecici);
    const auto* c0 = cikti.data();
    const auto* g0 = gecici.data();
    Anahtar::alfa(kucuk.gorunum(), cikti, gecici);
    EXPECT_EQ(cikti.data(), c0);
    EXPECT_EQ(gecici.data(), g0);

    Anahtar::alfa(buyuk.gorunum(), cikti, gecici);
    EXPECT_EQ(cikti.size(), 64u * 32u);
    EXPECT_EQ(gecici.size(), 32u * 16u + 64u * 16u);
    EXPECT_EQ(cikti[0], 0);

    // Back to the small frame: the output shrinks to its size, the scratch list keeps its length.
    Anahtar::alfa(kucuk.gorunum(), cikti, gecici);
    EXPECT_EQ(cikti.size(), 32u * 16u);
    EXPECT_EQ(gecici.size(), 32u * 16u + 64u * 16u);
    EXPECT_EQ(cikti[0], 226);
}
