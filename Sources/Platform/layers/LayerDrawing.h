#pragma once

// What the layer files share for drawing: the device scale of the tree being painted and small painter
// helpers, inline so that the drawing of every layer kind calls them as cheaply as its own code.

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstring>

namespace platform::layers::drawing {

// Device pixels per point of the tree being drawn; set by the host for each paint.
extern double gRenderScale;

inline const QPen& noPen() {
    static const QPen pen(Qt::NoPen);
    return pen;
}

inline const QBrush& noBrush() {
    static const QBrush brush(Qt::NoBrush);
    return brush;
}

// Folds a number into a hash of what a picture was drawn from.
inline quint64 mix(quint64 h, double v) {
    quint64 bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    h ^= bits + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Pictures are composited without antialiasing (bilinear sampling smooths their edges); the tree is drawn
// with the hint off. Switching it makes the raster engine rasterise every clip path of the painter again, so
// it is only switched off where a caller left it on.
class NoAntialiasing {
public:
    explicit NoAntialiasing(QPainter& p) : p_(p), was_(p.testRenderHint(QPainter::Antialiasing)) {
        if (was_) p_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~NoAntialiasing() {
        if (was_) p_.setRenderHint(QPainter::Antialiasing, true);
    }
    NoAntialiasing(const NoAntialiasing&) = delete;
    NoAntialiasing& operator=(const NoAntialiasing&) = delete;

private:
    QPainter& p_;
    bool was_;
};

// Draws an image into a rectangle of the painter's space, row 0 at the rectangle's top. Qt's raster engine
// hands a blend of more than about a hundred rows to its worker threads; at the frame rate that wakes them
// many times per frame for little work each, so pictures go in bands low enough to stay on this thread.
inline void drawInBands(QPainter& p, const QRectF& r, const QImage& image) {
    constexpr int band = 64;
    const int rows = image.height();
    if (rows <= band) {
        p.drawImage(r, image);
        return;
    }
    const double step = r.height() / rows;
    for (int y = 0; y < rows; y += band) {
        const int h = std::min(band, rows - y);
        p.drawImage(QRectF(r.x(), r.y() + y * step, r.width(), h * step), image,
                    QRect(0, y, image.width(), h));
    }
}

// Draws an image upright into a rectangle of the y-up painter space.
inline void drawUpright(QPainter& p, const QRectF& r, const QImage& image) {
    const QTransform saved = p.transform();
    NoAntialiasing plain(p);
    p.setTransform(QTransform(1, 0, 0, -1, 0, r.top() + r.bottom()) * saved);
    drawInBands(p, r, image);
    p.setTransform(saved);
}

} // namespace platform::layers::drawing
