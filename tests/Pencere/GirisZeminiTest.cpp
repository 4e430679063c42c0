/*
 * Checks that the background picture is read from the asset folder once, and that its blurred copy
 * equals a direct blur of it. Both pictures are kept after the first call, so the folder has to be
 * set before anything asks for them.
 */
#include "Pencere/GirisZemini.h"

#include "Sahne/GirisVarliklari.h"
#include "support/QtApp.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A picture whose colour tells the place: red grows to the right, green downwards.
QImage yerResmi(int w, int h) {
    // Dividing by w − 1 and h − 1 lets the last column and row reach 255; both sizes must be above
    // 1.
    QImage r(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 90));
    return r;
}

} // namespace

TEST(ZeminResmi, BirKezOkunurVeBulanikKopyasi720x480Nokta) {
    testsupport::ensureQtApp();
    // Static, so the folder outlives the test, as the asset path chosen from it does.
    static QTemporaryDir klasor;
    ASSERT_TRUE(klasor.isValid());
    ASSERT_TRUE(yerResmi(1440, 960)
                    .convertToFormat(QImage::Format_RGB32)
                    .save(klasor.filePath(QStringLiteral("zemin.jpg")), "JPEG", 95));
    qputenv("TAMSEL_GIRIS_VARLIK", klasor.path().toUtf8());
    if (GirisVarliklari::kok() != klasor.path())
        GTEST_SKIP() << "the asset folder was chosen before this test";

    const std::optional<QImage> z = zeminResmi();
    ASSERT_TRUE(z.has_value());
    EXPECT_EQ(z->size(), QSize(1440, 960));
    const std::optional<QImage> b = bulanikZemin();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->size(), QSize(1440, 960));
    // 1440 pixels at a device pixel ratio of 2 make 720 points.
    EXPECT_DOUBLE_EQ(b->deviceIndependentSize().width(), 720);
    EXPECT_DOUBLE_EQ(b->deviceIndependentSize().height(), 480);
    const QImage beklenen = gaussBulanik(*z, 30);
    for (QPoint p : {QPoint(0, 0), QPoint(700, 480), QPoint(1439, 959)})
        EXPECT_EQ(b->pixel(p), beklenen.pixel(p));
    // Made once: a later change of the file is not seen, and both calls share the same picture.
    QFile::remove(klasor.filePath(QStringLiteral("zemin.jpg")));
    // Equal cache keys mean the same image data, not merely equal pixels.
    EXPECT_EQ(zeminResmi()->cacheKey(), z->cacheKey());
    EXPECT_EQ(bulanikZemin()->cacheKey(), b->cacheKey());
}
