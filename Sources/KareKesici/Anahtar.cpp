#include "KareKesici/Anahtar.h"

#include "KareKesici/Islemci.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

namespace Anahtar {

namespace {

double uzaklikKaresinden(int d2) {
    return std::sqrt(d2 / 130050.0);
}

std::unique_ptr<float[]> tabloYap() {
    auto t = std::make_unique<float[]>(65536);
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
            const int db = cb - 47, dr = cr - 26;
            t[cb * 256 + cr] = static_cast<float>(uzaklikKaresinden(db * db + dr * dr));
        }
    return t;
}

// A pixel's alpha sums its nine distances (S) and the ramp gives 0 below S = 2.6128 and 255 from
// S = 3.3300. With every distance below 0.28 the sum stays at most 2.52, and with every distance at least
// 0.375 it is at least 3.375: single-precision rounding moves a sum of nine such values by a few millionths
// and never across the ramp's ends, and rounding is monotone, so the bounds hold for the computed sums.
// The table's distance grows with the squared distance d2 = (Cb - 47)^2 + (Cr - 26)^2 alone, so the two
// sides are two bounds on that integer.
struct Sinirlar {
    int yakin; // largest d2 whose distance is below 0.28
    int uzak;  // smallest d2 whose distance is at least 0.375
    // Half the side of a square around the key inside the near disc (2 * kutu^2 <= yakin): a sample with
    // Cb <= 47 + kutu and Cr <= 26 + kutu is near, tested on the bytes alone. It reaches below Cb 0 and
    // Cr 0, so the square's lower sides are the bytes' own.
    int kutu;
};

Sinirlar sinirlarYap() {
    Sinirlar s{-1, 0, 0};
    while (static_cast<float>(uzaklikKaresinden(s.yakin + 1)) < 0.28f)
        ++s.yakin;
    while (static_cast<float>(uzaklikKaresinden(s.uzak)) < 0.375f)
        ++s.uzak;
    while (2 * (s.kutu + 1) * (s.kutu + 1) <= s.yakin)
        ++s.kutu;
    if (s.kutu < 47) s.kutu = -1; // no such square: every sample goes through the full test
    return s;
}

const Sinirlar& sinirlar() {
    static const Sinirlar s = sinirlarYap();
    return s;
}

// Chroma column read by luma column x (clamped to the row).
inline int sutun(int x, int w, int cw) {
    return std::min(std::clamp(x, 0, w - 1) / 2, cw - 1);
}

// One chroma row's distances, samples c0 .. c1 - 1, from the table.
KESICI_GOVDE void uzaklikGovde(const std::uint8_t* __restrict s, float* __restrict d, int c0, int c1,
                               const float* __restrict tablo) {
    for (int c = c0; c < c1; ++c)
        d[c] = tablo[s[2 * c] * 256 + s[2 * c + 1]];
}

KESICI_AVX2 void uzaklikAvx2(const std::uint8_t* s, float* d, int c0, int c1, const float* tablo) {
    uzaklikGovde(s, d, c0, c1, tablo);
}

void uzaklikTemel(const std::uint8_t* s, float* d, int c0, int c1, const float* tablo) {
    uzaklikGovde(s, d, c0, c1, tablo);
}

#ifdef KESICI_X86_AVX2
// Columns 2c and 2c + 1 for c from c0, eight pairs a step, while c + 8 <= c1; returns the next c.
KESICI_AVX2 int ciftlerAvx2(const float* d, float* hs, int c, int c1) {
    for (; c + 8 <= c1; c += 8) {
        const __m256 onceki = _mm256_loadu_ps(d + c - 1), bu = _mm256_loadu_ps(d + c),
                     sonraki = _mm256_loadu_ps(d + c + 1);
        const __m256 cift = _mm256_add_ps(_mm256_add_ps(onceki, bu), bu);
        const __m256 tek = _mm256_add_ps(_mm256_add_ps(bu, bu), sonraki);
        // Interleaving works within 128-bit halves: e0 o0 e1 o1 | e4 o4 e5 o5 and e2 o2 e3 o3 | e6 o6 e7 o7.
        const __m256 a = _mm256_unpacklo_ps(cift, tek), b = _mm256_unpackhi_ps(cift, tek);
        _mm256_storeu_ps(hs + 2 * c, _mm256_permute2f128_ps(a, b, 0x20));
        _mm256_storeu_ps(hs + 2 * c + 8, _mm256_permute2f128_ps(a, b, 0x31));
    }
    return c;
}
#endif

// Horizontal 3-tap sums at luma width of one chroma row's distances, for luma columns x0 .. x1. Luma column
// x reads chroma sample sutun(x).
void yatayAralik(const float* __restrict d, float* __restrict hs, int x0, int x1, int w, int cw) {
    const auto genel = [&](int x) {
        hs[x] = (d[sutun(x - 1, w, cw)] + d[sutun(x, w, cw)]) + d[sutun(x + 1, w, cw)];
    };
    // Columns 1 .. min(w, 2 cw) - 2 read unclamped samples: x = 2c reads c-1, c, c and 2c + 1 reads
    // c, c, c+1.
    const int icSon = std::min(x1, std::min(w, 2 * cw) - 2);
    int x = x0;
    for (; x <= x1 && (x < 2 || x % 2 != 0) && x <= icSon; ++x)
        genel(x);
#ifdef KESICI_X86_AVX2
    if (avx2Var() && x + 1 <= icSon) x = 2 * ciftlerAvx2(d, hs, x / 2, (icSon + 1) / 2);
#endif
    for (; x + 1 <= icSon; x += 2) {
        const int c = x / 2;
        const float onceki = d[c - 1], bu = d[c], sonraki = d[c + 1];
        hs[x] = (onceki + bu) + bu;
        hs[x + 1] = (bu + bu) + sonraki;
    }
    for (; x <= x1; ++x)
        genel(x);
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
        uzaklikGovde(satir, d, 0, cw, tablo);
        yatayAralik(d, H + static_cast<std::size_t>(r) * w, 0, w - 1, w, cw);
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

namespace {

constexpr int grup = 16; // chroma samples per group: distances are looked up a group at a time

// Marks chroma samples c0 … cw − 1 of a row in two bit lists (bit c % 8 of byte c / 8): near the key
// (`yakin`) and far from it (`uzak`). True when every one of them is near.
bool siniflandirTemel(const std::uint8_t* s, int c0, int cw, std::uint8_t* yakin, std::uint8_t* uzak,
                      const Sinirlar& sn) {
    bool hepsiYakin = true;
    for (int c = c0; c < cw; ++c) {
        const int db = s[2 * c] - 47, dr = s[2 * c + 1] - 26;
        const int d2 = db * db + dr * dr;
        const auto bit = static_cast<std::uint8_t>(1u << (c & 7));
        hepsiYakin &= d2 <= sn.yakin;
        yakin[c >> 3] =
            static_cast<std::uint8_t>(d2 <= sn.yakin ? yakin[c >> 3] | bit : yakin[c >> 3] & ~bit);
        uzak[c >> 3] = static_cast<std::uint8_t>(d2 >= sn.uzak ? uzak[c >> 3] | bit : uzak[c >> 3] & ~bit);
    }
    return hepsiYakin;
}

#ifdef KESICI_X86_AVX2
// One bit per sample of eight samples (the low 16 bits of each 32-bit lane decide).
KESICI_AVX2 inline void sekizAvx2(__m128i bayt, __m256i anahtar, __m256i altSinir, __m256i ustSinir,
                                  unsigned& y, unsigned& u) {
    const __m256i x = _mm256_sub_epi16(_mm256_cvtepu8_epi16(bayt), anahtar);
    const __m256i k = _mm256_mullo_epi16(x, x); // below 2^16 as unsigned
    const __m256i d2 = _mm256_adds_epu16(k, _mm256_srli_epi32(k, 16));
    __m256i a = _mm256_cmpeq_epi16(_mm256_min_epu16(d2, altSinir), d2);
    __m256i b = _mm256_cmpeq_epi16(_mm256_max_epu16(d2, ustSinir), d2);
    a = _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
    b = _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16);
    y = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(a)));
    u = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(b)));
}

// Whether every byte is at most the corner's (Cb and Cr alternate).
KESICI_AVX2 inline bool kareIcinde(__m256i v, __m256i kose) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, kose), kose)) == -1;
}

// Sixteen samples a step. Most of a frame is backdrop near the key, which the square test settles on the
// bytes; elsewhere the squared distance is computed in 16 bits, saturating (only its comparison with the
// two bounds, both below 2^15, matters).
KESICI_AVX2 bool siniflandirAvx2(const std::uint8_t* s, int cw, std::uint8_t* yakin, std::uint8_t* uzak,
                                 const Sinirlar& sn) {
    const int n = sn.kutu < 0 ? 0 : cw / grup * grup;
    const __m256i kose = _mm256_set1_epi16(static_cast<short>((47 + sn.kutu) | ((26 + sn.kutu) << 8)));
    const __m256i anahtar = _mm256_set1_epi32(47 | (26 << 16));
    const __m256i altSinir = _mm256_set1_epi16(static_cast<short>(sn.yakin));
    const __m256i ustSinir = _mm256_set1_epi16(static_cast<short>(sn.uzak));
    // Backdrop rows lie in the square throughout: two groups a step, and the run found so far is marked near
    // in one go once a sample outside it shows up.
    int c = 0;
    for (; c + 2 * grup <= n; c += 2 * grup) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * c));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * c + 32));
        if (!kareIcinde(_mm256_max_epu8(a, b), kose)) break;
    }
    std::memset(yakin, 0xFF, static_cast<std::size_t>(c / 8));
    std::memset(uzak, 0, static_cast<std::size_t>(c / 8));
    unsigned tumu = 0xFFFF;
    for (; c < n; c += grup) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * c));
        std::uint16_t y = 0xFFFF, u = 0;
        if (!kareIcinde(v, kose)) {
            unsigned y0, u0, y1, u1;
            sekizAvx2(_mm256_castsi256_si128(v), anahtar, altSinir, ustSinir, y0, u0);
            sekizAvx2(_mm256_extracti128_si256(v, 1), anahtar, altSinir, ustSinir, y1, u1);
            y = static_cast<std::uint16_t>(y0 | y1 << 8);
            u = static_cast<std::uint16_t>(u0 | u1 << 8);
            tumu &= y;
        }
        std::memcpy(yakin + c / 8, &y, 2);
        std::memcpy(uzak + c / 8, &u, 2);
    }
    // The compiler does not always clear the upper halves here itself; left dirty, they slow down every
    // later instruction of the older encoding (all of the callers' scalar floating point) on some processors.
    _mm256_zeroupper();
    const bool kalanYakin = siniflandirTemel(s, n, cw, yakin, uzak, sn);
    return tumu == 0xFFFF && kalanYakin;
}
#endif

bool siniflandir(const std::uint8_t* s, int cw, std::uint8_t* yakin, std::uint8_t* uzak) {
    const Sinirlar& sn = sinirlar();
#ifdef KESICI_X86_AVX2
    if (avx2Var()) return siniflandirAvx2(s, cw, yakin, uzak, sn);
#endif
    return siniflandirTemel(s, 0, cw, yakin, uzak, sn);
}

// Whether bits lo .. lo + n - 1 (n <= 57) are all set.
inline bool hepsi(const std::uint8_t* bitler, int lo, int n) {
    std::uint64_t v;
    std::memcpy(&v, bitler + (lo >> 3), sizeof v);
    v >>= (lo & 7);
    const std::uint64_t maske = (std::uint64_t(1) << n) - 1;
    return (v & maske) == maske;
}

// A luma row's block kinds from those of its chroma rows: a block is all 0 or all 255 only when it is so
// in each of them. False when every block is all 0.
bool bloklariBirlestir(const std::uint8_t* __restrict u, const std::uint8_t* __restrict m,
                       const std::uint8_t* __restrict b, std::uint8_t* __restrict tur, int n) {
    unsigned hepsiBos = SatirAnahtari::bos;
    for (int k = 0; k < n; ++k) {
        tur[k] = static_cast<std::uint8_t>(u[k] & m[k] & b[k]);
        hepsiBos &= tur[k];
    }
    return !hepsiBos;
}

} // namespace

std::size_t SatirAnahtari::geciciBoyu(int w, int cw) {
    const std::size_t W = static_cast<std::size_t>(std::max(w, 0)),
                      C = static_cast<std::size_t>(std::max(cw, 0));
    const std::size_t nb = (W + blokGenisligi - 1) / blokGenisligi, ng = (C + grup - 1) / grup;
    const std::size_t bayt = 3 * nb + 3 * nb + 3 * ng + 2 * nb + 2 * (2 * ng + 8);
    return 3 * (C + W) + (bayt + sizeof(float) - 1) / sizeof(float);
}

SatirAnahtari::SatirAnahtari(const YuvKare& kare, std::vector<float>& satirlar)
    : kare_(kare), w_(std::max(kare.w, 0)), h_(std::max(kare.h, 0)), cw_(std::max(kare.cw, 0)),
      ch_(std::max(kare.ch, 0)), nb_((w_ + blokGenisligi - 1) / blokGenisligi), ng_((cw_ + grup - 1) / grup) {
    const std::size_t gerekli = geciciBoyu(w_, cw_);
    if (satirlar.size() < gerekli) satirlar.assign(gerekli, 0.0f);
    d_ = satirlar.data();
    halka_ = d_ + 3 * static_cast<std::size_t>(cw_);
    auto* bayt = reinterpret_cast<std::uint8_t*>(halka_ + 3 * static_cast<std::size_t>(w_));
    const auto al = [&bayt](std::size_t n) { return std::exchange(bayt, bayt + n); };
    satirTuru_ = al(3 * static_cast<std::size_t>(nb_));
    toplandi_ = al(3 * static_cast<std::size_t>(nb_));
    olculdu_ = al(3 * static_cast<std::size_t>(ng_));
    tur_ = al(2 * static_cast<std::size_t>(nb_));
    yakin_ = al(2 * static_cast<std::size_t>(ng_) + 8);
    uzak_ = al(2 * static_cast<std::size_t>(ng_) + 8);
}

void SatirAnahtari::satirHazirla(int r) {
    // Rows skipped by the caller are never looked at; the ring needs only the last three.
    hazir_ = std::max(hazir_, r - 3);
    while (hazir_ < r) {
        ++hazir_;
        const int k = hazir_ % 3;
        const std::uint8_t* satir = kare_.cTaban + static_cast<std::ptrdiff_t>(hazir_) * kare_.cAdim;
        if (hazir_ + 2 < ch_) // asked for two rows ahead, while the rows in between are keyed
            for (int x = 0; x < 2 * cw_; x += 64)
                __builtin_prefetch(satir + 2 * static_cast<std::ptrdiff_t>(kare_.cAdim) + x);
        std::uint8_t* tur = satirTuru_ + static_cast<std::size_t>(k) * nb_;
        bosSatir_[k] = siniflandir(satir, cw_, yakin_, uzak_);
        if (bosSatir_[k]) {
            std::memset(tur, bos, static_cast<std::size_t>(nb_));
        } else {
            for (int b = 0; b < nb_; ++b) {
                // A block's pixels read the samples of its columns and of the column on each side.
                const int lo = sutun(b * blokGenisligi - 1, w_, cw_);
                const int n = sutun(b * blokGenisligi + blokGenisligi, w_, cw_) - lo + 1;
                tur[b] = static_cast<std::uint8_t>((hepsi(yakin_, lo, n) ? bos : karisik) |
                                                   (hepsi(uzak_, lo, n) ? dolu : karisik));
            }
        }
        std::memset(toplandi_ + static_cast<std::size_t>(k) * nb_, 0, static_cast<std::size_t>(nb_));
        std::memset(olculdu_ + static_cast<std::size_t>(k) * ng_, 0, static_cast<std::size_t>(ng_));
    }
}

const float* SatirAnahtari::yatay(int r, int b0, int b1) {
    const int k = r % 3;
    float* hs = halka_ + static_cast<std::size_t>(k) * w_;
    float* d = d_ + static_cast<std::size_t>(k) * cw_;
    std::uint8_t* toplandi = toplandi_ + static_cast<std::size_t>(k) * nb_;
    std::uint8_t* olculdu = olculdu_ + static_cast<std::size_t>(k) * ng_;
    const std::uint8_t* satir = kare_.cTaban + static_cast<std::ptrdiff_t>(r) * kare_.cAdim;
    const float* tablo = uzaklik();
    for (int b = b0; b <= b1; ++b) {
        if (toplandi[b]) continue;
        const int x0 = b * blokGenisligi, x1 = std::min(x0 + blokGenisligi, w_) - 1;
        const int g1 = sutun(x1 + 1, w_, cw_) / grup;
        for (int g = sutun(x0 - 1, w_, cw_) / grup; g <= g1; ++g) {
            if (olculdu[g]) continue;
            const int c0 = g * grup, c1 = std::min(c0 + grup, cw_);
            if (avx2Var())
                uzaklikAvx2(satir, d, c0, c1, tablo);
            else
                uzaklikTemel(satir, d, c0, c1, tablo);
            olculdu[g] = 1;
        }
        yatayAralik(d, hs, x0, x1, w_, cw_);
        toplandi[b] = 1;
    }
    return hs;
}

bool SatirAnahtari::karisikBloklar(int y, std::uint8_t* cikti) {
    std::uint8_t* tur = tur_ + (y & 1) * static_cast<std::size_t>(nb_);
    if (w_ == 0 || cw_ == 0 || ch_ == 0) {
        std::memset(tur, bos, static_cast<std::size_t>(nb_));
        return false;
    }
    // U, M and B never go back and span at most two neighbouring chroma rows, so a ring of three holds them.
    const int U = std::min(std::max(y - 1, 0) / 2, ch_ - 1);
    const int M = std::min(y / 2, ch_ - 1);
    const int B = std::min(std::min(y + 1, h_ - 1) / 2, ch_ - 1);
    satirHazirla(B);
    if (bosSatir_[U % 3] && bosSatir_[M % 3] && bosSatir_[B % 3]) {
        std::memset(tur, bos, static_cast<std::size_t>(nb_));
        return false;
    }
    if (!bloklariBirlestir(satirTuru_ + static_cast<std::size_t>(U % 3) * nb_,
                           satirTuru_ + static_cast<std::size_t>(M % 3) * nb_,
                           satirTuru_ + static_cast<std::size_t>(B % 3) * nb_, tur, nb_))
        return false;
    for (int b = 0; b < nb_;) {
        if (tur[b] != karisik) {
            ++b;
            continue;
        }
        int son = b;
        while (son + 1 < nb_ && tur[son + 1] == karisik)
            ++son;
        const float* u = yatay(U, b, son);
        const float* m = yatay(M, b, son);
        const float* a = yatay(B, b, son);
        const int x0 = b * blokGenisligi, x1 = std::min((son + 1) * blokGenisligi, w_);
        satirAlfa(u + x0, m + x0, a + x0, cikti + x0, x1 - x0);
        b = son + 1;
    }
    return true;
}

void SatirAnahtari::bilinenBloklar(int y, std::uint8_t* cikti, int b0, int b1) const {
    // A run of blocks of one kind at a time.
    const std::uint8_t* tur = bloklar(y);
    for (int b = b0; b <= b1;) {
        int son = b;
        while (son + 1 <= b1 && tur[son + 1] == tur[b])
            ++son;
        if (tur[b] != karisik)
            std::fill(cikti + b * blokGenisligi, cikti + std::min((son + 1) * blokGenisligi, w_),
                      tur[b] == bos ? std::uint8_t(0) : std::uint8_t(255));
        b = son + 1;
    }
}

bool SatirAnahtari::satir(int y, std::uint8_t* cikti) {
    if (!karisikBloklar(y, cikti)) {
        std::fill_n(cikti, w_, std::uint8_t(0));
        return false;
    }
    bilinenBloklar(y, cikti, 0, nb_ - 1);
    return true;
}

} // namespace Anahtar

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
