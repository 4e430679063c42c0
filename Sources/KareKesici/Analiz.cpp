#include "KareKesici/Analiz.h"

#include "KareKesici/Anahtar.h"
#include "KareKesici/KesimHatasi.h"

#include <QFileInfo>
#include <algorithm>

namespace Analiz {

void kareOlc(const YuvKare& kare, KlipAnalizi& analiz, std::vector<std::uint8_t>& alfa,
             std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske) {
    const int w = std::max(kare.w, 0), h = std::max(kare.h, 0);
    const int hw = w / 2, hh = h / 2, gw = w / 4, gh = h / 4;
    analiz.hw = hw;
    analiz.hh = hh;
    analiz.gw = gw;
    analiz.gh = gh;

    Anahtar::alfa(kare, alfa, gecici);

    const std::size_t yarimBoy = static_cast<std::size_t>(hw) * hh;
    if (yarimMaske.size() != yarimBoy) yarimMaske.assign(yarimBoy, 0);

    Olcum olcum;
    olcum.alt.assign(static_cast<std::size_t>(hw), -1);
    long long alanToplami = 0;
    int x0 = hw, y0 = hh, x1 = -1, y1 = -1;
    if (hh >= 1 && hw >= 1) {
        for (int o = 0; o < hh; ++o) {
            const std::uint8_t* ust = alfa.data() + static_cast<std::size_t>(2 * o) * w;
            const std::uint8_t* alt = ust + w;
            std::uint8_t* m = yarimMaske.data() + static_cast<std::size_t>(o) * hw;
            for (int i = 0; i < hw; ++i) {
                const int s = ust[2 * i] + ust[2 * i + 1] + alt[2 * i] + alt[2 * i + 1];
                const int deger = (s + 2) / 4;
                m[i] = static_cast<std::uint8_t>(deger);
                alanToplami += deger;
                if (s >= 162) {
                    x0 = std::min(x0, i);
                    x1 = std::max(x1, i);
                    y0 = std::min(y0, o);
                    y1 = std::max(y1, o);
                    olcum.alt[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(o);
                }
            }
        }
    }
    olcum.alan = static_cast<float>(alanToplami) / 255.0f;
    if (x1 >= 0) olcum.kutu = Olcum::Kutu{x0, y0, x1, y1};

    const std::size_t ceyrekBoy = static_cast<std::size_t>(gw) * gh;
    olcum.gri.assign(ceyrekBoy, 0);
    olcum.maske.assign(ceyrekBoy, 0);
    if (w >= 4 && h >= 4) {
        for (int u = 0; u < gh; ++u) {
            for (int j = 0; j < gw; ++j) {
                int toplam = 0;
                for (int r = 0; r < 4; ++r) {
                    const std::uint8_t* satir =
                        kare.yTaban + static_cast<std::ptrdiff_t>(4 * u + r) * kare.yAdim + 4 * j;
                    toplam += satir[0] + satir[1] + satir[2] + satir[3];
                }
                olcum.gri[static_cast<std::size_t>(u) * gw + j] =
                    static_cast<std::uint8_t>((toplam + 8) / 16);
                const std::uint8_t* m0 = yarimMaske.data() + static_cast<std::size_t>(2 * u) * hw + 2 * j;
                const std::uint8_t* m1 = m0 + hw;
                const int ms = m0[0] + m0[1] + m1[0] + m1[1];
                olcum.maske[static_cast<std::size_t>(u) * gw + j] = static_cast<std::uint8_t>((ms + 2) / 4);
            }
        }
    }
    analiz.olcumler.push_back(std::move(olcum));
}

KlipAnalizi olc(const QString& yol) {
    KlipAnalizi analiz;
    std::vector<std::uint8_t> alfa;
    std::vector<float> gecici;
    std::vector<std::uint8_t> yarimMaske;
    long long tutulan = 0;
    const QString ad = QFileInfo(yol).fileName();
    analiz.bilgi = Klip::oku(yol, [&](int i, const YuvKare& kare) {
        // A clip from outside may claim any length; the measurements stay in memory, so their count and
        // size are bounded instead of growing until the process dies.
        const long long kareBasina = 2LL * (kare.w / 4) * (kare.h / 4) + 2LL * (kare.w / 2) + 64;
        tutulan += kareBasina;
        if (i >= enCokKare || tutulan > enCokBayt)
            throw KesimHatasi::klipOkunamadi(ad +
                                             QStringLiteral(": klip çok uzun (%1 kareden fazla)").arg(i));
        kareOlc(kare, analiz, alfa, gecici, yarimMaske);
        return true;
    });
    return analiz;
}

// Both comparisons run over whole quarter-grid images for every frame pair the rules look at; their bodies
// work in blocks of a fixed width so that the compiler vectorises them.
namespace {
constexpr std::size_t blok = 32;
}

double fark(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::uint8_t* __restrict pa = a.data();
    const std::uint8_t* __restrict pb = b.data();
    std::uint64_t toplam = 0;
    std::size_t k = 0;
    for (; k + blok <= n; k += blok) {
        std::uint32_t parca = 0;
        for (std::size_t i = 0; i < blok; ++i)
            parca += static_cast<std::uint32_t>(pa[k + i] > pb[k + i] ? pa[k + i] - pb[k + i]
                                                                      : pb[k + i] - pa[k + i]);
        toplam += parca;
    }
    for (; k < n; ++k)
        toplam += static_cast<std::uint32_t>(pa[k] > pb[k] ? pa[k] - pb[k] : pb[k] - pa[k]);
    return static_cast<double>(toplam) / static_cast<double>(a.empty() ? 1 : a.size());
}

double ayrisma(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::uint8_t* __restrict pa = a.data();
    const std::uint8_t* __restrict pb = b.data();
    std::uint64_t enAz = 0, enCok = 0;
    std::size_t k = 0;
    for (; k + blok <= n; k += blok) {
        std::uint32_t az = 0, cok = 0;
        for (std::size_t i = 0; i < blok; ++i) {
            const std::uint32_t x = pa[k + i], y = pb[k + i];
            az += x < y ? x : y;
            cok += x < y ? y : x;
        }
        enAz += az;
        enCok += cok;
    }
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
