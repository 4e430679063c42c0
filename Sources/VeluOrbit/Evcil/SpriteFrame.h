#pragma once

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>

class QPainter;

// One sprite frame, kept cropped to the pixels it draws: a frame of the pet is mostly clear canvas, and
// keeping only the drawn part takes a third of the memory or less. Drawing places the crop where it lay
// on the full canvas, so the picture on screen is the same as the full frame's.
struct SpriteFrame {
    QImage image;  // the drawn part, Format_ARGB32_Premultiplied
    QPoint offset; // where `image`'s top-left corner lies on the canvas, in pixels
    QSize canvas;  // the full frame's size in pixels

    SpriteFrame() = default;
    // Crops `full` to its drawn pixels. The crop starts and ends on even pixels and keeps a clear margin,
    // so a frame drawn at half or any whole fraction of its size samples exactly the pixels the full frame
    // would.
    explicit SpriteFrame(const QImage& full);

    bool isNull() const { return canvas.isEmpty(); }
    // Identifies the pixels: equal for copies of one frame, different for different frames.
    qint64 cacheKey() const { return image.cacheKey(); }
    qint64 bytes() const { return qint64(image.bytesPerLine()) * image.height(); }
    // The whole canvas again, with the clear pixels around the crop.
    QImage toImage() const;
    // Draws the frame so that its whole canvas fills `target`, as drawing the full frame there would.
    void draw(QPainter& p, const QRectF& target) const;

    bool operator==(const SpriteFrame& o) const {
        return offset == o.offset && canvas == o.canvas && image == o.image;
    }
};
