#include "KareKesici/Anahtar.h"

#include "KareKesici/Islemci.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

namespace Anahtar {

namespace {

std::unique_ptr<float[]> tabloYap() {
    auto t = std::make_unique<float[]>(65536);
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
            const double db = cb - 47, dr = cr - 26;
            t[cb * 256 + cr] = static_cast<float>(std::sqrt((db * db + dr * dr) / 130050.0));
        }
    return t;
}

// Horizontal 3-tap sum at luma width for one chroma row. Luma column x reads chroma sample
// L(x) = min(clamp(x, 0, w - 1) / 2, cw - 1).
void yatayTopla(const float* __restrict d, float* __restrict hs, int w, int cw) {
    auto L = [&](int k) { return std::min(std::clamp(k, 0, w - 1) / 2, cw - 1); };
    // Inside, x = 2c reads samples c-1, c, c and x = 2c + 1 reads c, c, c+1, all unclamped while
    // 2c + 2 <= w - 1 and c + 1 <= cw - 1.
    const int cSon = std::min((w - 3) / 2, cw - 2); // last c with an unclamped pair
    int x = 0;
    if (cSon >= 1) {
        hs[0] = (d[L(-1)] + d[L(0)]) + d[L(1)];
        hs[1] = (d[L(0)] + d[L(1)]) + d[L(2)];
        for (int c = 1; c <= cSon; ++c) {
            const float onceki = d[c - 1], bu = d[c], sonraki = d[c + 1];
            hs[2 * c] = (onceki + bu) + bu;
            hs[2 * c + 1] = (bu + bu) + sonraki;
        }
        x = 2 * cSon + 2;
    }
    for (; x < w; ++x)
        hs[x] = (d[L(x - 1)] + d[L(x)]) + d[L(x + 1)];
}

// Alpha of one pixel from its 3 x 3 distance sum: 255 from o >= 1, else trunc(max(o, 0) * 255). S lies in
// 0..9, so o * 255 fits an int; truncating first and clamping the integer gives the same byte (for o < 1 the
// single-precision product stays below 255) and keeps the loop free of branches.
inline std::uint8_t rampa(float u, float m, float b) {
    const float s = (u + m) + b;
    const float o = s * 1.388889f - 3.625f;
    int a = static_cast<int>(o * 255.0f);
    a = a < 0 ? 0 : a;
    a = a > 255 ? 255 : a;
    return static_cast<std::uint8_t>(a);
}

// Vertical sum of three horizontal-sum rows and the soft ramp, for one luma row. The body runs in blocks of
// a fixed width so that the compiler vectorises it without a runtime trip-count check.
KESICI_GOVDE void satirAlfaGovde(const float* __restrict u, const float* __restrict m,
                                 const float* __restrict b, std::uint8_t* __restrict cikti, int w) {
    constexpr int blok = 16;
    int x = 0;
    for (; x + blok <= w; x += blok)
        for (int k = 0; k < blok; ++k)
            cikti[x + k] = rampa(u[x + k], m[x + k], b[x + k]);
    for (; x < w; ++x)
        cikti[x] = rampa(u[x], m[x], b[x]);
}

KESICI_AVX2 void satirAlfaAvx2(const float* __restrict u, const float* __restrict m,
                               const float* __restrict b, std::uint8_t* __restrict cikti, int w) {
    satirAlfaGovde(u, m, b, cikti, w);
}

void satirAlfaTemel(const float* __restrict u, const float* __restrict m, const float* __restrict b,
                    std::uint8_t* __restrict cikti, int w) {
    satirAlfaGovde(u, m, b, cikti, w);
}

void satirAlfa(const float* u, const float* m, const float* b, std::uint8_t* cikti, int w) {
    if (avx2Var())
        satirAlfaAvx2(u, m, b, cikti, w);
    else
        satirAlfaTemel(u, m, b, cikti, w);
}

} // namespace

const float* uzaklik() {
    static const std::unique_ptr<float[]> tablo = tabloYap(); // thread-safe one-time initialisation
    return tablo.get();
}

void alfa(const YuvKare& kare, std::vector<std::uint8_t>& cikti, std::vector<float>& gecici) {
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    const int cw = std::max(kare.cw, 0), ch = std::max(kare.ch, 0);
    const std::size_t alan = static_cast<std::size_t>(w) * h;
    if (cikti.size() != alan) cikti.assign(alan, 0);
    const std::size_t gerekli = static_cast<std::size_t>(cw) * ch + static_cast<std::size_t>(w) * ch;
    if (gecici.size() < gerekli) gecici.assign(gerekli, 0.0f);
    if (w == 0 || h == 0 || cw == 0 || ch == 0) return;

    const float* tablo = uzaklik();
    float* D = gecici.data();
    float* H = D + static_cast<std::size_t>(cw) * ch;

    for (int r = 0; r < ch; ++r) {
        const std::uint8_t* satir = kare.cTaban + static_cast<std::ptrdiff_t>(r) * kare.cAdim;
        float* d = D + static_cast<std::size_t>(r) * cw;
        for (int c = 0; c < cw; ++c)
            d[c] = tablo[satir[2 * c] * 256 + satir[2 * c + 1]];
        yatayTopla(d, H + static_cast<std::size_t>(r) * w, w, cw);
    }

    for (int y = 0; y < h; ++y) {
        const int U = std::min(std::max(y - 1, 0) / 2, ch - 1);
        const int M = std::min(y / 2, ch - 1);
        const int B = std::min(std::min(y + 1, h - 1) / 2, ch - 1);
        satirAlfa(H + static_cast<std::size_t>(U) * w, H + static_cast<std::size_t>(M) * w,
                  H + static_cast<std::size_t>(B) * w, cikti.data() + static_cast<std::size_t>(y) * w, w);
    }
}

void alfaSatirSatir(const YuvKare& kare, std::vector<std::uint8_t>& cikti, std::vector<float>& satirlar) {
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    const std::size_t alan = static_cast<std::size_t>(w) * h;
    if (cikti.size() != alan) cikti.assign(alan, 0);
    if (w == 0 || h == 0 || kare.cw <= 0 || kare.ch <= 0) return;
    SatirAnahtari anahtar(kare, satirlar);
    for (int y = 0; y < h; ++y)
        anahtar.satir(y, cikti.data() + static_cast<std::size_t>(y) * w);
}

SatirAnahtari::SatirAnahtari(const YuvKare& kare, std::vector<float>& satirlar)
    : kare_(kare), w_(std::max(kare.w, 0)), h_(std::max(kare.h, 0)), cw_(std::max(kare.cw, 0)),
      ch_(std::max(kare.ch, 0)) {
    const std::size_t gerekli = 3 * (static_cast<std::size_t>(cw_) + static_cast<std::size_t>(w_));
    if (satirlar.size() < gerekli) satirlar.assign(gerekli, 0.0f);
    d_ = satirlar.data();
    halka_ = d_ + 3 * static_cast<std::size_t>(cw_);
}

void SatirAnahtari::uzaklikHazirla(int r) {
    const float* tablo = uzaklik();
    while (hazir_ < r) {
        ++hazir_;
        const int k = hazir_ % 3;
        const std::uint8_t* satir = kare_.cTaban + static_cast<std::ptrdiff_t>(hazir_) * kare_.cAdim;
        float* d = d_ + static_cast<std::size_t>(k) * cw_;
        float enBuyuk = 0;
        for (int c = 0; c < cw_; ++c) {
            d[c] = tablo[satir[2 * c] * 256 + satir[2 * c + 1]];
            enBuyuk = std::max(enBuyuk, d[c]);
        }
        enBuyuk_[k] = enBuyuk;
        toplandi_[k] = false;
    }
}

const float* SatirAnahtari::yatay(int r) {
    const int k = r % 3;
    float* hs = halka_ + static_cast<std::size_t>(k) * w_;
    if (!toplandi_[k]) {
        yatayTopla(d_ + static_cast<std::size_t>(k) * cw_, hs, w_, cw_);
        toplandi_[k] = true;
    }
    return hs;
}

bool SatirAnahtari::satir(int y, std::uint8_t* cikti) {
    if (w_ == 0 || cw_ == 0 || ch_ == 0) {
        std::fill_n(cikti, w_, std::uint8_t(0));
        return false;
    }
    // U, M and B never go back and span at most two neighbouring chroma rows, so a ring of three holds them.
    const int U = std::min(std::max(y - 1, 0) / 2, ch_ - 1);
    const int M = std::min(y / 2, ch_ - 1);
    const int B = std::min(std::min(y + 1, h_ - 1) / 2, ch_ - 1);
    uzaklikHazirla(B);
    // Each alpha sums nine distances of these rows; the ramp gives 0 below a sum of 2.6128, so with every
    // distance below 0.28 (sum at most 2.52, far from rounding) the whole row is 0.
    constexpr float zemin = 0.28f;
    if (std::max({enBuyuk_[U % 3], enBuyuk_[M % 3], enBuyuk_[B % 3]}) < zemin) {
        std::fill_n(cikti, w_, std::uint8_t(0));
        return false;
    }
    satirAlfa(yatay(U), yatay(M), yatay(B), cikti, w_);
    return true;
}

} // namespace Anahtar

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
