// The writer's drawing of one frame: its fast conversion and resampling give the bytes of the plain
// per-pixel pipeline, whatever the frame sizes, scales and canvas positions met one after another.

#include "KareKesici/Yazici.h"

#include "KareKesici/Anahtar.h"
#include "KareKesici/KareSeti.h"
#include "support/TestKaresi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using KareSeti::tuvalGenisligi;
using KareSeti::tuvalYuksekligi;

// A 4:2:0 frame with padded rows; `cw` may be below half the width, as some decoders give.
struct Kare : testsupport::TestKaresi {
    Kare(int w_, int h_, bool bt601_, int cw_ = -1)
        : TestKaresi(w_, h_, {.cw = cw_, .yDolgu = 5, .cDolgu = 3, .bt601 = bt601_}) {}
};

// Random luma over the whole range; chroma of the key's backdrop except for an ellipse of random colours,
// so that the key gives transparent, partly covered and opaque pixels.
Kare hayvanli(int w, int h, bool bt601, std::mt19937& rng) {
    Kare k(w, h, bt601);
    std::uniform_int_distribution<int> bayt(0, 255);
    for (auto& v : k.y)
        v = std::uint8_t(bayt(rng));
    const double mx = k.cw * 0.55, my = k.ch * 0.45, rx = k.cw * 0.3, ry = k.ch * 0.3;
    for (int r = 0; r < k.ch; ++r)
        for (int q = 0; q < k.cw; ++q) {
            const double d = std::hypot((q - mx) / rx, (r - my) / ry);
            const bool ic = d < 1 || (d < 1.3 && bayt(rng) < 128);
            k.c[std::size_t(r) * k.cAdim + 2 * q] = ic ? std::uint8_t(bayt(rng)) : 47;
            k.c[std::size_t(r) * k.cAdim + 2 * q + 1] = ic ? std::uint8_t(bayt(rng)) : 26;
        }
    return k;
}

// The frame drawn the plain way: every pixel keyed and converted, then the triangle filter over all source
// pixels, horizontal sums first, each sum in source order; then straight alpha.
std::vector<std::uint8_t> duzCizim(const Kare& k, const Yazici::Yerlesim& yer) {
    std::vector<std::uint8_t> alfa;
    std::vector<float> gecici;
    Anahtar::alfa(k.gorunum(), alfa, gecici);
    std::vector<float> rgba(std::size_t(k.w) * k.h * 4);
    for (int r = 0; r < k.h; ++r)
        for (int x = 0; x < k.w; ++x) {
            const std::uint8_t* cb =
                k.c.data() + std::size_t(r / 2) * k.cAdim + 2 * std::min(x / 2, k.cw - 1);
            const auto p = Yazici::piksel(k.y[std::size_t(r) * k.yAdim + x], cb[0], cb[1],
                                          alfa[std::size_t(r) * k.w + x], k.bt601);
            std::copy(p.begin(), p.end(), rgba.begin() + (std::size_t(r) * k.w + x) * 4);
        }
    // Weight of source pixel s for drawn pixel d: all source pixels, those outside the filter weigh 0.
    const auto agirliklar = [](int kaynak, int hedef) {
        const double oran = double(kaynak) / hedef, gen = std::max(oran, 1.0);
        std::vector<std::vector<float>> a(static_cast<std::size_t>(hedef),
                                          std::vector<float>(static_cast<std::size_t>(kaynak)));
        for (int d = 0; d < hedef; ++d) {
            const double merkez = (d + 0.5) * oran;
            std::vector<double> v(static_cast<std::size_t>(kaynak));
            double toplam = 0;
            for (int s = std::max(0, int(std::floor(merkez - gen + 0.5)));
                 s < std::min(kaynak, int(std::floor(merkez + gen + 0.5))); ++s) {
                const double t = std::abs((s + 0.5 - merkez) / gen);
                toplam += v[std::size_t(s)] = t < 1 ? 1 - t : 0;
            }
            for (int s = 0; s < kaynak; ++s)
                a[std::size_t(d)][std::size_t(s)] = float(v[std::size_t(s)] / toplam);
        }
        return a;
    };
    const int W = Yazici::ciziliBoy(yer.olcek, k.w), H = Yazici::ciziliBoy(yer.olcek, k.h);
    const auto ax = agirliklar(k.w, W), ay = agirliklar(k.h, H);
    const int X0 = std::max(0, yer.ox), X1 = std::min(tuvalGenisligi, yer.ox + W);
    std::vector<std::uint8_t> tuval(std::size_t(tuvalGenisligi) * tuvalYuksekligi * 4);
    if (X0 >= X1) return tuval;
    // Horizontal sums of every source row for every drawn column on the canvas.
    std::vector<float> yatay(std::size_t(k.h) * (X1 - X0) * 4);
    for (int r = 0; r < k.h; ++r)
        for (int X = X0; X < X1; ++X)
            for (int x = 0; x < k.w; ++x)
                for (int q = 0; q < 4; ++q)
                    yatay[(std::size_t(r) * (X1 - X0) + (X - X0)) * 4 + q] +=
                        ax[std::size_t(X - yer.ox)][std::size_t(x)] *
                        rgba[(std::size_t(r) * k.w + x) * 4 + q];
    for (int Y = std::max(0, yer.oy); Y < std::min(tuvalYuksekligi, yer.oy + H); ++Y)
        for (int X = X0; X < X1; ++X) {
            float d[4] = {};
            for (int r = 0; r < k.h; ++r)
                for (int q = 0; q < 4; ++q)
                    d[q] += ay[std::size_t(Y - yer.oy)][std::size_t(r)] *
                            yatay[(std::size_t(r) * (X1 - X0) + (X - X0)) * 4 + q];
            std::uint8_t p[4];
            for (int q = 0; q < 4; ++q)
                p[q] = std::uint8_t(std::clamp(int(d[q] + 0.5f), 0, 255));
            std::uint8_t* t = tuval.data() + (std::size_t(Y) * tuvalGenisligi + X) * 4;
            const unsigned a = p[3];
            for (int q = 0; q < 3; ++q)
                t[q] = a == 0 || a == 255 ? p[q] : std::uint8_t(std::min(255u, (p[q] * 255u + a / 2) / a));
            t[3] = p[3];
        }
    return tuval;
}

// First pixel where two canvases differ, or where `tuval` is non-zero outside `r`; empty when none.
std::string fark(const std::uint8_t* tuval, const std::vector<std::uint8_t>& beklenen, Yazici::Dikdortgen r) {
    for (int y = 0; y < tuvalYuksekligi; ++y)
        for (int x = 0; x < tuvalGenisligi; ++x) {
            const std::uint8_t* p = tuval + (std::size_t(y) * tuvalGenisligi + x) * 4;
            const std::uint8_t* b = beklenen.data() + (std::size_t(y) * tuvalGenisligi + x) * 4;
            const bool disinda = x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1;
            if (std::memcmp(p, b, 4) != 0 || (disinda && (p[0] | p[1] | p[2] | p[3]))) {
                char metin[160];
                std::snprintf(metin, sizeof metin, "(%d, %d): %d %d %d %d, beklenen %d %d %d %d%s", x, y,
                              p[0], p[1], p[2], p[3], b[0], b[1], b[2], b[3], disinda ? " (dışında)" : "");
                return metin;
            }
        }
    return {};
}

} // namespace

TEST(Yazici, SatirDonusturPikselinBaytlariniVerir) {
    // Random luma, chroma and alpha values, both matrices; spans starting on odd and even columns,
    // with tails shorter than eight pixels, and a chroma plane narrower than half an odd width.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> bayt(0, 255);
    for (const auto& [w, cw, bt601] :
         {std::tuple{64, -1, true}, {37, -1, false}, {37, 18, true}, {9, -1, false}}) {
        Kare k(w, 6, bt601, cw);
        for (auto& v : k.y)
            v = std::uint8_t(bayt(rng));
        for (auto& v : k.c)
            v = std::uint8_t(bayt(rng));
        std::vector<std::uint8_t> alfa(static_cast<std::size_t>(w));
        for (int r = 0; r < k.h; ++r) {
            for (auto& a : alfa) {
                const int z = bayt(rng);
                a = std::uint8_t(z < 60 ? 0 : z < 120 ? 255 : bayt(rng));
            }
            for (const auto& [x0, x1] : {std::pair{0, w}, {1, w}, {3, w - 2}, {w - 1, w}, {2, 2}}) {
                std::vector<std::uint8_t> cikti(std::size_t(std::max(x1 - x0, 0)) * 4 + 4, 0xAB);
                Yazici::satirDonustur(k.gorunum(), r, alfa.data(), x0, x1, cikti.data());
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* cb =
                        k.c.data() + std::size_t(r / 2) * k.cAdim + 2 * std::min(x / 2, k.cw - 1);
                    const auto p =
                        Yazici::piksel(k.y[std::size_t(r) * k.yAdim + x], cb[0], cb[1], alfa[x], bt601);
                    ASSERT_EQ(std::memcmp(cikti.data() + 4 * (x - x0), p.data(), 4), 0)
                        << "w " << w << " cw " << k.cw << " satır " << r << " [" << x0 << ", " << x1 << ") x "
                        << x;
                }
                EXPECT_EQ(cikti[std::size_t(std::max(x1 - x0, 0)) * 4], 0xAB) << "past the span";
            }
        }
    }
}

TEST(Yazici, KareCiziciDuzCizimleAyniBaytlar) {
    // One drawer for frames of several sizes, one after another, some placed twice (as two plans of a motion
    // may place one frame): reduced and enlarged, inside the canvas, cut off at each edge, larger than the
    // canvas on every side, and wholly outside it. Then frames of one height and growing widths, cut at the
    // top, as a motion's frames come: the vertical weights stay while the horizontal ones change.
    struct Durum {
        int w, h;
        bool bt601;
        std::vector<Yazici::Yerlesim> yerler;
    };
    std::vector<Durum> durumlar = {
        {160, 90, true, {{0.37, 200, 150}, {1.6, 300, 230}}},   // inside; cut at the right and bottom
        {97, 61, false, {{2.5, -60, -40}, {0.8, 430, -20}}},    // cut at the left and top; at the top right
        {64, 48, true, {{9.0, -40, -30}, {1.0, 500, 100}}},     // over the whole canvas; wholly outside
        {160, 90, false, {{0.37, -20, 320}, {0.37, 200, 150}}}, // at the bottom left; the first case again
        {45, 33, true, {{3.3, 380, 200}, {0.25, 0, 0}}},
    };
    for (int i = 0; i < 6; ++i)
        durumlar.push_back({40 + 6 * i, 30, i % 2 == 0, {{2.0, 20 * i, -20}}});
    std::mt19937 rng(11);
    Yazici::KareCizici cizici;
    for (const Durum& d : durumlar) {
        const Kare k = hayvanli(d.w, d.h, d.bt601, rng);
        const YuvKare kare = k.gorunum();
        cizici.hazirla(kare, d.yerler);
        for (const Yazici::Yerlesim& yer : d.yerler) {
            const Yazici::Dikdortgen r = cizici.ciz(yer);
            EXPECT_EQ(fark(cizici.tuval(), duzCizim(k, yer), r), "")
                << d.w << "×" << d.h << " ölçek " << yer.olcek << " (" << yer.ox << ", " << yer.oy << ")";
        }
    }
}
