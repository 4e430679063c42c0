#include "KareKesici/Yazici.h"

#include "KareKesici/Anahtar.h"
#include "KareKesici/Havuz.h"
#include "KareKesici/Islemci.h"
#include "KareKesici/KareSeti.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Klip.h"
#include "KareKesici/Png.h"
#include "Platform/media/LargePages.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

namespace Yazici {

namespace {

namespace fs = std::filesystem;
using KareSeti::tuvalGenisligi;
using KareSeti::tuvalYuksekligi;
constexpr std::size_t tuvalSatiri = std::size_t(tuvalGenisligi) * 4;
constexpr std::size_t tuvalBoyu = tuvalSatiri * tuvalYuksekligi;

fs::path yerelYol(const QString& yol) {
    return fs::path(yol.toStdString());
}

QString sistemHatasi(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message());
}

// Creates the plan folder and clears it of the frames of an earlier cut; other files stay.
void klasorHazirla(const QString& klasor) {
    const auto hata = [&klasor](const std::error_code& ec) {
        return KesimHatasi::yazilamadi(klasor + QStringLiteral(": ") + sistemHatasi(ec),
                                       platform::diskFault(ec));
    };
    std::error_code ec;
    const fs::path yol = yerelYol(klasor);
    fs::create_directories(yol, ec);
    if (ec) throw hata(ec);
    if (!fs::is_directory(yol, ec)) throw hata(ec ? ec : std::make_error_code(std::errc::not_a_directory));
    std::vector<fs::path> silinecek;
    for (fs::directory_iterator it(yol, ec), son; !ec && it != son; it.increment(ec)) {
        const QString uzanti = QString::fromStdString(it->path().extension().string()).toLower();
        if (uzanti == QLatin1String(".png")) silinecek.push_back(it->path());
    }
    if (ec) throw hata(ec);
    for (const auto& p : silinecek) {
        fs::remove_all(p, ec);
        if (ec) throw hata(ec);
    }
}

// Weights of one axis of the resampling: for each drawn pixel the source pixels it covers and their share.
// A triangle filter that widens with the reduction, so that downscaling averages every source pixel
// (no aliasing) and enlarging interpolates linearly. Every drawn pixel has `genislik` weights, those past
// its own `sayi` being zero: a zero weight times a pixel adds an exact zero, so loops of one fixed length
// give the sums of the pixel's own taps.
struct Eksen {
    int kaynak = -1, hedef = -1, d0 = 0, d1 = 0; // what the weights were made for
    int genislik = 1;                            // weights per drawn pixel
    std::vector<int> ilk;                        // first source pixel per drawn pixel
    std::vector<int> sayi;                       // source pixels per drawn pixel
    std::vector<float> agirlik;                  // `genislik` per drawn pixel, in order, summing to 1

    bool icin(int k, int h, int a, int b) const { return kaynak == k && hedef == h && d0 == a && d1 == b; }

    // Drawn pixels d0 … d1 − 1 of a drawn size `hedef` from a source of `kaynak` pixels.
    void kur(int kaynakBoy, int hedefBoy, int ilkCizilen, int sonCizilen) {
        kaynak = kaynakBoy, hedef = hedefBoy, d0 = ilkCizilen, d1 = sonCizilen;
        ilk.clear(), sayi.clear();
        const double oran = double(kaynak) / hedef;
        const double gen = std::max(oran, 1.0);
        // A drawn pixel's taps, then their weights: source pixels a … b − 1, each 1 − |distance| / gen.
        const auto taplar = [&](int d, int& a, int& b) {
            const double merkez = (d + 0.5) * oran;
            a = std::max(0, int(std::floor(merkez - gen + 0.5)));
            b = std::min(kaynak, int(std::floor(merkez + gen + 0.5)));
            return merkez;
        };
        const auto agirlik1 = [&](int x, double merkez) {
            const double t = std::abs((x + 0.5 - merkez) / gen);
            return t < 1 ? 1 - t : 0.0;
        };
        genislik = 1;
        for (int d = d0; d < d1; ++d) {
            int a, b;
            const double merkez = taplar(d, a, b);
            double toplam = 0;
            for (int x = a; x < b; ++x)
                toplam += agirlik1(x, merkez);
            if (toplam <= 0) { // cannot happen for a positive width; keep the nearest pixel then
                ilk.push_back(std::clamp(int(merkez), 0, kaynak - 1));
                sayi.push_back(1);
            } else {
                ilk.push_back(a);
                sayi.push_back(b - a);
            }
            genislik = std::max(genislik, sayi.back());
        }
        agirlik.assign(ilk.size() * size_t(genislik), 0.f);
        for (int d = d0; d < d1; ++d) {
            const size_t i = size_t(d - d0);
            float* pay = agirlik.data() + i * size_t(genislik);
            int a, b;
            const double merkez = taplar(d, a, b);
            double toplam = 0;
            for (int x = a; x < b; ++x)
                toplam += agirlik1(x, merkez);
            if (toplam <= 0) {
                pay[0] = 1.f;
                continue;
            }
            for (int x = a; x < b; ++x)
                pay[x - a] = float(agirlik1(x, merkez) / toplam);
        }
    }

    const float* agirliklar(int i) const { return agirlik.data() + size_t(i) * size_t(genislik); }
};

// Memory that grows without keeping or initialising what it held: every user writes what it reads.
template <class T> class Tampon {
public:
    T* al(std::size_t n) {
        if (n > boy_) {
            p_.reset();
            p_.reset(new T[n]);
            boy_ = n;
        }
        return p_.get();
    }

private:
    std::unique_ptr<T[]> p_;
    std::size_t boy_ = 0;
};

// Straight alpha of a premultiplied channel, as a table by alpha and channel: c × 255 / a rounded to
// nearest and capped at 255; pixels of alpha 0 or 255 stay as they are.
const std::uint8_t* duzTablosu() {
    static const std::unique_ptr<std::uint8_t[]> tablo = [] {
        auto t = std::make_unique<std::uint8_t[]>(256 * 256);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                t[a * 256 + c] = a == 0 || a == 255 ? std::uint8_t(c)
                                                    : std::uint8_t(std::min(255u, (c * 255u + a / 2) / a));
        return t;
    }();
    return tablo.get();
}

// Bytes of a float sum: rounded half up and clamped.
KESICI_GOVDE void baytlaGovde(const float* __restrict v, std::uint8_t* __restrict cikti, int n) {
    for (int i = 0; i < n; ++i)
        cikti[i] = std::uint8_t(std::clamp(int(v[i] + 0.5f), 0, 255));
}

// acc[i] = (acc[i] + w × satir[i]), or w × satir[i] when the sum starts.
KESICI_GOVDE void ekleGovde(float* __restrict acc, const float* __restrict satir, float w, int n, bool ilk) {
    if (ilk)
        for (int i = 0; i < n; ++i)
            acc[i] = w * satir[i];
    else
        for (int i = 0; i < n; ++i)
            acc[i] += w * satir[i];
}

// The colour conversion of `piksel` and of its eight-pixel form: Y' = (y − 16) · luma, R = Y' + r · v,
// G = Y' − gu · u − gv · v, B = Y' + b · u (u, v: chroma − 128), then green kept at most
// yesilR · R + yesilB · B.
struct Matris {
    float r, gu, gv, b;
};
constexpr Matris bt601Matrisi{1.596f, 0.392f, 0.813f, 2.017f};
constexpr Matris bt709Matrisi{1.793f, 0.213f, 0.533f, 2.112f};
constexpr float luma = 1.164f, yesilR = 0.7f, yesilB = 0.27f;

#ifdef KESICI_X86_AVX2
KESICI_AVX2 void baytlaAvx2(const float* v, std::uint8_t* cikti, int n) {
    baytlaGovde(v, cikti, n);
}
KESICI_AVX2 void ekleAvx2(float* acc, const float* satir, float w, int n, bool ilk) {
    ekleGovde(acc, satir, w, n, ilk);
}

// The horizontal pass of one row for drawn pixels whose taps start at `ilk[i]` (pixels of `satir`): four
// channels at once, the taps in order, so each channel's sum is the scalar one.
KESICI_AVX2 void yatayAvx2(const std::uint8_t* satir, const int* ilk, const float* agirlik, int genislik,
                           int n, float* cikti) {
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = satir + size_t(ilk[i]) * 4;
        const float* w = agirlik + size_t(i) * size_t(genislik);
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < genislik; ++k) {
            std::int32_t px;
            std::memcpy(&px, p + 4 * k, 4);
            const __m128 f = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(px)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_broadcast_ss(w + k), f));
        }
        _mm_storeu_ps(cikti + 4 * size_t(i), acc);
    }
}

// Eight bytes as floats.
KESICI_AVX2 inline __m256 sekizKayan(__m128i sekizBayt) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(sekizBayt));
}

// int(k × a + 0.5), truncated as the scalar cast does.
KESICI_AVX2 inline __m256i carpYuvarla(__m256 k, __m256 a, __m256 yarim) {
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(k, a), yarim));
}

// `piksel` for eight pixels at a time from an even column x, while x + 8 <= son (son <= 2 cw keeps the
// chroma in the row); column c goes to cikti[4 (c − x0)]. The same single-precision operations in the same
// order, so the same bytes. Returns the first column left.
KESICI_AVX2 int donusturAvx2(const std::uint8_t* ys, const std::uint8_t* cs, const std::uint8_t* as, int x,
                             int son, bool bt601, std::uint8_t* cikti, int x0) {
    const Matris& m = bt601 ? bt601Matrisi : bt709Matrisi;
    const __m256 kr = _mm256_set1_ps(m.r), kgu = _mm256_set1_ps(m.gu), kgv = _mm256_set1_ps(m.gv),
                 kb = _mm256_set1_ps(m.b);
    const __m256 ky = _mm256_set1_ps(luma), on6 = _mm256_set1_ps(16.f), yuz28 = _mm256_set1_ps(128.f);
    const __m256 sifir = _mm256_setzero_ps(), tavan = _mm256_set1_ps(255.f), yarim = _mm256_set1_ps(0.5f);
    const __m256 kR = _mm256_set1_ps(yesilR), kB = _mm256_set1_ps(yesilB);
    // Each pixel pair shares one Cb, Cr pair: Cb of pixels 2k and 2k + 1 is chroma byte 2k, Cr byte 2k + 1.
    const __m128i cbSira = _mm_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i crSira = _mm_setr_epi8(1, 1, 3, 3, 5, 5, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    for (; x + 8 <= son; x += 8) {
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cs + x));
        const __m128i ab = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(as + x));
        const __m256 Y = _mm256_mul_ps(
            _mm256_sub_ps(sekizKayan(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + x))), on6), ky);
        const __m256 u = _mm256_sub_ps(sekizKayan(_mm_shuffle_epi8(c, cbSira)), yuz28);
        const __m256 v = _mm256_sub_ps(sekizKayan(_mm_shuffle_epi8(c, crSira)), yuz28);
        __m256 R = _mm256_add_ps(Y, _mm256_mul_ps(kr, v));
        __m256 G = _mm256_sub_ps(_mm256_sub_ps(Y, _mm256_mul_ps(kgu, u)), _mm256_mul_ps(kgv, v));
        __m256 B = _mm256_add_ps(Y, _mm256_mul_ps(kb, u));
        R = _mm256_min_ps(_mm256_max_ps(R, sifir), tavan);
        G = _mm256_min_ps(_mm256_max_ps(G, sifir), tavan);
        B = _mm256_min_ps(_mm256_max_ps(B, sifir), tavan);
        G = _mm256_min_ps(G, _mm256_add_ps(_mm256_mul_ps(kR, R), _mm256_mul_ps(kB, B)));
        const __m256i ai = _mm256_cvtepu8_epi32(ab);
        const __m256 a = _mm256_div_ps(_mm256_cvtepi32_ps(ai), tavan);
        const __m256i rgba = _mm256_or_si256(
            _mm256_or_si256(carpYuvarla(R, a, yarim), _mm256_slli_epi32(carpYuvarla(G, a, yarim), 8)),
            _mm256_or_si256(_mm256_slli_epi32(carpYuvarla(B, a, yarim), 16), _mm256_slli_epi32(ai, 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cikti + 4 * size_t(x - x0)), rgba);
    }
    return x;
}
#endif

void baytla(const float* v, std::uint8_t* cikti, int n) {
#ifdef KESICI_X86_AVX2
    if (avx2Var()) return baytlaAvx2(v, cikti, n);
#endif
    baytlaGovde(v, cikti, n);
}

void ekle(float* acc, const float* satir, float w, int n, bool ilk) {
#ifdef KESICI_X86_AVX2
    if (avx2Var()) return ekleAvx2(acc, satir, w, n, ilk);
#endif
    ekleGovde(acc, satir, w, n, ilk);
}

void yatay(const std::uint8_t* satir, const int* ilk, const float* agirlik, int genislik, int n,
           float* cikti) {
#ifdef KESICI_X86_AVX2
    if (avx2Var()) return yatayAvx2(satir, ilk, agirlik, genislik, n, cikti);
#endif
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = satir + size_t(ilk[i]) * 4;
        const float* w = agirlik + size_t(i) * size_t(genislik);
        float t[4] = {};
        for (int k = 0; k < genislik; ++k, p += 4)
            for (int c = 0; c < 4; ++c)
                t[c] += w[k] * p[c];
        std::copy(t, t + 4, cikti + 4 * size_t(i));
    }
}

// First and last non-zero byte of n bytes; {n, -1} when all are zero.
std::pair<int, int> doluAralik(const std::uint8_t* p, int n) {
    int a = 0;
    for (std::uint64_t s; a + 8 <= n; a += 8) {
        std::memcpy(&s, p + a, 8);
        if (s) break;
    }
    while (a < n && p[a] == 0)
        ++a;
    if (a == n) return {n, -1};
    int b = n - 1;
    for (std::uint64_t s; b - 7 > a; b -= 8) {
        std::memcpy(&s, p + b - 7, 8);
        if (s) break;
    }
    while (p[b] == 0)
        --b;
    return {a, b};
}

} // namespace

std::array<std::uint8_t, 4> piksel(int y, int cb, int cr, int alfa, bool bt601) {
    if (alfa == 0) return {0, 0, 0, 0};
    const Matris& m = bt601 ? bt601Matrisi : bt709Matrisi;
    const float Y = float(y - 16) * luma;
    const float u = float(cb - 128), v = float(cr - 128);
    float R = Y + m.r * v;
    float G = Y - m.gu * u - m.gv * v;
    float B = Y + m.b * u;
    R = std::clamp(R, 0.f, 255.f);
    G = std::clamp(G, 0.f, 255.f);
    B = std::clamp(B, 0.f, 255.f);
    // Light bounced off the green backdrop tints fur green; no natural colour is greener than this.
    G = std::min(G, yesilR * R + yesilB * B);
    const float a = float(alfa) / 255.f;
    return {std::uint8_t(int(R * a + 0.5f)), std::uint8_t(int(G * a + 0.5f)), std::uint8_t(int(B * a + 0.5f)),
            std::uint8_t(alfa)};
}

void satirDonustur(const YuvKare& kare, int y, const std::uint8_t* alfa, int x0, int x1,
                   std::uint8_t* cikti) {
    const std::uint8_t* ys = kare.yTaban + size_t(y) * kare.yAdim;
    const std::uint8_t* cs = kare.cTaban + size_t(std::min(y / 2, kare.ch - 1)) * kare.cAdim;
    const auto tek = [&](int x) {
        const std::uint8_t* c = cs + 2 * std::min(x / 2, kare.cw - 1);
        const auto p = piksel(ys[x], c[0], c[1], alfa[x], kare.bt601);
        std::memcpy(cikti + 4 * size_t(x - x0), p.data(), 4);
    };
    int x = x0;
#ifdef KESICI_X86_AVX2
    if (avx2Var()) {
        if (x % 2 != 0 && x < x1) tek(x++);
        x = donusturAvx2(ys, cs, alfa, x, std::min(x1, 2 * kare.cw), kare.bt601, cikti, x0);
    }
#endif
    for (; x < x1; ++x)
        tek(x);
}

int ciziliBoy(double s, int kenar) {
    return int(KareSeti::yuvarla(s * kenar / 2)) * 2;
}

// The canvas and the keyed frame live in one block of huge pages: the first touch of fresh memory is
// costly, and this is the bulk of what a writer thread touches. The rest is a few rows.
struct KareCizici::Ic {
    const YuvKare* kare = nullptr;
    platform::LargeBlock blok;
    std::uint8_t* tuval = nullptr; // straight RGBA, zero outside `cizilen`
    std::uint8_t* alfa = nullptr;  // the key's alpha plane; rows anahtarIlk … anahtarSon − 1 are keyed
    Dikdortgen cizilen;            // the canvas rectangle drawn last
    int anahtarIlk = 0, anahtarSon = 0;
    std::vector<float> anahtarSatirlari;
    std::vector<int> solDolu, sagDolu; // per keyed row: its first and last non-zero alpha (sag < sol: none)
    Dikdortgen gorunur;                // the keyed rows' non-zero alpha, bounding rectangle

    // The last weights made, reused while plans repeat: one cache per direction, so that looking up one
    // never replaces the other in use.
    struct EksenBellegi {
        std::array<Eksen, 4> eksenler;
        std::size_t siradaki = 0;

        const Eksen& eksen(int kaynak, int hedef, int d0, int d1) {
            for (const Eksen& e : eksenler)
                if (e.icin(kaynak, hedef, d0, d1)) return e;
            Eksen& e = eksenler[siradaki++ % eksenler.size()];
            e.kur(kaynak, hedef, d0, d1);
            return e;
        }
    };
    EksenBellegi yatayEksenler, dikeyEksenler;

    // One drawing: the premultiplied source row, the horizontal sums of the rows in use (a ring) and the
    // vertical sums of one drawn row.
    Tampon<std::uint8_t> kaynakSatiri;
    Tampon<float> halka;
    std::vector<int> halkaSatiri; // the source row each ring row holds (−1: none)
    std::vector<char> halkaBos;   // whether that row's sums are all zero
    Tampon<int> ilkGoreli;
    const int* ilkTaplar = nullptr; // per drawn column i0 … i1 − 1 of the drawing under way (in ilkGoreli)
    Tampon<float> dikey;
    Tampon<std::uint8_t> baytlar;

    void blokHazirla(std::size_t alfaBoyu) {
        const std::size_t gereken = tuvalBoyu + alfaBoyu;
        if (blok.data() && blok.size() >= gereken) return;
        tuval = nullptr, alfa = nullptr;
        blok = {}; // the old block goes before the larger one is mapped
        // A fresh block is all zero: so is the canvas.
        blok = platform::LargeBlock(gereken);
        if (!blok.data()) throw KesimHatasi::yazilamadi(QStringLiteral("tuval açılamadı"));
        tuval = blok.data();
        alfa = tuval + tuvalBoyu;
        cizilen = {};
    }

    // Canvas columns X0 … X1 − 1 and rows Y0 … Y1 − 1 that `yer` covers, and their axes; false when none.
    struct Kapsam {
        int X0, X1, Y0, Y1;
        const Eksen* ex;
        const Eksen* ey;
    };
    bool kapsam(const Yerlesim& yer, Kapsam& k, bool yatayDa) {
        const int W = ciziliBoy(yer.olcek, kare->w), H = ciziliBoy(yer.olcek, kare->h);
        k.X0 = std::max(0, yer.ox), k.X1 = std::min(tuvalGenisligi, yer.ox + W);
        k.Y0 = std::max(0, yer.oy), k.Y1 = std::min(tuvalYuksekligi, yer.oy + H);
        if (k.X0 >= k.X1 || k.Y0 >= k.Y1 || kare->w <= 0 || kare->h <= 0) return false;
        k.ey = &dikeyEksenler.eksen(kare->h, H, k.Y0 - yer.oy, k.Y1 - yer.oy);
        k.ex = yatayDa ? &yatayEksenler.eksen(kare->w, W, k.X0 - yer.ox, k.X1 - yer.ox) : nullptr;
        return true;
    }

    // The horizontal sums of source row y for drawn columns i0 … i1 − 1 of `ex`, from source columns
    // kx0 … kx1 − 1 only (the others are transparent), into `cikis`. False when they are all zero.
    bool yatayTopla(const Eksen& ex, int i0, int i1, int kx0, int kx1, int y, float* cikis) {
        const int w = kare->w;
        const int s0 = std::max(solDolu[size_t(y - anahtarIlk)], kx0);
        const int s1 = std::min(sagDolu[size_t(y - anahtarIlk)], kx1 - 1);
        const int gen = i1 - i0;
        if (s1 < s0) return false;
        // Source pixel x lies at kaynak[x − L]; every tap of a drawn pixel that reaches s0 … s1 lies within
        // `pay` pixels of it, and those outside s0 … s1 are zero.
        const int pay = ex.genislik;
        const int L = kx0 - pay;
        std::uint8_t* kaynak = kaynakSatiri.al(size_t(kx1 - kx0 + 2 * pay) * 4);
        std::memset(kaynak + size_t(s0 - pay - L) * 4, 0, size_t(pay) * 4);
        std::memset(kaynak + size_t(s1 + 1 - L) * 4, 0, size_t(pay) * 4);
        satirDonustur(*kare, y, alfa + size_t(y) * w, s0, s1 + 1, kaynak + size_t(s0 - L) * 4);
        // Drawn pixels whose taps reach s0 … s1, a run as the taps move right with the drawn pixel.
        int a = i0, b = i1;
        while (a < b && ex.ilk[size_t(a)] + ex.sayi[size_t(a)] <= s0)
            ++a;
        while (b > a && ex.ilk[size_t(b - 1)] > s1)
            --b;
        std::fill(cikis, cikis + size_t(a - i0) * 4, 0.f);
        std::fill(cikis + size_t(b - i0) * 4, cikis + size_t(gen) * 4, 0.f);
        yatay(kaynak, ilkTaplar + (a - i0), ex.agirliklar(a), ex.genislik, b - a, cikis + size_t(a - i0) * 4);
        return true;
    }
};

KareCizici::KareCizici() : ic_(std::make_unique<Ic>()) {}
KareCizici::~KareCizici() = default;

const std::uint8_t* KareCizici::tuval() const {
    return ic_->tuval;
}

void KareCizici::hazirla(const YuvKare& kare, const std::vector<Yerlesim>& yerler) {
    Ic& s = *ic_;
    s.kare = &kare;
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    s.blokHazirla(size_t(w) * size_t(h));
    s.gorunur = {};
    s.anahtarIlk = s.anahtarSon = 0;
    // Only the source rows some drawn row reaches are keyed: no other pixel shows on the canvas.
    int ilk = h, son = 0;
    for (const Yerlesim& yer : yerler) {
        Ic::Kapsam k;
        if (!s.kapsam(yer, k, false)) continue;
        for (int j = 0; j < k.Y1 - k.Y0; ++j)
            ilk = std::min(ilk, k.ey->ilk[size_t(j)]),
            son = std::max(son, k.ey->ilk[size_t(j)] + k.ey->sayi[size_t(j)]);
    }
    if (ilk >= son || w == 0 || kare.cw <= 0 || kare.ch <= 0) return;
    s.anahtarIlk = ilk, s.anahtarSon = son;
    s.solDolu.resize(size_t(son - ilk));
    s.sagDolu.resize(size_t(son - ilk));
    Anahtar::SatirAnahtari anahtar(kare, s.anahtarSatirlari);
    Dikdortgen& g = s.gorunur;
    g = {w, h, -1, -1};
    for (int y = ilk; y < son; ++y) {
        std::uint8_t* satir = s.alfa + size_t(y) * w;
        const auto [a, b] = anahtar.satir(y, satir) ? doluAralik(satir, w) : std::pair{w, -1};
        s.solDolu[size_t(y - ilk)] = a, s.sagDolu[size_t(y - ilk)] = b;
        if (b < a) continue;
        g.x0 = std::min(g.x0, a), g.x1 = std::max(g.x1, b);
        g.y0 = std::min(g.y0, y), g.y1 = y;
    }
    if (g.x1 < g.x0) g = {};
}

Dikdortgen KareCizici::ciz(const Yerlesim& yer) {
    Ic& s = *ic_;
    // The canvas is zero outside the rectangle drawn last; until the new one is drawn it counts as whole.
    for (int r = s.cizilen.y0; r <= s.cizilen.y1; ++r)
        std::memset(s.tuval + size_t(r) * tuvalSatiri + size_t(s.cizilen.x0) * 4, 0,
                    size_t(s.cizilen.x1 - s.cizilen.x0 + 1) * 4);
    s.cizilen = {0, 0, tuvalGenisligi - 1, tuvalYuksekligi - 1};
    const Dikdortgen& g = s.gorunur;
    Ic::Kapsam k;
    if (g.x1 < g.x0 || !s.kapsam(yer, k, true)) return s.cizilen = {};
    const Eksen& ex = *k.ex;
    const Eksen& ey = *k.ey;
    const auto kesisir = [](const Eksen& e, int i, int a, int b) {
        return e.ilk[size_t(i)] <= b && e.ilk[size_t(i)] + e.sayi[size_t(i)] - 1 >= a;
    };
    // Drawn columns and rows that reach visible source pixels.
    int i0 = 0, i1 = k.X1 - k.X0, j0 = 0, j1 = k.Y1 - k.Y0;
    while (i0 < i1 && !kesisir(ex, i0, g.x0, g.x1))
        ++i0;
    while (i1 > i0 && !kesisir(ex, i1 - 1, g.x0, g.x1))
        --i1;
    while (j0 < j1 && !kesisir(ey, j0, g.y0, g.y1))
        ++j0;
    while (j1 > j0 && !kesisir(ey, j1 - 1, g.y0, g.y1))
        --j1;
    if (i0 >= i1 || j0 >= j1) return s.cizilen = {};
    // Source columns and rows that reach those.
    int kx0 = g.x1 + 1, kx1 = g.x0;
    for (int i = i0; i < i1; ++i)
        kx0 = std::min(kx0, ex.ilk[size_t(i)]), kx1 = std::max(kx1, ex.ilk[size_t(i)] + ex.sayi[size_t(i)]);
    kx0 = std::max(kx0, g.x0), kx1 = std::min(kx1, g.x1 + 1);
    const int ky0 = std::max(g.y0, s.anahtarIlk), ky1 = std::min(g.y1 + 1, s.anahtarSon);
    // Each drawn column's first tap, counted from where `yatayTopla` lays the source row out: the same for
    // every row of this drawing.
    int* ilk = s.ilkGoreli.al(size_t(i1 - i0));
    for (int i = i0; i < i1; ++i)
        ilk[i - i0] = ex.ilk[size_t(i)] - (kx0 - ex.genislik);
    s.ilkTaplar = ilk;

    const int gen = i1 - i0;
    const size_t satirFloat = size_t(gen) * 4;
    // Ring of the horizontal sums: a drawn row's taps span at most `genislik` source rows, and drawn rows
    // move down the source, so each source row is summed once.
    const int halkaBoyu = ey.genislik;
    float* halka = s.halka.al(size_t(halkaBoyu) * satirFloat);
    s.halkaSatiri.assign(size_t(halkaBoyu), -1);
    s.halkaBos.assign(size_t(halkaBoyu), 1);
    float* dikey = s.dikey.al(satirFloat);
    std::uint8_t* baytlar = s.baytlar.al(satirFloat);
    const std::uint8_t* duz = duzTablosu();
    for (int j = j0; j < j1; ++j) {
        const int a = std::max(ey.ilk[size_t(j)], ky0);
        const int b = std::min(ey.ilk[size_t(j)] + ey.sayi[size_t(j)], ky1);
        const float* w = ey.agirliklar(j) + (a - ey.ilk[size_t(j)]);
        bool bos = true;
        for (int y = a; y < b; ++y) {
            const size_t h = size_t(y % halkaBoyu);
            float* satir = halka + h * satirFloat;
            if (s.halkaSatiri[h] != y) {
                s.halkaSatiri[h] = y;
                s.halkaBos[h] = !s.yatayTopla(ex, i0, i1, kx0, kx1, y, satir);
            }
            // Rows of zeros add exact zeros; the sum goes on in the same order without them.
            if (s.halkaBos[h]) continue;
            ekle(dikey, satir, w[y - a], int(satirFloat), bos);
            bos = false;
        }
        if (bos) continue; // the canvas row is zero already
        baytla(dikey, baytlar, int(satirFloat));
        std::uint8_t* hedef = s.tuval + size_t(k.Y0 + j) * tuvalSatiri + size_t(k.X0 + i0) * 4;
        for (int i = 0; i < gen; ++i) {
            const std::uint8_t* p = baytlar + 4 * size_t(i);
            const std::uint8_t* t = duz + size_t(p[3]) * 256;
            hedef[4 * i] = t[p[0]], hedef[4 * i + 1] = t[p[1]], hedef[4 * i + 2] = t[p[2]];
            hedef[4 * i + 3] = p[3];
        }
    }
    return s.cizilen = {k.X0 + i0, k.Y0 + j0, k.X0 + i1 - 1, k.Y0 + j1 - 1};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

std::vector<int> yaz(const QString& klip, const std::vector<HareketPlani>& planlar, const QString& cikti,
                     const std::function<void()>& kareBitti, KareKesici::Havuz* havuz,
                     const KlipBilgisi* bilinen) {
    if (!havuz) {
        KareKesici::Havuz satirda(0, 1);
        return yaz(klip, planlar, cikti, kareBitti, &satirda, bilinen);
    }
    const QDir kok(cikti);

    // Requests per source frame, in the order plans and positions are listed.
    struct Istek {
        size_t plan;
        size_t sira;
    };
    std::vector<std::vector<Istek>> istekler;
    int sonGerekli = -1;
    for (size_t i = 0; i < planlar.size(); ++i) {
        klasorHazirla(kok.filePath(planlar[i].ad));
        for (size_t j = 0; j < planlar[i].kareler.size(); ++j) {
            const int k = planlar[i].kareler[j].kaynak;
            if (k < 0) continue;
            if (size_t(k) >= istekler.size()) istekler.resize(size_t(k) + 1);
            istekler[size_t(k)].push_back({i, j});
            sonGerekli = std::max(sonGerekli, k);
        }
    }
    std::unique_ptr<std::atomic<int>[]> yazilan(new std::atomic<int>[planlar.size()]());
    const auto sonuc = [&] {
        std::vector<int> v(planlar.size());
        for (size_t i = 0; i < planlar.size(); ++i)
            v[i] = yazilan[i].load();
        return v;
    };
    if (sonGerekli < 0) return sonuc();

    // Each needed frame is decoded straight into a slot and keyed, converted, drawn and encoded
    // on the pool, while decoding goes on; every frame's files depend on that frame alone. Each thread
    // draws with buffers of its own, kept for every frame it draws.
    const auto kareYaz = [&](KareKesici::KareYuvasi& y, int n) {
        struct Atolye {
            KareCizici cizici;
            std::vector<std::uint8_t> satirTamponu;
        };
        thread_local Atolye atolye;
        std::vector<Yerlesim> yerler;
        for (const Istek& istek : istekler[size_t(n)]) {
            const KarePlani& f = planlar[istek.plan].kareler[istek.sira];
            yerler.push_back({planlar[istek.plan].olcek, f.ox, f.oy});
        }
        atolye.cizici.hazirla(y.kare, yerler);
        for (size_t i = 0; i < yerler.size(); ++i) {
            const Istek& istek = istekler[size_t(n)][i];
            const HareketPlani& plan = planlar[istek.plan];
            const Dikdortgen cizilen = atolye.cizici.ciz(yerler[i]);
            const QString dosya =
                kok.filePath(plan.ad + QLatin1Char('/') + KareSeti::kareDosyaAdi(int(istek.sira)));
            const QByteArray png =
                Png::kodla(atolye.cizici.tuval(), tuvalGenisligi, tuvalYuksekligi, int(tuvalSatiri),
                           cizilen.x0, cizilen.y0, cizilen.x1 + 1, cizilen.y1 + 1, atolye.satirTamponu);
            // Unbuffered: the frame goes out in one write, and a disk that fills up says so at once.
            QFile cikis(dosya);
            const auto hata = [&] { return KesimHatasi::yazilamadi(dosya, platform::diskFault(cikis)); };
            if (!cikis.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
                !platform::writeAll(cikis, png))
                throw hata();
            cikis.close();
            if (cikis.error() != QFileDevice::NoError) throw hata();
            ++yazilan[istek.plan];
            if (kareBitti) kareBitti();
        }
    };

    // Needed frames are decoded straight into a free slot; the others are only counted.
    KareKesici::YuvaVerici yuvalar(*havuz);
    Klip::OkumaAyari ayar;
    ayar.cozmeBellegi = havuz->cozmeBellegi();
    ayar.gerekli = [&istekler](int n) { return n < int(istekler.size()) && !istekler[size_t(n)].empty(); };
    ayar.hedef = [&yuvalar](int, int w, int h) { return yuvalar.yer(w, h); };
    ayar.bilinen = bilinen;
    ayar.ilkGerekli = int(std::find_if(istekler.begin(), istekler.end(),
                                       [](const std::vector<Istek>& v) { return !v.empty(); }) -
                          istekler.begin());
    KareKesici::IsGrubu grup(*havuz);
    try {
        Klip::oku(
            klip,
            [&](int n, const YuvKare& kare) {
                if (grup.hataVar()) return false; // a frame failed: its error ends the writer
                // Only frames with requests reach here.
                grup.ekle(yuvalar.al(kare), [&kareYaz, n](KareKesici::KareYuvasi& y) { kareYaz(y, n); });
                return n < sonGerekli;
            },
            ayar);
    } catch (...) {
        grup.bekle(); // the tasks use this call's plans and requests
        throw;
    }
    grup.bitir();
    return sonuc();
}

} // namespace Yazici
