#include "Evcil/SpriteFrame.h"

#include "support/QtApp.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A 480 x 340 canvas with a soft-edged blob: clear around it, partly transparent at its rim.
QImage canvasWith(const QRectF& blob) {
    QImage img(480, 340, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 130, 40, 200));
    p.drawEllipse(blob);
    p.setBrush(QColor(40, 20, 10));
    p.drawRect(blob.adjusted(blob.width() / 3, blob.height() / 3, -blob.width() / 3, -blob.height() / 3));
    return img;
}

// What the pet view shows for a frame: the whole canvas into 240 x 170 points at a device scale, smooth
// unless the frame maps pixel for pixel, optionally mirrored about the middle.
template <class Draw> QImage shown(double scale, bool mirrored, Draw draw) {
    QImage out(int(240 * scale), int(170 * scale), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale != 2);
    if (mirrored) {
        p.translate(240, 0);
        p.scale(-1, 1);
    }
    draw(p, QRectF(0, 0, 240, 170));
    return out;
}

} // namespace

// A frame kept cropped to what it draws looks exactly like the full frame, at one and two pixels per
// point, mirrored or not, wherever on the canvas the picture lies; and it takes far less memory.
TEST(SpriteFrame, CroppedFramesDrawLikeTheFullOnes) {
    testsupport::ensureQtApp();
    const QRectF blobs[] = {
        {150.3, 90.7, 181, 141}, // odd, fractional bounds in the middle
        {0, 0, 97, 61},          // touching the top left corner
        {401, 277, 79, 63},      // touching the bottom right corner
        {0, 0, 480, 340},        // the whole canvas
    };
    for (const QRectF& blob : blobs) {
        const QImage full = canvasWith(blob);
        const SpriteFrame frame(full);
        EXPECT_EQ(frame.canvas, full.size());
        EXPECT_EQ(frame.toImage(), full);
        for (double scale : {1.0, 2.0})
            for (bool mirrored : {false, true}) {
                const QImage want =
                    shown(scale, mirrored, [&](QPainter& p, const QRectF& r) { p.drawImage(r, full); });
                const QImage got =
                    shown(scale, mirrored, [&](QPainter& p, const QRectF& r) { frame.draw(p, r); });
                EXPECT_EQ(got, want) << blob.x() << "," << blob.y() << " scale " << scale << " mirrored "
                                     << mirrored;
            }
    }
    // A frame whose picture takes a third of the canvas keeps little more than that.
    const SpriteFrame small(canvasWith({150.3, 90.7, 181, 141}));
    EXPECT_LT(small.bytes(), 480LL * 340 * 4 * 35 / 100);
    // An empty canvas keeps almost nothing and still draws (nothing).
    QImage clear(480, 340, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const SpriteFrame none(clear);
    EXPECT_FALSE(none.isNull());
    EXPECT_LE(none.bytes(), 64);
    EXPECT_EQ(none.toImage(), clear);
}
