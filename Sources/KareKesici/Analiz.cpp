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

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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

void izgaraBoylari(const YuvKare& kare, KlipAnalizi& analiz) {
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

// Mean luma of the quarter-grid blocks j0 … gw − 1 of one block row (rows r0 .. r3), block by block.
KESICI_GOVDE void griSatiriGenel(const std::uint8_t* __restrict r0, const std::uint8_t* __restrict r1,
                                 const std::uint8_t* __restrict r2, const std::uint8_t* __restrict r3,
                                 std::uint8_t* __restrict g, int j0, int gw) {
    for (int j = j0; j < gw; ++j) {
        unsigned toplam = 0;
        for (int k = 4 * j; k < 4 * j + 4; ++k)
            toplam += unsigned(r0[k]) + r1[k] + r2[k] + r3[k];
        g[j] = static_cast<std::uint8_t>((toplam + 8) / 16);
    }
}

#ifdef KESICI_X86_AVX2
KESICI_AVX2 inline __m256i dortlu(__m256i r0, __m256i r1, __m256i r2, __m256i r3) {
    const __m256i bir8 = _mm256_set1_epi8(1), bir16 = _mm256_set1_epi16(1);
    __m256i t = _mm256_add_epi16(_mm256_maddubs_epi16(r0, bir8), _mm256_maddubs_epi16(r1, bir8));
    t = _mm256_add_epi16(t, _mm256_maddubs_epi16(r2, bir8));
    t = _mm256_add_epi16(t, _mm256_maddubs_epi16(r3, bir8));
    const __m256i toplam = _mm256_madd_epi16(t, bir16); // eight blocks of 4 x 4 bytes
    return _mm256_srli_epi32(_mm256_add_epi32(toplam, _mm256_set1_epi32(8)), 4);
}

KESICI_AVX2 inline __m256i yukle(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KESICI_AVX2 void griSatiriAvx2(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2,
                               const std::uint8_t* r3, std::uint8_t* g, int gw) {
    int j = 0;
    for (; j + 16 <= gw; j += 16) {
        const int x = 4 * j;
        const __m256i a = dortlu(yukle(r0 + x), yukle(r1 + x), yukle(r2 + x), yukle(r3 + x));
        const __m256i b =
            dortlu(yukle(r0 + x + 32), yukle(r1 + x + 32), yukle(r2 + x + 32), yukle(r3 + x + 32));
        // Packing works within 128-bit halves: blocks come out as a0-3 b0-3 a4-7 b4-7.
        const __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        const __m128i q = _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + j), q);
    }
    griSatiriGenel(r0, r1, r2, r3, g, j, gw);
}
#endif

void griSatiri(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2, const std::uint8_t* r3,
               std::uint8_t* g, int gw) {
#ifdef KESICI_X86_AVX2
    if (avx2Var()) return griSatiriAvx2(r0, r1, r2, r3, g, gw);
#endif
    griSatiriGenel(r0, r1, r2, r3, g, 0, gw);
}

// The running facts of one frame's half-grid cells.
struct Hucreler {
    long long alan = 0;
    int x0, y0, x1 = -1, y1 = -1;
    std::int16_t* alt;
};

// Cells i0 .. i1 - 1 of half-grid row o from its two alpha rows: masks into m, the rest into `h`. A plain
// loop the compiler vectorises for the sums, then the animal cells from both ends of the range.
KESICI_GOVDE void hucreler(const std::uint8_t* __restrict ust, const std::uint8_t* __restrict alt,
                           std::uint8_t* __restrict m, std::uint16_t* __restrict t, int i0, int i1, int o,
                           Hucreler& h) {
    std::uint32_t toplam = 0;
    for (int i = i0; i < i1; ++i) {
        const unsigned s = unsigned(ust[2 * i]) + ust[2 * i + 1] + alt[2 * i] + alt[2 * i + 1];
        t[i] = static_cast<std::uint16_t>(s);
        const unsigned deger = (s + 2) / 4;
        m[i] = static_cast<std::uint8_t>(deger);
        toplam += deger;
    }
    h.alan += toplam;
    int ilk = i0;
    while (ilk < i1 && t[ilk] < 162)
        ++ilk;
    if (ilk == i1) return;
    int son = i1 - 1;
    while (t[son] < 162)
        --son;
    h.x0 = std::min(h.x0, ilk);
    h.x1 = std::max(h.x1, son);
    h.y0 = std::min(h.y0, o);
    h.y1 = o;
    const auto satir = static_cast<std::int16_t>(o);
    for (int i = ilk; i <= son; ++i)
        h.alt[i] = t[i] >= 162 ? satir : h.alt[i];
}

// One frame's measurement into `olcum` (fresh, its lists in the memory they are to live in); the grids follow
// from the frame's size.
//
// The key is taken two rows at a time and summed at once; the full alpha plane is never needed. Most blocks
// of a row pair are known to be all backdrop or all animal without keying them (`SatirAnahtari`): their
// cells are 0 or 255 and are counted as such, and only the other blocks' alpha is computed and summed. The
// half-grid masks are kept for two rows, which is all the quarter grid's masks read.
KESICI_GOVDE void olcumGovde(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa,
                             std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske,
                             Izgaralar izgaralar) {
    using Anahtar::SatirAnahtari;
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    const int hw = w / 2, hh = h / 2, gw = w / 4, gh = h / 4;
    const std::size_t ceyrekBoy = static_cast<std::size_t>(gw) * gh;
    // Every byte of a grid kept is written below when the frame has a grid at all.
    if (izgaralar.gri) olcum.gri.resize(ceyrekBoy);
    if (izgaralar.maske) olcum.maske.resize(ceyrekBoy);
    olcum.alt.assign(static_cast<std::size_t>(hw), -1);

    SatirAnahtari anahtar(kare, gecici);
    // Two alpha rows, then the sums of one row of cells.
    const std::size_t alfaBoy = 2 * static_cast<std::size_t>(w) + 2 * static_cast<std::size_t>(hw) + 64;
    if (alfa.size() < alfaBoy) alfa.resize(alfaBoy);
    std::uint8_t* ust = alfa.data();
    std::uint8_t* alt = ust + w;
    auto* t = reinterpret_cast<std::uint16_t*>(alfa.data() +
                                               ((2 * static_cast<std::size_t>(w) + 31) & ~std::size_t(31)));
    if (yarimMaske.size() < 2 * static_cast<std::size_t>(hw))
        yarimMaske.resize(2 * static_cast<std::size_t>(hw));

    Hucreler hc{0, hw, hh, -1, -1, olcum.alt.data()};
    constexpr int bh = SatirAnahtari::blokGenisligi / 2; // cells per block
    const int nb = anahtar.blokSayisi();
    bool ciftBos = true; // both half-grid rows of the current quarter-grid row are all backdrop
    for (int o = 0; o < hh; ++o) {
        if (izgaralar.gri && !(o & 1) && o / 2 < gh) {
            // The luma the grey of this block row reads, asked for now and summed after keying two rows.
            const std::uint8_t* r0 = kare.yTaban + static_cast<std::ptrdiff_t>(2 * o) * kare.yAdim;
            for (int r = 0; r < 4; ++r)
                for (int x = 0; x < 4 * gw; x += 64)
                    __builtin_prefetch(r0 + static_cast<std::ptrdiff_t>(r) * kare.yAdim + x);
        }
        std::uint8_t* __restrict m = yarimMaske.data() + static_cast<std::size_t>(o & 1) * hw;
        const bool ustVar = anahtar.karisikBloklar(2 * o, ust);
        const bool altVar = anahtar.karisikBloklar(2 * o + 1, alt);
        const bool bos = !ustVar && !altVar;
        if (bos) {
            if (!(o & 1) || !ciftBos) std::fill_n(m, hw, std::uint8_t(0));
        } else {
            const std::uint8_t* tu = anahtar.bloklar(2 * o);
            const std::uint8_t* ta = anahtar.bloklar(2 * o + 1);
            // A run of blocks of one kind at a time.
            for (int b = 0; b < nb && b * bh < hw;) {
                const int i0 = b * bh;
                const int tur = tu[b] & ta[b];
                int son = b;
                while (son + 1 < nb && (tu[son + 1] & ta[son + 1]) == tur)
                    ++son;
                const int i1 = std::min((son + 1) * bh, hw);
                if (tur != SatirAnahtari::karisik) {
                    if (tur == SatirAnahtari::bos) {
                        std::fill(m + i0, m + i1, std::uint8_t(0));
                    } else { // every alpha 255: every cell is animal with mask 255
                        std::fill(m + i0, m + i1, std::uint8_t(255));
                        hc.alan += 255LL * (i1 - i0);
                        hc.x0 = std::min(hc.x0, i0);
                        hc.x1 = std::max(hc.x1, i1 - 1);
                        hc.y0 = std::min(hc.y0, o);
                        hc.y1 = o;
                        std::fill(hc.alt + i0, hc.alt + i1, static_cast<std::int16_t>(o));
                    }
                    b = son + 1;
                    continue;
                }
                // Blocks that need their alpha: the rows' known blocks among them are filled in first.
                anahtar.bilinenBloklar(2 * o, ust, b, son);
                anahtar.bilinenBloklar(2 * o + 1, alt, b, son);
                hucreler(ust, alt, m, t, i0, i1, o, hc);
                b = son + 1;
            }
        }
        if (o & 1) {
            const int u = o / 2;
            if (u < gh && w >= 4) {
                // The grey of the same block row, while its luma is on its way into the cache.
                const std::uint8_t* r0 = kare.yTaban + static_cast<std::ptrdiff_t>(4 * u) * kare.yAdim;
                if (izgaralar.gri)
                    griSatiri(r0, r0 + kare.yAdim, r0 + 2 * kare.yAdim, r0 + 3 * kare.yAdim,
                              olcum.gri.data() + static_cast<std::size_t>(u) * gw, gw);
                if (izgaralar.maske) {
                    std::uint8_t* __restrict mk = olcum.maske.data() + static_cast<std::size_t>(u) * gw;
                    if (ciftBos && bos) {
                        std::fill_n(mk, gw, std::uint8_t(0));
                    } else {
                        const std::uint8_t* __restrict m0 = yarimMaske.data();
                        const std::uint8_t* __restrict m1 = m0 + hw;
                        for (int j = 0; j < gw; ++j) {
                            const unsigned ms =
                                unsigned(m0[2 * j]) + m0[2 * j + 1] + m1[2 * j] + m1[2 * j + 1];
                            mk[j] = static_cast<std::uint8_t>((ms + 2) / 4);
                        }
                    }
                }
            }
        }
        ciftBos = (o & 1) ? true : bos;
    }
    olcum.alan = static_cast<float>(hc.alan) / 255.0f;
    if (hc.x1 >= 0) olcum.kutu = Olcum::Kutu{hc.x0, hc.y0, hc.x1, hc.y1};
}

KESICI_AVX2 void olcumAvx2(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa,
                           std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske,
                           Izgaralar izgaralar) {
    olcumGovde(kare, olcum, alfa, gecici, yarimMaske, izgaralar);
}

void olcumTemel(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa,
                std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske, Izgaralar izgaralar) {
    olcumGovde(kare, olcum, alfa, gecici, yarimMaske, izgaralar);
}

void kareyiOlc(const YuvKare& kare, Olcum& olcum, std::vector<std::uint8_t>& alfa, std::vector<float>& gecici,
               std::vector<std::uint8_t>& yarimMaske, Izgaralar izgaralar) {
    if (avx2Var())
        olcumAvx2(kare, olcum, alfa, gecici, yarimMaske, izgaralar);
    else
        olcumTemel(kare, olcum, alfa, gecici, yarimMaske, izgaralar);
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
    izgaraBoylari(kare, analiz);
    Olcum& o = analiz.olcumler.emplace_back(bos(analiz.bellek.get()));
    kareyiOlc(kare, o, alfa, gecici, yarimMaske, {});
}

int Butce::kaydol(const QString& ad) {
    const std::lock_guard k(kilit_);
    paylar_.push_back({ad});
    return int(paylar_.size()) - 1;
}

bool Butce::al(int klip, long long bayt) {
    long long k = kalan_.load(std::memory_order_relaxed);
    do {
        if (k < bayt) return false;
    } while (!kalan_.compare_exchange_weak(k, k - bayt, std::memory_order_relaxed));
    const std::lock_guard kilitli(kilit_);
    Pay& p = paylar_[size_t(klip)];
    p.bayt += bayt;
    ++p.kare;
    return true;
}

void Butce::bitti(int klip) {
    const std::lock_guard k(kilit_);
    paylar_[size_t(klip)].bitti = true;
}

KesimHatasi Butce::cokUzun() const {
    const std::lock_guard k(kilit_);
    const auto enCok = std::max_element(paylar_.begin(), paylar_.end(),
                                        [](const Pay& a, const Pay& b) { return a.bayt < b.bayt; });
    if (enCok == paylar_.end()) return KesimHatasi::klipOkunamadi(QStringLiteral("klip çok uzun"));
    const QString uzunluk = enCok->bitti ? QStringLiteral("%1 kare").arg(enCok->kare)
                                         : QStringLiteral("en az %1 kare").arg(enCok->kare);
    return KesimHatasi::klipOkunamadi(enCok->ad + QStringLiteral(": klip çok uzun (") + uzunluk +
                                      QStringLiteral(")"));
}

KlipAnalizi olc(const QString& yol) {
    KareKesici::Havuz satirda(0, 1);
    return olc(yol, satirda);
}

KlipAnalizi olc(const QString& yol, KareKesici::Havuz& havuz, Butce* butce, Izgaralar izgaralar) {
    KlipAnalizi analiz;
    analiz.bellek = std::make_shared<KareKesici::OlcumBellegi>();
    // Frames are measured out of order on the pool; each task writes only its own entry, and a deque
    // keeps entries in place while the decoder appends.
    std::deque<Olcum> olcumler;
    long long tutulan = 0;
    const QString ad = QFileInfo(yol).fileName();
    const int pay = butce ? butce->kaydol(ad) : -1;
    KareKesici::YuvaVerici yuvalar(havuz);
    Klip::OkumaAyari ayar;
    ayar.cozmeBellegi = havuz.cozmeBellegi();
    ayar.hedef = [&yuvalar](int, int w, int h) { return yuvalar.yer(w, h); };
    KareKesici::IsGrubu grup(havuz);
    try {
        analiz.bilgi = Klip::oku(
            yol,
            [&](int i, const YuvKare& kare) {
                // A clip from outside may claim any length; the measurements stay in memory, so their count
                // and size are bounded, per clip and over the whole cut, instead of growing until the
                // process dies.
                const long long kareBasina =
                    (int(izgaralar.gri) + int(izgaralar.maske)) * 1LL * (kare.w / 4) * (kare.h / 4) +
                    2LL * (kare.w / 2) + 64;
                tutulan += kareBasina;
                if (i >= enCokKare || tutulan > enCokBayt)
                    throw KesimHatasi::klipOkunamadi(
                        ad + QStringLiteral(": klip çok uzun (%1 kareden fazla)").arg(i));
                if (butce && !butce->al(pay, kareBasina)) throw butce->cokUzun();
                if (grup.hataVar()) return false;
                izgaraBoylari(kare, analiz);
                Olcum* hedef = &olcumler.emplace_back(bos(analiz.bellek.get()));
                grup.ekle(yuvalar.al(kare), [hedef, izgaralar](KareKesici::KareYuvasi& y) {
                    kareyiOlc(y.kare, *hedef, y.alfa, y.gecici, y.yarimMaske, izgaralar);
                });
                return true;
            },
            ayar);
    } catch (...) {
        grup.bekle(); // the tasks write into `olcumler`
        throw;
    }
    grup.bitir();
    if (butce) butce->bitti(pay);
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
