#include "KareKesici/KosuSikistirici.h"
#include "KareKesici/Png.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace {

// A w x h straight RGBA image that is zero outside the rectangle and random (alpha included) inside.
std::vector<std::uint8_t> resim(int w, int h, int x0, int y0, int x1, int y1, std::mt19937& rng) {
    std::vector<std::uint8_t> p(std::size_t(w) * h * 4, 0);
    std::uniform_int_distribution<int> bayt(0, 255);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 4; ++k)
                p[(std::size_t(y) * w + x) * 4 + k] = std::uint8_t(k == 3 && x % 5 == 0 ? 255 : bayt(rng));
    return p;
}

// The image's rows as QImage decodes them, in straight RGBA.
std::vector<std::uint8_t> cozulmus(const QByteArray& png, int w, int h) {
    QImage im;
    if (!im.loadFromData(png, "PNG")) return {};
    im = im.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
    for (int y = 0; y < std::min(h, im.height()); ++y)
        std::memcpy(p.data() + std::size_t(y) * w * 4, im.constScanLine(y), std::size_t(w) * 4);
    return p;
}

// The filter type of each row, read from the inflated image data (which zlib checks against its Adler-32).
std::vector<int> satirFiltreleri(const QByteArray& png, int w, int h) {
    QByteArray idat;
    for (qsizetype i = 8; i + 12 <= png.size();) {
        const auto n = qFromBigEndian<std::uint32_t>(png.constData() + i);
        if (png.mid(i + 4, 4) == "IDAT") idat += png.mid(i + 8, n);
        i += 12 + qsizetype(n);
    }
    std::vector<std::uint8_t> ham(std::size_t(w * 4 + 1) * h);
    uLongf boy = uLongf(ham.size());
    if (uncompress(ham.data(), &boy, reinterpret_cast<const Bytef*>(idat.constData()), uLong(idat.size())) !=
            Z_OK ||
        boy != ham.size())
        return {};
    std::vector<int> f;
    for (int y = 0; y < h; ++y)
        f.push_back(ham[std::size_t(y) * (w * 4 + 1)]);
    return f;
}

} // namespace

TEST(KesiciPngTest, EachRowTakesTheFilterThatFitsItAndDecodesExactly) {
    // Odd rows are noise; each even row is made so that one filter predicts it well and the others do not:
    // small values over a noisy row (none), a horizontal ramp (sub), a copy of the row above (up), and rows
    // whose every byte is exactly the average or the Paeth prediction of its neighbours.
    const int w = 40, h = 10;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> bayt(0, 255);
    std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
    const auto at = [&](int x, int y) -> std::uint8_t& { return p[std::size_t(y) * w * 4 + std::size_t(x)]; };
    const int beklenen[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        const int y = 2 * i + 1;
        for (int x = 0; x < w * 4; ++x)
            at(x, y - 1) = std::uint8_t(bayt(rng));
        for (int x = 0; x < w * 4; ++x) {
            const int a = x >= 4 ? at(x - 4, y) : 0, b = at(x, y - 1), c = x >= 4 ? at(x - 4, y - 1) : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            // Paeth's first pixel is set apart from the row above, or every later pixel would predict "up".
            const int degerler[] = {(x / 4) % 2 * 2, x * 3 + 50, b, (a + b) / 2, x < 4 ? b ^ 0x80 : paeth};
            at(x, y) = std::uint8_t(degerler[beklenen[i]]);
        }
    }
    std::vector<std::uint8_t> suzulmus;
    const QByteArray png = Png::kodla(p.data(), w, h, w * 4, 0, 0, w, h, suzulmus);
    EXPECT_EQ(cozulmus(png, w, h), p);
    const std::vector<int> f = satirFiltreleri(png, w, h);
    ASSERT_EQ(f.size(), std::size_t(h));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[std::size_t(2 * i + 1)], beklenen[i]) << "row " << 2 * i + 1;
}

TEST(KesiciPngTest, DecodesToThePixelsWhateverTheRectangle) {
    std::mt19937 rng(3);
    const struct {
        int w, h, x0, y0, x1, y1;
    } durumlar[] = {
        {48, 34, 10, 5, 30, 20},  // inside
        {48, 34, 0, 0, 48, 34},   // the whole image
        {48, 34, 40, 30, 48, 34}, // touching the right and bottom edges
        {48, 34, 0, 12, 1, 13},   // one pixel at the left edge
        {48, 34, 5, 5, 5, 9},     // empty: an all-transparent image
        {480, 340, 100, 40, 380, 300},
    };
    std::vector<std::uint8_t> suzulmus;
    for (const auto& d : durumlar) {
        const auto p = resim(d.w, d.h, d.x0, d.y0, d.x1, d.y1, rng);
        const QByteArray png = Png::kodla(p.data(), d.w, d.h, d.w * 4, d.x0, d.y0, d.x1, d.y1, suzulmus);
        ASSERT_FALSE(png.isEmpty());
        QImage im;
        ASSERT_TRUE(im.loadFromData(png, "PNG")) << d.w << "x" << d.h;
        EXPECT_EQ(im.colorSpace(), QColorSpace(QColorSpace::SRgb));
        EXPECT_TRUE(im.hasAlphaChannel());
        im = im.convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(im.size(), QSize(d.w, d.h));
        std::vector<std::uint8_t> geri(p.size());
        for (int y = 0; y < d.h; ++y)
            std::memcpy(geri.data() + std::size_t(y) * d.w * 4, im.constScanLine(y), std::size_t(d.w) * 4);
        EXPECT_EQ(geri, p) << "rectangle " << d.x0 << "," << d.y0 << " - " << d.x1 << "," << d.y1;
        // The bytes do not depend on what the scratch held: the same image encodes alike alone or after
        // others.
        std::vector<std::uint8_t> taze;
        EXPECT_EQ(Png::kodla(p.data(), d.w, d.h, d.w * 4, d.x0, d.y0, d.x1, d.y1, taze), png);
    }
}

TEST(KesiciPngTest, ChunkChecksums) {
    // The CRC of an empty IEND chunk is fixed by the format.
    EXPECT_EQ(Png::crc(reinterpret_cast<const std::uint8_t*>("IEND"), 4), 0xAE426082u);
    EXPECT_EQ(Png::crc(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

namespace {

// A piece of compressor input: bytes, or (when empty) a run of `sifirlar` zeros given by its length.
struct Parca {
    std::vector<std::uint8_t> bayt;
    std::size_t sifirlar = 0;
};

std::vector<std::uint8_t> sikistir(const std::vector<Parca>& parcalar, bool sifirlarVeriOlarak) {
    KosuSikistirici s;
    s.baslat();
    for (const Parca& p : parcalar) {
        if (!p.bayt.empty()) s.veri(p.bayt.data(), p.bayt.size());
        if (p.sifirlar && sifirlarVeriOlarak) {
            const std::vector<std::uint8_t> z(p.sifirlar, 0);
            s.veri(z.data(), z.size());
        } else {
            s.sifir(p.sifirlar);
        }
    }
    return s.bitir();
}

// Bytes in which no two neighbours are equal (no runs) and whose counts, with the block end's single one,
// are the Fibonacci numbers: the Huffman tree of such counts is as deep as it can be, deeper than deflate's
// 15 bits, and the codes must be cut to fit.
std::vector<std::uint8_t> fibonacciBaytlari() {
    std::vector<std::size_t> kalan = {1, 2};
    while (kalan.size() < 18) // within one block
        kalan.push_back(kalan[kalan.size() - 1] + kalan[kalan.size() - 2]);
    std::vector<std::uint8_t> v;
    int onceki = -1;
    for (;;) {
        int secilen = -1;
        for (int k = 0; k < int(kalan.size()); ++k)
            if (k != onceki && kalan[std::size_t(k)] &&
                (secilen < 0 || kalan[std::size_t(k)] > kalan[std::size_t(secilen)]))
                secilen = k;
        if (secilen < 0) break;
        --kalan[std::size_t(secilen)];
        v.push_back(std::uint8_t(secilen + 1));
        onceki = secilen;
    }
    return v;
}

} // namespace

TEST(KosuSikistiriciTest, InflatesToTheInputWhateverItsPieces) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> rastgele(100000);
    for (auto& b : rastgele)
        b = std::uint8_t(rng());
    std::vector<std::uint8_t> kosular; // runs of every length from 1 to 300, of alternating bytes
    for (int n = 1; n <= 300; ++n)
        kosular.insert(kosular.end(), std::size_t(n), std::uint8_t(n % 2 ? 7 : 200));
    const struct {
        const char* ad;
        std::vector<Parca> parcalar;
    } durumlar[] = {
        {"empty", {}},
        {"one byte", {{{42}, 0}}},
        {"zeros only", {{{}, 1 << 20}}},
        {"runs across pieces", {{{5, 5}, 0}, {{5, 5, 5}, 3}, {{0, 0, 1}, 2}, {{}, 1}, {{0, 9}, 0}}},
        {"a run of zeros after a zero", {{{3, 0}, 1000}, {{0}, 255}}},
        {"incompressible, several blocks", {{rastgele, 0}}},
        {"every run length", {{kosular, 0}}},
        {"runs only, several blocks", {{{1}, 258 * 40000}, {{2, 2, 2, 2}, 0}}},
        {"skewed counts", {{fibonacciBaytlari(), 0}}},
    };
    for (const auto& d : durumlar) {
        std::vector<std::uint8_t> beklenen;
        for (const Parca& p : d.parcalar) {
            beklenen.insert(beklenen.end(), p.bayt.begin(), p.bayt.end());
            beklenen.insert(beklenen.end(), p.sifirlar, 0);
        }
        const std::vector<std::uint8_t> z = sikistir(d.parcalar, false);
        std::vector<std::uint8_t> acilmis(beklenen.size() + 1);
        uLongf boy = uLongf(acilmis.size());
        // zlib checks the stream's Adler-32 too.
        ASSERT_EQ(uncompress(acilmis.data(), &boy, z.data(), uLong(z.size())), Z_OK) << d.ad;
        acilmis.resize(boy);
        EXPECT_EQ(acilmis, beklenen) << d.ad;
        EXPECT_EQ(sikistir(d.parcalar, true), z) << d.ad << ": zeros given as bytes";
    }
}
