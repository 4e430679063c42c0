#include "KareKesici/Png.h"

#include "KareKesici/Islemci.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <zlib.h>

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

namespace Png {

namespace {

const std::array<std::uint32_t, 256>& crcTablosu() {
    static const std::array<std::uint32_t, 256> t = [] {
        std::array<std::uint32_t, 256> a{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            a[n] = c;
        }
        return a;
    }();
    return t;
}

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

// Sum of the filtered bytes read as signed values, as the usual heuristic weighs them.
KESICI_GOVDE unsigned agirlik(std::uint8_t v) {
    return v < 128 ? v : 256u - v;
}

// The five filters of bytes b0 … b1 − 1 of row r (u the row above, zero above the first), each into its
// n = b1 − b0 bytes of `aday`, with the sum of their absolute values as signed bytes; the least sum wins
// (the first on equal sums). Branch-free, so that it vectorises.
KESICI_GOVDE int satirSuzGovde(const std::uint8_t* __restrict r, const std::uint8_t* __restrict u,
                               std::size_t b0, std::size_t b1, std::uint8_t* __restrict aday,
                               std::uint8_t* __restrict hedef) {
    const std::size_t n = b1 - b0;
    std::uint8_t* __restrict c0 = aday;
    std::uint8_t* __restrict c1 = aday + n;
    std::uint8_t* __restrict c2 = aday + 2 * n;
    std::uint8_t* __restrict c3 = aday + 3 * n;
    std::uint8_t* __restrict c4 = aday + 4 * n;
    unsigned t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    const auto bir = [&](std::size_t k, int v, int a, int b, int c) {
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int tahmin = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        const std::uint8_t f0 = std::uint8_t(v), f1 = std::uint8_t(v - a), f2 = std::uint8_t(v - b),
                           f3 = std::uint8_t(v - ((a + b) >> 1)), f4 = std::uint8_t(v - tahmin);
        c0[k] = f0, c1[k] = f1, c2[k] = f2, c3[k] = f3, c4[k] = f4;
        t0 += agirlik(f0), t1 += agirlik(f1), t2 += agirlik(f2), t3 += agirlik(f3), t4 += agirlik(f4);
    };
    std::size_t x = b0;
    for (; x < std::min<std::size_t>(b1, 4); ++x) // the first pixel has no left neighbour
        bir(x - b0, r[x], 0, u[x], 0);
    for (; x < b1; ++x)
        bir(x - b0, r[x], r[x - 4], u[x], u[x - 4]);
    const unsigned toplam[5] = {t0, t1, t2, t3, t4};
    int secilen = 0;
    for (int f = 1; f < 5; ++f)
        if (toplam[f] < toplam[secilen]) secilen = f;
    std::memcpy(hedef, aday + std::size_t(secilen) * n, n);
    return secilen;
}

KESICI_AVX2 int satirSuzAvx2(const std::uint8_t* r, const std::uint8_t* u, std::size_t b0, std::size_t b1,
                             std::uint8_t* aday, std::uint8_t* hedef) {
    return satirSuzGovde(r, u, b0, b1, aday, hedef);
}

int satirSuzTemel(const std::uint8_t* r, const std::uint8_t* u, std::size_t b0, std::size_t b1,
                  std::uint8_t* aday, std::uint8_t* hedef) {
    return satirSuzGovde(r, u, b0, b1, aday, hedef);
}

int satirSuz(const std::uint8_t* r, const std::uint8_t* u, std::size_t b0, std::size_t b1, std::uint8_t* aday,
             std::uint8_t* hedef) {
    return avx2Var() ? satirSuzAvx2(r, u, b0, b1, aday, hedef) : satirSuzTemel(r, u, b0, b1, aday, hedef);
}

// One zlib stream per thread and level, reset for each image, and its output buffer: a fresh stream and
// buffer per frame cost more than the compression of a mostly empty frame. The bytes equal those of a
// one-shot compression at the same level and strategy.
struct Sikistirici {
    z_stream z{};
    bool hazir = false;
    std::vector<std::uint8_t> cikti;
    std::size_t boy = 0;

    explicit Sikistirici(int duzey) {
        hazir = deflateInit2(&z, duzey, Z_DEFLATED, MAX_WBITS, 8, Z_RLE) == Z_OK;
    }
    ~Sikistirici() {
        if (hazir) deflateEnd(&z);
    }
    Sikistirici(const Sikistirici&) = delete;
    Sikistirici& operator=(const Sikistirici&) = delete;

    bool sikistir(const std::uint8_t* veri, std::size_t n) {
        if (!hazir || n > std::numeric_limits<uInt>::max() || deflateReset(&z) != Z_OK) return false;
        const uLong sinir = deflateBound(&z, uLong(n));
        if (sinir > std::numeric_limits<uInt>::max()) return false;
        if (cikti.size() < sinir) cikti.resize(sinir);
        z.next_in = const_cast<Bytef*>(veri);
        z.avail_in = uInt(n);
        z.next_out = cikti.data();
        z.avail_out = uInt(cikti.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
        boy = cikti.size() - z.avail_out;
        return true;
    }
};

Sikistirici& sikistirici(int duzey) {
    thread_local std::map<int, std::unique_ptr<Sikistirici>> sikistiricilar;
    auto& s = sikistiricilar[duzey];
    if (!s) s = std::make_unique<Sikistirici>(duzey);
    return *s;
}

} // namespace

std::uint32_t crc(const std::uint8_t* p, std::size_t n, std::uint32_t onceki) {
    const auto& t = crcTablosu();
    std::uint32_t c = onceki ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray kodla(const std::uint8_t* rgba, int w, int h, int satirBayt, int x0, int y0, int x1, int y1,
                 std::vector<std::uint8_t>& suzulmus, int sikistirma) {
    const std::size_t satir = std::size_t(w) * 4;
    // Between calls the buffer is kept all zero (filter 0 and zero bytes: the empty rows); the rows written
    // here are cleared again before returning.
    const std::size_t boy = (satir + 1) * std::size_t(h);
    if (suzulmus.size() != boy) suzulmus.assign(boy, 0);
    x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, x0, w);
    y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, y0, h);
    if (x0 < x1 && y0 < y1) {
        // Filtered bytes can be non-zero from the rectangle's first byte to one pixel past its end.
        const std::size_t b0 = std::size_t(x0) * 4, b1 = std::min(satir, std::size_t(x1) * 4 + 4);
        const std::size_t n = b1 - b0;
        std::vector<std::uint8_t> aday(n * 5), sifirSatir(satir, 0);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* r = rgba + std::size_t(y) * satirBayt;
            const std::uint8_t* u = y > y0 ? r - satirBayt : sifirSatir.data();
            std::uint8_t* hedef = suzulmus.data() + std::size_t(y) * (satir + 1);
            hedef[0] = std::uint8_t(satirSuz(r, u, b0, b1, aday.data(), hedef + 1 + b0));
        }
        // The row below the rectangle is zero; with "up" it would not be, but the least sum (0) picks
        // no filter, which the zero-filled row already is.
    }
    const auto sifirla = [&] {
        for (int y = y0; y < y1 && x0 < x1; ++y) {
            std::uint8_t* hedef = suzulmus.data() + std::size_t(y) * (satir + 1);
            std::fill(hedef, hedef + 1 + std::min(satir, std::size_t(x1) * 4 + 4), std::uint8_t(0));
        }
    };
    Sikistirici* sp = nullptr;
    bool oldu = false;
    try {
        sp = &sikistirici(sikistirma);
        oldu = sp->sikistir(suzulmus.data(), suzulmus.size());
    } catch (...) {
        sifirla();
        throw;
    }
    sifirla();
    Sikistirici& s = *sp;
    if (!oldu) return {};

    QByteArray png;
    png.reserve(qsizetype(s.boy) + 64);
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
    parca(png, "IDAT", s.cikti.data(), s.boy);
    parca(png, "IEND", nullptr, 0);
    return png;
}

} // namespace Png

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
