#include "KareKesici/Png.h"

#include <QColorSpace>
#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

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

} // namespace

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
        // The scratch is handed back clean: the same image encodes to the same bytes, alone or after others.
        std::vector<std::uint8_t> taze;
        EXPECT_EQ(Png::kodla(p.data(), d.w, d.h, d.w * 4, d.x0, d.y0, d.x1, d.y1, taze), png);
    }
}

TEST(KesiciPngTest, ChunkChecksums) {
    // The CRC of an empty IEND chunk is fixed by the format.
    EXPECT_EQ(Png::crc(reinterpret_cast<const std::uint8_t*>("IEND"), 4), 0xAE426082u);
    EXPECT_EQ(Png::crc(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}
