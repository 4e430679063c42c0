#include "KareKesici/Analiz.h"

#include "KareKesici/Anahtar.h"
#include "KareKesici/Havuz.h"
#include "KareKesici/Islemci.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/OlcumBellegi.h"

#include <QFileInfo>
#include <algorithm>
#include <deque>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

KlipAnalizi& KlipAnalizi::operator=(const KlipAnalizi& o) {
    if (this == &o) return *this;
    olcumler.clear(); // while their memory lives; the copies take ordinary memory
    olcumler = o.olcumler;
    bellek = o.bellek;
    bilgi = o.bilgi;
    hw = o.hw, hh = o.hh, gw = o.gw, gh = o.gh;
    return *this;
}

KlipAnalizi& KlipAnalizi::operator=(KlipAnalizi&& o) noexcept {
    if (this == &o) return *this;
    olcumler.clear();
    olcumler = std::move(o.olcumler);
    bellek = std::move(o.bellek);
    bilgi = o.bilgi;
    hw = o.hw, hh = o.hh, gw = o.gw, gh = o.gh;
    return *this;
}

namespace Analiz {

namespace {

void izgaralar(const YuvKare& kare, KlipAnalizi& analiz) {
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    analiz.hw = w / 2;
    analiz.hh = h / 2;
    analiz.gw = w / 4;
    analiz.gh = h / 4;
}

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

// One frame's measurement into `olcum` (fresh, its lists in the memory they are to live in); the grids follow
// from the frame's size.
KESICI_GOVDE void olcumGovde(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa,
                             std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske) {
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    const int hw = w / 2, hh = h / 2, gw = w / 4, gh = h / 4;

    // The key is taken two rows at a time and summed at once: the full alpha plane is never needed here.
    Anahtar::SatirAnahtari anahtar(kare, gecici);
    if (alfa.size() < 2 * static_cast<std::size_t>(w)) alfa.resize(2 * static_cast<std::size_t>(w));

    const std::size_t yarimBoy = static_cast<std::size_t>(hw) * hh;
    if (yarimMaske.size() != yarimBoy) yarimMaske.assign(yarimBoy, 0);

    olcum.alt.assign(static_cast<std::size_t>(hw), -1);
    long long alanToplami = 0;
    int x0 = hw, y0 = hh, x1 = -1, y1 = -1;
    if (hh >= 1 && hw >= 1) {
        // Per row: the cell sums first (a plain loop the compiler vectorises), then the animal cells from
        // both ends of the row; most rows and most of each row are backdrop.
        std::vector<std::uint16_t> toplamlar(static_cast<std::size_t>(hw));
        std::uint16_t* __restrict t = toplamlar.data();
        for (int o = 0; o < hh; ++o) {
            const bool ustVar = anahtar.satir(2 * o, alfa.data());
            const bool altVar = anahtar.satir(2 * o + 1, alfa.data() + w);
            std::uint8_t* __restrict m = yarimMaske.data() + static_cast<std::size_t>(o) * hw;
            if (!ustVar && !altVar) { // backdrop throughout: no mask, no animal
                std::fill_n(m, hw, std::uint8_t(0));
                continue;
            }
            const std::uint8_t* __restrict ust = alfa.data();
            const std::uint8_t* __restrict alt = ust + w;
            std::uint32_t satirToplami = 0;
            for (int i = 0; i < hw; ++i) {
                const unsigned s = unsigned(ust[2 * i]) + ust[2 * i + 1] + alt[2 * i] + alt[2 * i + 1];
                t[i] = static_cast<std::uint16_t>(s);
                const unsigned deger = (s + 2) / 4;
                m[i] = static_cast<std::uint8_t>(deger);
                satirToplami += deger;
            }
            alanToplami += satirToplami;
            int ilk = 0;
            while (ilk < hw && t[ilk] < 162)
                ++ilk;
            if (ilk == hw) continue;
            int son = hw - 1;
            while (t[son] < 162)
                --son;
            x0 = std::min(x0, ilk);
            x1 = std::max(x1, son);
            y0 = std::min(y0, o);
            y1 = o;
            std::int16_t* __restrict a = olcum.alt.data();
            const auto satir = static_cast<std::int16_t>(o);
            for (int i = ilk; i <= son; ++i)
                a[i] = t[i] >= 162 ? satir : a[i];
        }
    }
    olcum.alan = static_cast<float>(alanToplami) / 255.0f;
    if (x1 >= 0) olcum.kutu = Olcum::Kutu{x0, y0, x1, y1};

    const std::size_t ceyrekBoy = static_cast<std::size_t>(gw) * gh;
    // Every byte is written below when the frame has a grid at all.
    olcum.gri.resize(ceyrekBoy);
    olcum.maske.resize(ceyrekBoy);
    if (w >= 4 && h >= 4) {
        // Column sums of the four luma rows of a block row first, then groups of four: both loops vectorise.
        std::vector<std::uint16_t> sutun(static_cast<std::size_t>(4 * gw));
        std::uint16_t* __restrict c = sutun.data();
        for (int u = 0; u < gh; ++u) {
            const std::uint8_t* __restrict r0 = kare.yTaban + static_cast<std::ptrdiff_t>(4 * u) * kare.yAdim;
            const std::uint8_t* __restrict r1 = r0 + kare.yAdim;
            const std::uint8_t* __restrict r2 = r1 + kare.yAdim;
            const std::uint8_t* __restrict r3 = r2 + kare.yAdim;
            for (int x = 0; x < 4 * gw; ++x)
                c[x] = static_cast<std::uint16_t>(r0[x] + r1[x] + r2[x] + r3[x]);
            std::uint8_t* __restrict g = olcum.gri.data() + static_cast<std::size_t>(u) * gw;
            std::uint8_t* __restrict mk = olcum.maske.data() + static_cast<std::size_t>(u) * gw;
            const std::uint8_t* __restrict m0 = yarimMaske.data() + static_cast<std::size_t>(2 * u) * hw;
            const std::uint8_t* __restrict m1 = m0 + hw;
            for (int j = 0; j < gw; ++j) {
                const unsigned toplam = unsigned(c[4 * j]) + c[4 * j + 1] + c[4 * j + 2] + c[4 * j + 3];
                g[j] = static_cast<std::uint8_t>((toplam + 8) / 16);
                const unsigned ms = unsigned(m0[2 * j]) + m0[2 * j + 1] + m1[2 * j] + m1[2 * j + 1];
                mk[j] = static_cast<std::uint8_t>((ms + 2) / 4);
            }
        }
    }
}

KESICI_AVX2 void olcumAvx2(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa,
                           std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske) {
    olcumGovde(kare, olcum, alfa, gecici, yarimMaske);
}

void olcumTemel(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa,
                std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske) {
    olcumGovde(kare, olcum, alfa, gecici, yarimMaske);
}

void kareyiOlc(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa, std::vector<float>& gecici,
               std::vector<std::uint8_t>& yarimMaske) {
    if (avx2Var())
        olcumAvx2(kare, olcum, alfa, gecici, yarimMaske);
    else
        olcumTemel(kare, olcum, alfa, gecici, yarimMaske);
}

// A measurement whose lists take their memory from `bellek` (ordinary memory without one).
Olcum bos(std::pmr::memory_resource* bellek) {
    if (!bellek) bellek = std::pmr::get_default_resource();
    return Olcum{std::nullopt, 0, std::pmr::vector<std::uint8_t>(bellek),
                 std::pmr::vector<std::uint8_t>(bellek), std::pmr::vector<std::int16_t>(bellek)};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

} // namespace

void kareOlc(const YuvKare& kare, KlipAnalizi& analiz, std::vector<std::uint8_t>& alfa,
             std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske) {
    izgaralar(kare, analiz);
    Olcum& o = analiz.olcumler.emplace_back(bos(analiz.bellek.get()));
    kareyiOlc(kare, o, alfa, gecici, yarimMaske);
}

KlipAnalizi olc(const QString& yol) {
    KareKesici::Havuz satirda(0, 1);
    return olc(yol, satirda);
}

KlipAnalizi olc(const QString& yol, KareKesici::Havuz& havuz, Butce* butce) {
    KlipAnalizi analiz;
    analiz.bellek = std::make_shared<KareKesici::OlcumBellegi>();
    // Frames are measured out of order on the pool; each task writes only its own entry, and a deque
    // keeps entries in place while the decoder appends.
    std::deque<Olcum> olcumler;
    long long tutulan = 0;
    const QString ad = QFileInfo(yol).fileName();
    KareKesici::YuvaVerici yuvalar(havuz);
    Klip::OkumaAyari ayar;
    ayar.cozucuIsParcacigi = havuz.cozucuIsParcacigi();
    ayar.kareBellegi = havuz.kareBellegi();
    ayar.hedef = [&yuvalar](int, int w, int h) { return yuvalar.yer(w, h); };
    KareKesici::IsGrubu grup(havuz);
    try {
        analiz.bilgi = Klip::oku(
            yol,
            [&](int i, const YuvKare& kare) {
                // A clip from outside may claim any length; the measurements stay in memory, so their count
                // and size are bounded, per clip and over the whole cut, instead of growing until the
                // process dies.
                const long long kareBasina = 2LL * (kare.w / 4) * (kare.h / 4) + 2LL * (kare.w / 2) + 64;
                tutulan += kareBasina;
                if (i >= enCokKare || tutulan > enCokBayt || (butce && !butce->al(kareBasina)))
                    throw KesimHatasi::klipOkunamadi(
                        ad + QStringLiteral(": klip çok uzun (%1 kareden fazla)").arg(i));
                if (grup.hataVar()) return false;
                izgaralar(kare, analiz);
                Olcum* hedef = &olcumler.emplace_back(bos(analiz.bellek.get()));
                grup.ekle(yuvalar.al(kare), [hedef](KareKesici::KareYuvasi& y) {
                    kareyiOlc(y.kare, *hedef, y.alfa, y.gecici, y.yarimMaske);
                });
                return true;
            },
            ayar);
    } catch (...) {
        grup.bekle(); // the tasks write into `olcumler`
        throw;
    }
    grup.bitir();
    analiz.olcumler.reserve(olcumler.size());
    for (Olcum& o : olcumler)
        analiz.olcumler.push_back(std::move(o));
    return analiz;
}

// Both comparisons run over whole quarter-grid images for every frame pair the rules look at (the loop
// search compares thousands of pairs), so they use the processor's sum of absolute byte differences: 16
// bytes per step, exact integer sums.
double fark(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::uint8_t* pa = a.data();
    const std::uint8_t* pb = b.data();
    std::uint64_t toplam = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    __m128i t = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + k));
        t = _mm_add_epi64(t, _mm_sad_epu8(x, y));
    }
    toplam = std::uint64_t(_mm_cvtsi128_si64(t)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(t, t)));
#endif
    for (; k < n; ++k)
        toplam += static_cast<std::uint32_t>(pa[k] > pb[k] ? pa[k] - pb[k] : pb[k] - pa[k]);
    return static_cast<double>(toplam) / static_cast<double>(a.empty() ? 1 : a.size());
}

double ayrisma(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::uint8_t* pa = a.data();
    const std::uint8_t* pb = b.data();
    std::uint64_t enAz = 0, enCok = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i sifir = _mm_setzero_si128();
    __m128i az = sifir, cok = sifir;
    for (; k + 16 <= n; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + k));
        az = _mm_add_epi64(az, _mm_sad_epu8(_mm_min_epu8(x, y), sifir));
        cok = _mm_add_epi64(cok, _mm_sad_epu8(_mm_max_epu8(x, y), sifir));
    }
    enAz =
        std::uint64_t(_mm_cvtsi128_si64(az)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(az, az)));
    enCok = std::uint64_t(_mm_cvtsi128_si64(cok)) +
            std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(cok, cok)));
#endif
    for (; k < n; ++k) {
        enAz += std::min(pa[k], pb[k]);
        enCok += std::max(pa[k], pb[k]);
    }
    if (enCok == 0) return 0;
    return 1.0 - static_cast<double>(enAz) / static_cast<double>(enCok);
}

double ortanca(std::vector<double> x) {
    if (x.empty()) return 0;
    std::sort(x.begin(), x.end());
    const std::size_t n = x.size();
    if (n % 2 == 1) return x[n / 2];
    return (x[n / 2 - 1] + x[n / 2]) * 0.5;
}

std::vector<double> yumusat(const std::vector<double>& x, int r) {
    if (r < 1 || x.empty()) return x;
    const int n = static_cast<int>(x.size());
    std::vector<double> y(x.size());
    for (int k = 0; k < n; ++k) {
        const int a = std::max(k - r, 0), b = std::min(k + r, n - 1);
        double toplam = 0;
        for (int i = a; i <= b; ++i)
            toplam += x[static_cast<std::size_t>(i)];
        y[static_cast<std::size_t>(k)] = toplam / (b - a + 1);
    }
    return y;
}

} // namespace Analiz
