/*
 * Draws symbols from vector paths, scaled to the requested size on a transparent image, and
 * bundles several sizes into an icon. A name without a path gives an empty path, which becomes a
 * null image and in turn a null icon.
 */
#include "Platform/SymbolImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace platform {

namespace {

// Paths in a 24 × 24 box.
QPainterPath pawprint() {
    QPainterPath p;
    p.addEllipse(QRectF(3.0, 8.0, 4.2, 5.4));
    p.addEllipse(QRectF(7.2, 3.2, 4.2, 5.6));
    p.addEllipse(QRectF(12.6, 3.2, 4.2, 5.6));
    p.addEllipse(QRectF(16.8, 8.0, 4.2, 5.4));
    // Painter paths fill odd-even by default, so the pad must not overlap the toes: a shared area
    // would become a hole.
    QPainterPath pad;
    pad.moveTo(12, 11.5);
    pad.cubicTo(15.5, 11.5, 18.5, 16.0, 18.0, 18.5);
    pad.cubicTo(17.5, 21.0, 14.5, 20.0, 12, 20.0);
    pad.cubicTo(9.5, 20.0, 6.5, 21.0, 6.0, 18.5);
    pad.cubicTo(5.5, 16.0, 8.5, 11.5, 12, 11.5);
    p.addPath(pad);
    return p;
}

QPainterPath pathFor(const QString& name) {
    if (name == QLatin1String("pawprint.fill") || name == QLatin1String("pawprint")) return pawprint();
    return {};
}

} // namespace

QImage symbolImage(const QString& name, int pixelSize, const QColor& color) {
    const QPainterPath path = pathFor(name);
    if (path.isEmpty() || pixelSize <= 0) return {};
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; the fill must come before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 48 pixels the factor is 2, so x = 3 lands on pixel 6.
    painter.scale(pixelSize / 24.0, pixelSize / 24.0);
    painter.fillPath(path, color);
    return image;
}

QIcon symbolIcon(const QString& name) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        const QImage image = symbolImage(name, size, QColor(40, 40, 40));
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace platform
