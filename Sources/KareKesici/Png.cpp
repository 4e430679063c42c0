#include "KareKesici/Png.h"

#include "KareKesici/Islemci.h"
#include "KareKesici/KosuSikistirici.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <zlib.h>

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

namespace Png {

namespace {

void parca(QByteArray& png, const char tur[4], const std::uint8_t* veri, std::size_t n) {
    std::uint8_t bas[8];
    qToBigEndian(std::uint32_t(n), bas);
    std::memcpy(bas + 4, tur, 4);
    png.append(reinterpret_cast<const char*>(bas), 8);
    if (n) png.append(reinterpret_cast<const char*>(veri), qsizetype(n));
    std::uint8_t son[4];
    qToBigEndian(crc(veri, n, crc(bas + 4, 4)), son);
    png.append(reinterpret_cast<const char*>(son), 4);
}

// The filters work on 16-bit lanes: wide enough for Paeth's distances, narrow enough for twice the lanes of
// int arithmetic.
using Kisa = std::int16_t;

// The absolute value of a filtered byte read as signed, as the usual heuristic weighs it.
KESICI_GOVDE std::uint8_t agirlik(Kisa fark) {
    const auto v = std::int8_t(fark);
    return std::uint8_t(v < 0 ? -v : v);
}

KESICI_GOVDE Kisa paethTahmini(Kisa a, Kisa b, Kisa c) {
    const Kisa d1 = Kisa(b - c), d2 = Kisa(a - c), d3 = Kisa(a + b - 2 * c);
    const Kisa pa = d1 < 0 ? Kisa(-d1) : d1, pb = d2 < 0 ? Kisa(-d2) : d2, pc = d3 < 0 ? Kisa(-d3) : d3;
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The byte of filter f (0 none, 1 sub, 2 up, 3 average, 4 Paeth) for value v, left a, up b, up-left c.
KESICI_GOVDE std::uint8_t suzulmusBayt(int f, Kisa v, Kisa a, Kisa b, Kisa c) {
    switch (f) {
    case 0:
        return std::uint8_t(v);
    case 1:
        return std::uint8_t(v - a);
    case 2:
        return std::uint8_t(v - b);
    case 3:
        return std::uint8_t(v - ((a + b) >> 1));
    default:
        return std::uint8_t(v - paethTahmini(a, b, c));
    }
}

// Filters bytes b0 … b1 − 1 of row r (u the row above, zero above the first) into hedef[0 … b1 − b0 − 1]
// with the filter of the least sum of absolute filtered bytes (the first on equal sums), and returns it.
// The sums are taken in one pass without storing the candidates, then only the chosen filter is written;
// each loop is branch-free in its body, so that it vectorises.
KESICI_GOVDE int satirSuzGovde(const std::uint8_t* __restrict r, const std::uint8_t* __restrict u,
                               std::size_t b0, std::size_t b1, std::uint8_t* __restrict hedef) {
    const std::size_t ilkSol = std::min<std::size_t>(b1, 4); // the first pixel has no left neighbour
    unsigned t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    const auto topla = [&](Kisa v, Kisa a, Kisa b, Kisa c) {
        t0 += agirlik(v), t1 += agirlik(Kisa(v - a)), t2 += agirlik(Kisa(v - b));
        t3 += agirlik(Kisa(v - ((a + b) >> 1))), t4 += agirlik(Kisa(v - paethTahmini(a, b, c)));
    };
    std::size_t x = b0;
    for (; x < ilkSol; ++x)
        topla(r[x], 0, u[x], 0);
    for (; x < b1; ++x)
        topla(r[x], r[x - 4], u[x], u[x - 4]);
    const unsigned toplam[5] = {t0, t1, t2, t3, t4};
    int secilen = 0;
    for (int f = 1; f < 5; ++f)
        if (toplam[f] < toplam[secilen]) secilen = f;

    const auto yaz = [&](auto f) {
        std::size_t k = b0;
        for (; k < ilkSol; ++k)
            hedef[k - b0] = suzulmusBayt(f, r[k], 0, u[k], 0);
        for (; k < b1; ++k)
            hedef[k - b0] = suzulmusBayt(f, r[k], r[k - 4], u[k], u[k - 4]);
    };
    // One instantiation per filter, so that each loop is the plain loop of its own filter.
    switch (secilen) {
    case 0:
        yaz(std::integral_constant<int, 0>{});
        break;
    case 1:
        yaz(std::integral_constant<int, 1>{});
        break;
    case 2:
        yaz(std::integral_constant<int, 2>{});
        break;
    case 3:
        yaz(std::integral_constant<int, 3>{});
        break;
    default:
        yaz(std::integral_constant<int, 4>{});
        break;
    }
    return secilen;
}

KESICI_AVX2 int satirSuzAvx2(const std::uint8_t* r, const std::uint8_t* u, std::size_t b0, std::size_t b1,
                             std::uint8_t* hedef) {
    return satirSuzGovde(r, u, b0, b1, hedef);
}

int satirSuzTemel(const std::uint8_t* r, const std::uint8_t* u, std::size_t b0, std::size_t b1,
                  std::uint8_t* hedef) {
    return satirSuzGovde(r, u, b0, b1, hedef);
}

int satirSuz(const std::uint8_t* r, const std::uint8_t* u, std::size_t b0, std::size_t b1,
             std::uint8_t* hedef) {
    return avx2Var() ? satirSuzAvx2(r, u, b0, b1, hedef) : satirSuzTemel(r, u, b0, b1, hedef);
}

} // namespace

std::uint32_t crc(const std::uint8_t* p, std::size_t n, std::uint32_t onceki) {
    // zlib answers a null buffer with its initial value, not with `onceki`.
    return n ? std::uint32_t(crc32_z(onceki, p, n)) : onceki;
}

QByteArray kodla(const std::uint8_t* rgba, int w, int h, int satirBayt, int x0, int y0, int x1, int y1,
                 std::vector<std::uint8_t>& satirTamponu) {
    const std::size_t satir = std::size_t(w) * 4;
    x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, x0, w);
    y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, y0, h);
    if (x0 == x1) y0 = y1 = 0;
    // Filtered bytes can be non-zero from the rectangle's first byte to one pixel past its end; the rest of
    // each row, and the rows outside the rectangle, are zero under any filter, so they are sent as filter 0
    // and zeros, and the stream is given them as lengths.
    const std::size_t b0 = std::size_t(x0) * 4, b1 = std::min(satir, std::size_t(x1) * 4 + 4);
    // The scratch holds a zero row (the row above the rectangle's first) and one filtered row.
    satirTamponu.resize(2 * satir);
    std::fill_n(satirTamponu.begin(), satir, std::uint8_t(0));
    std::uint8_t* const hedef = satirTamponu.data() + satir;
    thread_local KosuSikistirici s;
    s.baslat();
    s.sifir((satir + 1) * std::size_t(y0));
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* r = rgba + std::size_t(y) * satirBayt;
        const std::uint8_t* u = y > y0 ? r - satirBayt : satirTamponu.data();
        const auto filtre = std::uint8_t(satirSuz(r, u, b0, b1, hedef));
        s.veri(&filtre, 1);
        s.sifir(b0);
        s.veri(hedef, b1 - b0);
        s.sifir(satir - b1);
    }
    s.sifir((satir + 1) * std::size_t(h - y1));
    const std::vector<std::uint8_t>& idat = s.bitir();

    QByteArray png;
    png.reserve(qsizetype(idat.size()) + 64);
    static const char imza[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    png.append(imza, 8);
    std::uint8_t ihdr[13];
    qToBigEndian(std::uint32_t(w), ihdr);
    qToBigEndian(std::uint32_t(h), ihdr + 4);
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 6;  // RGBA
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering
    ihdr[12] = 0; // not interlaced
    parca(png, "IHDR", ihdr, sizeof ihdr);
    const std::uint8_t niyet = 0; // sRGB, perceptual rendering intent
    parca(png, "sRGB", &niyet, 1);
    parca(png, "IDAT", idat.data(), idat.size());
    parca(png, "IEND", nullptr, 0);
    return png;
}

} // namespace Png

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
