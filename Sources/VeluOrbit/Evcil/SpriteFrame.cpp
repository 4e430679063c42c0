/*
 * Finds the block of pixels that are not fully clear, keeps only that block and remembers where it
 * lay on the canvas. The constructor scans and crops once; toImage() and draw() later use `offset`
 * and `canvas` to put the block back, pixel for pixel or scaled to a target. A frame with a real
 * canvas but nothing drawn on it is not null: it draws clear pixels and keeps its size.
 */
#include "SpriteFrame.h"

#include <QPainter>
#include <algorithm>

namespace {

// Clear pixels kept around the drawn part: a filter that reads one pixel beyond the crop still reads
// clear ones, as it would on the full canvas.
constexpr int kMargin = 2;

QRect drawnBounds(const QImage& img) {
    int minX = img.width(), minY = img.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                first = x;
                break;
            }
        if (first < 0) continue;
        // The row is known to have a drawn pixel at `first`, so this scan from the right stops
        // there at the latest and `last` is always set.
        for (int x = img.width() - 1; x >= first; --x)
            if (qAlpha(line[x]) != 0) {
                last = x;
                break;
            }
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
    }
    if (maxX < 0) return {};
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

int evenBelow(int v) {
    return v - (v & 1);
}

} // namespace

SpriteFrame::SpriteFrame(const QImage& full) {
    const QImage img = full.format() == QImage::Format_ARGB32_Premultiplied
                           ? full
                           : full.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    canvas = img.size();
    const QRect drawn = drawnBounds(img);
    if (drawn.isEmpty()) {
        // Nothing drawn: a one-pixel clear crop stands for the empty canvas.
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return;
    }
    const int x0 = std::max(0, evenBelow(drawn.left() - kMargin));
    const int y0 = std::max(0, evenBelow(drawn.top() - kMargin));
    // right() is the last drawn column, so the first + 1 makes the end exclusive and the last + 1
    // turns rounding down into rounding up. Drawn columns 5 to 11 on a canvas 20 wide give x0 = 2
    // and x1 = 14.
    const int x1 = std::min(canvas.width(), evenBelow(drawn.right() + 1 + kMargin + 1));
    const int y1 = std::min(canvas.height(), evenBelow(drawn.bottom() + 1 + kMargin + 1));
    offset = QPoint(x0, y0);
    const QRect crop(x0, y0, x1 - x0, y1 - y0);
    image = crop == img.rect() ? img : img.copy(crop);
}

QImage SpriteFrame::toImage() const {
    if (isNull()) return {};
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(offset, image);
    p.end();
    return out;
}

void SpriteFrame::draw(QPainter& p, const QRectF& target) const {
    if (isNull()) return;
    // The scale comes from the whole canvas, not the crop: a canvas 100 wide drawn 50 wide halves
    // both the crop's offset and its size.
    const double sx = target.width() / canvas.width();
    const double sy = target.height() / canvas.height();
    p.drawImage(QRectF(target.x() + offset.x() * sx, target.y() + offset.y() * sy, image.width() * sx,
                       image.height() * sy),
                image);
}
