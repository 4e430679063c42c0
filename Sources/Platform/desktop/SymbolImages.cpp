/*
 * Draws small named symbols as filled vector shapes and turns them into images and icons.
 * pathFor() maps a name to a builder function, which composes its shape in 24-unit coordinates
 * from outlines, thickened lines and boolean operations. paintSymbol() then scales that shape to
 * the pixel size and fills it, over a wider halo shape if one is given. An empty path stands for
 * an unknown name and becomes a null image or icon. No state is kept between calls, so each call
 * builds its path again.
 */
#include "Platform/desktop/SymbolImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <map>

namespace platform {

namespace {

// Paths in a 24 × 24 box.
QPainterPath pawprint() {
    // The toes and the pad do not overlap, so they can share one path without a union. Under the
    // default odd-even fill, an overlap would show as a hole.
    QPainterPath p;
    p.addEllipse(QRectF(3.0, 8.0, 4.2, 5.4));
    p.addEllipse(QRectF(7.2, 3.2, 4.2, 5.6));
    p.addEllipse(QRectF(12.6, 3.2, 4.2, 5.6));
    p.addEllipse(QRectF(16.8, 8.0, 4.2, 5.4));
    QPainterPath pad;
    pad.moveTo(12, 11.5);
    pad.cubicTo(15.5, 11.5, 18.5, 16.0, 18.0, 18.5);
    pad.cubicTo(17.5, 21.0, 14.5, 20.0, 12, 20.0);
    pad.cubicTo(9.5, 20.0, 6.5, 21.0, 6.0, 18.5);
    pad.cubicTo(5.5, 16.0, 8.5, 11.5, 12, 11.5);
    p.addPath(pad);
    return p;
}

// A stroked outline as a filled shape, so every symbol is one fill.
QPainterPath stroked(const QPainterPath& line, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The width is the full thickness, half on each side of the line. simplified() merges the
    // places where strokes cross or meet, so the result can go into further unions and
    // subtractions as a plain outline.
    return stroker.createStroke(line).simplified();
}

// The tray's top edge dips from y 13 to 15.5 in the middle, which leaves the arrow's tip at (12,
// 13) hanging 2.5 units above the floor of the dip.
QPainterPath trayArrowDown() {
    QPainterPath tray;
    tray.moveTo(3, 13);
    tray.lineTo(3, 20);
    tray.lineTo(21, 20);
    tray.lineTo(21, 13);
    tray.lineTo(16, 13);
    tray.lineTo(15, 15.5);
    tray.lineTo(9, 15.5);
    tray.lineTo(8, 13);
    tray.closeSubpath();
    QPainterPath arrow;
    arrow.moveTo(10.5, 2.5);
    arrow.lineTo(13.5, 2.5);
    arrow.lineTo(13.5, 8);
    arrow.lineTo(16.5, 8);
    arrow.lineTo(12, 13);
    arrow.lineTo(7.5, 8);
    arrow.lineTo(10.5, 8);
    arrow.closeSubpath();
    return tray.united(arrow);
}

// Sixteen corners, 22.5 degrees apart, alternate between radius 11 and 4.2. The quarter turn taken
// off the angle puts the first one straight up, at (12, 1), because y grows downwards.
QPainterPath laserBurst() {
    QPainterPath star;
    const int points = 8;
    for (int i = 0; i < points * 2; ++i) {
        const double a = i * 3.14159265358979 / points - 3.14159265358979 / 2;
        const double r = (i % 2 == 0) ? 11.0 : 4.2;
        const QPointF p(12 + r * std::cos(a), 12 + r * std::sin(a));
        if (i == 0)
            star.moveTo(p);
        else
            star.lineTo(p);
    }
    star.closeSubpath();
    return star;
}

// The shaft starts at x 7, inside the head whose base is at x 9.5, so its round cap disappears in
// the union and no seam shows.
QPainterPath arrowUturnBackward() {
    QPainterPath line;
    line.moveTo(7, 9);
    line.lineTo(15, 9);
    line.cubicTo(18.5, 9, 21, 11.5, 21, 15);
    line.cubicTo(21, 18.5, 18.5, 21, 15, 21);
    line.lineTo(11, 21);
    QPainterPath head;
    head.moveTo(9.5, 4);
    head.lineTo(3, 9);
    head.lineTo(9.5, 14);
    head.closeSubpath();
    return stroked(line, 2.4).united(head);
}

QPainterPath cameraViewfinder() {
    QPainterPath corners;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            // The signs pick the corner and point its two arms inwards: for sx = sy = 1 the corner
            // is (21.5, 21.5) and the arms end at (21.5, 17) and (17, 21.5).
            const QPointF c(12 + sx * 9.5, 12 + sy * 9.5);
            corners.moveTo(c.x(), c.y() - sy * 4.5);
            corners.lineTo(c);
            corners.lineTo(c.x() - sx * 4.5, c.y());
        }
    QPainterPath body;
    body.addRoundedRect(QRectF(6, 8.5, 12, 8.5), 1.8, 1.8);
    body.addRect(QRectF(9.5, 7, 5, 2));
    QPainterPath lens;
    lens.addEllipse(QPointF(12, 12.8), 2.3, 2.3);
    return stroked(corners, 1.8).united(body.simplified().subtracted(lens));
}

// The handle is a ring of which the left part runs into the cup's wall, so the union leaves just
// the loop outside it. The saucer's corner radius is half its height, which makes the ends fully
// round.
QPainterPath cupAndSaucer() {
    QPainterPath cup;
    cup.moveTo(4, 8);
    cup.lineTo(17, 8);
    cup.lineTo(16, 15);
    cup.cubicTo(15.6, 17, 14.5, 18, 12.5, 18);
    cup.lineTo(8.5, 18);
    cup.cubicTo(6.5, 18, 5.4, 17, 5, 15);
    cup.closeSubpath();
    QPainterPath handle;
    handle.addEllipse(QPointF(18, 11.5), 2.6, 2.6);
    QPainterPath saucer;
    saucer.addRoundedRect(QRectF(2.5, 19.5, 19, 2.4), 1.2, 1.2);
    return cup.united(stroked(handle, 1.8)).united(saucer);
}

QPainterPath alarm() {
    QPainterPath face;
    face.addEllipse(QPointF(12, 13.5), 8, 8);
    QPainterPath hands;
    hands.moveTo(12, 9);
    hands.lineTo(12, 13.5);
    hands.lineTo(15, 15.5);
    QPainterPath bells;
    bells.addEllipse(QPointF(4.5, 4.5), 3, 3);
    bells.addEllipse(QPointF(19.5, 4.5), 3, 3);
    QPainterPath feet;
    feet.moveTo(6.5, 21.5);
    feet.lineTo(5, 23);
    feet.moveTo(17.5, 21.5);
    feet.lineTo(19, 23);
    // The hands are cut out of the face, so they appear as gaps. Bells and feet stand clear of the
    // face by less than one unit; a larger face would fuse with them.
    return face.subtracted(stroked(hands, 1.8)).united(bells).united(stroked(feet, 1.8));
}

QPainterPath cloudShape() {
    QPainterPath c;
    c.addEllipse(QPointF(8, 13), 4.5, 4.5);
    c.addEllipse(QPointF(13, 10), 6, 6);
    c.addEllipse(QPointF(17.5, 13.5), 4, 4);
    // The bar joins the puffs and gives them a flat base: the outer two end at y 17.5 as it does,
    // and its sides match their outermost points at x 3.5 and 21.5.
    c.addRoundedRect(QRectF(3.5, 12, 18, 5.5), 2.75, 2.75);
    c.setFillRule(Qt::WindingFill); // overlapping puffs merge into one outline
    // The fill rule has to be set before this call, which uses it to decide what is inside. With
    // the default rule, overlaps between the puffs would turn into holes.
    return c.simplified();
}

QPainterPath cloudSnow() {
    QPainterPath flakes;
    for (double x : {7.5, 12.0, 16.5})
        flakes.addEllipse(QPointF(x, 21.5), 1.4, 1.4);
    // Moved up to make room for the flakes: the stroked base ends at y 15.5 and the flakes start
    // at 20.1. The top of the stroke then just reaches y 0, so there is no room to move it
    // further.
    QPainterPath c = cloudShape().translated(0, -3);
    return stroked(c, 2.0).united(flakes);
}

QPainterPath snowflake() {
    QPainterPath arms;
    for (int i = 0; i < 6; ++i) {
        const double a = i * 3.14159265358979 / 3;
        const QPointF tip(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a));
        arms.moveTo(12, 12);
        arms.lineTo(tip);
        const QPointF mid(12 + 6 * std::cos(a), 12 + 6 * std::sin(a));
        // Two twigs leave each arm 6 units from the centre, turned about 34 degrees (0.6 radians)
        // to either side of the arm's own direction.
        for (double side : {-0.6, 0.6}) {
            arms.moveTo(mid);
            arms.lineTo(mid.x() + 3 * std::cos(a + side), mid.y() + 3 * std::sin(a + side));
        }
    }
    return stroked(arms, 1.8);
}

// The cut-out leaves a border of 1.8 units at the sides and bottom and a band of 4.5 units at the
// top, as a title bar.
QPainterPath macwindow() {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
    QPainterPath inner;
    inner.addRect(QRectF(4.8, 9, 14.4, 8.7));
    return frame.subtracted(inner);
}

// Each rounded corner is a cubic with handles of 1.1 units for a radius of 2, close to a quarter
// circle. Changing a radius means scaling the handles by the same factor, about 0.55.
QPainterPath folderFill() {
    QPainterPath f;
    f.moveTo(2.5, 6.5);
    f.cubicTo(2.5, 5.4, 3.4, 4.5, 4.5, 4.5);
    f.lineTo(9, 4.5);
    f.lineTo(11, 6.8);
    f.lineTo(19.5, 6.8);
    f.cubicTo(20.6, 6.8, 21.5, 7.7, 21.5, 8.8);
    f.lineTo(21.5, 17.5);
    f.cubicTo(21.5, 18.6, 20.6, 19.5, 19.5, 19.5);
    f.lineTo(4.5, 19.5);
    f.cubicTo(3.4, 19.5, 2.5, 18.6, 2.5, 17.5);
    f.closeSubpath();
    return f;
}

// Each moveTo starts a separate open line, so the three gusts are stroked without links between
// them. The first curls up and the second down, past the end of the shorter third.
QPainterPath wind() {
    QPainterPath l;
    l.moveTo(3, 9);
    l.lineTo(15, 9);
    l.cubicTo(18, 9, 18, 4.5, 15, 4.5);
    l.moveTo(3, 13.5);
    l.lineTo(19, 13.5);
    l.cubicTo(22, 13.5, 22, 18, 19, 18);
    l.moveTo(3, 18);
    l.lineTo(12, 18);
    return stroked(l, 2.0);
}

QPainterPath circleFill() {
    QPainterPath c;
    c.addEllipse(QPointF(12, 12), 9, 9);
    return c;
}

QPainterPath locationFill() {
    QPainterPath a;
    a.moveTo(21, 3);
    a.lineTo(13.5, 21);
    a.lineTo(11.5, 12.5);
    a.lineTo(3, 10.5);
    a.closeSubpath();
    return a;
}

// With their round caps the rays run from 6.5 to 11.5 units from the centre. That leaves a gap of
// 1.7 around the core and stays inside the box.
QPainterPath sunMax() {
    QPainterPath core;
    core.addEllipse(QPointF(12, 12), 4.8, 4.8);
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        rays.moveTo(12 + 7.5 * std::cos(a), 12 + 7.5 * std::sin(a));
        rays.lineTo(12 + 10.5 * std::cos(a), 12 + 10.5 * std::sin(a));
    }
    return core.united(stroked(rays, 2.0));
}

QPainterPath moonZzz() {
    QPainterPath disc;
    disc.addEllipse(QPointF(10, 13.5), 8, 8);
    QPainterPath bite;
    bite.addEllipse(QPointF(14.5, 9.5), 6.5, 6.5);
    QPainterPath z;
    z.moveTo(15.5, 2.5);
    z.lineTo(20.5, 2.5);
    z.lineTo(15.5, 7.5);
    z.lineTo(20.5, 7.5);
    // The bite turns the disc into a crescent and also clears the space where the letter's lower
    // left corner lies. Square caps give the letter blunt ends.
    return disc.subtracted(bite).united(stroked(z, 1.6, Qt::SquareCap));
}

QPainterPath ellipsis() {
    QPainterPath d;
    for (double x : {5.0, 12.0, 19.0})
        d.addEllipse(QPointF(x, 12), 2.2, 2.2);
    return d;
}

// The two halves mirror each other about x = 12 (each x on the left has 24 - x on the right), so a
// change to one side needs the same change on the other.
QPainterPath heartFill() {
    QPainterPath h;
    h.moveTo(12, 20.5);
    h.cubicTo(6.5, 16.5, 2.5, 13.0, 2.5, 8.6);
    h.cubicTo(2.5, 5.6, 4.8, 3.5, 7.5, 3.5);
    h.cubicTo(9.4, 3.5, 11.0, 4.5, 12, 6.2);
    h.cubicTo(13.0, 4.5, 14.6, 3.5, 16.5, 3.5);
    h.cubicTo(19.2, 3.5, 21.5, 5.6, 21.5, 8.6);
    h.cubicTo(21.5, 13.0, 17.5, 16.5, 12, 20.5);
    h.closeSubpath();
    return h;
}

QPainterPath xmark() {
    QPainterPath l;
    l.moveTo(5.5, 5.5);
    l.lineTo(18.5, 18.5);
    l.moveTo(18.5, 5.5);
    l.lineTo(5.5, 18.5);
    return stroked(l, 2.8);
}

QPainterPath plus() {
    QPainterPath l;
    l.moveTo(12, 4);
    l.lineTo(12, 20);
    l.moveTo(4, 12);
    l.lineTo(20, 12);
    return stroked(l, 2.8);
}

QPainterPath speakerBody() {
    QPainterPath b;
    b.moveTo(2.5, 9);
    b.lineTo(6.5, 9);
    b.lineTo(11.5, 4.5);
    b.lineTo(11.5, 19.5);
    b.lineTo(6.5, 15);
    b.lineTo(2.5, 15);
    b.closeSubpath();
    return b;
}

QPainterPath speakerWave() {
    QPainterPath waves;
    // Angles are in degrees, counter-clockwise from the right, so -50 with a sweep of 100 is an
    // arc centred on the horizontal. arcMoveTo comes first because arcTo would otherwise draw a
    // line from the current point to the arc's start.
    waves.arcMoveTo(QRectF(9.5, 8, 8, 8), -50);
    waves.arcTo(QRectF(9.5, 8, 8, 8), -50, 100);
    waves.arcMoveTo(QRectF(8, 4, 15, 16), -52);
    waves.arcTo(QRectF(8, 4, 15, 16), -52, 104);
    return speakerBody().united(stroked(waves, 2.0));
}

QPainterPath speakerSlash() {
    QPainterPath slash;
    slash.moveTo(3, 3);
    slash.lineTo(21, 21);
    QPainterPath gap = stroked(slash, 4.4);
    QPainterPath waves;
    waves.arcMoveTo(QRectF(9.5, 8, 8, 8), -50);
    waves.arcTo(QRectF(9.5, 8, 8, 8), -50, 100);
    // The order matters: the wide gap is cut from speaker and wave before the slash is added, or
    // it would erase the slash. With widths 4.4 and 2.0, 1.2 units stay clear on each side.
    return speakerBody().united(stroked(waves, 2.0)).subtracted(gap).united(stroked(slash, 2.0));
}

// The upper and lower parallels stop at x 4.5 and 19.5, close enough to the circle for their round
// caps to end within its stroke instead of poking out.
QPainterPath globe() {
    QPainterPath g;
    g.addEllipse(QPointF(12, 12), 9, 9);
    g.addEllipse(QPointF(12, 12), 4, 9);
    g.moveTo(12, 3);
    g.lineTo(12, 21);
    g.moveTo(3, 12);
    g.lineTo(21, 12);
    g.moveTo(4.5, 7.5);
    g.lineTo(19.5, 7.5);
    g.moveTo(4.5, 16.5);
    g.lineTo(19.5, 16.5);
    return stroked(g, 1.6);
}

// An open line, which the caller strokes; the thickness is therefore not affected by the scale.
// The scale is applied before the offset: 0.7 with (3.4, 3.8) moves the first point from (4.5,
// 12.5) to (6.55, 12.55).
QPainterPath checkmarkLine(double scale, QPointF offset) {
    QPainterPath l;
    l.moveTo(offset + QPointF(4.5, 12.5) * scale);
    l.lineTo(offset + QPointF(9.5, 17.5) * scale);
    l.lineTo(offset + QPointF(19.5, 6.5) * scale);
    return l;
}

QPainterPath checkmark() {
    return stroked(checkmarkLine(1, QPointF()), 2.8);
}

QPainterPath triangleExclamation() {
    QPainterPath t;
    t.moveTo(12, 2.5);
    t.lineTo(22.5, 20.5);
    t.lineTo(1.5, 20.5);
    t.closeSubpath();
    // Rounded corners: the triangle grown by a round stroke.
    QPainterPath body = t.united(stroked(t, 2.0));
    QPainterPath mark;
    mark.moveTo(12, 8.5);
    mark.lineTo(12, 13.5);
    QPainterPath dot;
    dot.addEllipse(QPointF(12, 17.2), 1.4, 1.4);
    // Mark and dot are holes that show what lies behind. The mark's round cap ends at y 14.8 and
    // the dot begins at 15.8, so one unit of the body separates them.
    return body.subtracted(stroked(mark, 2.6)).subtracted(dot);
}

// The cut has to be a closed, filled shape, since a bare line has no area to subtract; callers
// pass their lines through stroked() first.
QPainterPath circleWith(const QPainterPath& cut) {
    QPainterPath c;
    c.addEllipse(QPointF(12, 12), 10, 10);
    return c.subtracted(cut);
}

QPainterPath circleExclamation() {
    QPainterPath mark;
    mark.moveTo(12, 6.5);
    mark.lineTo(12, 13);
    QPainterPath cut = stroked(mark, 2.6);
    cut.addEllipse(QPointF(12, 17), 1.5, 1.5);
    // The dot starts 1.2 units below the mark's cap, so the two holes stay separate.
    return circleWith(cut.simplified());
}

QPainterPath circleArrowDown() {
    QPainterPath a;
    a.moveTo(12, 6);
    a.lineTo(12, 17);
    a.moveTo(7.5, 12.5);
    a.lineTo(12, 17);
    a.lineTo(16.5, 12.5);
    return circleWith(stroked(a, 2.4));
}

QPainterPath circleCheckmark() {
    return circleWith(stroked(checkmarkLine(0.7, QPointF(3.4, 3.8)), 2.4));
}

// Names are matched exactly, including case. A new symbol needs its own line here, and the empty
// path at the end is what callers test for.
QPainterPath pathFor(const QString& name) {
    if (name == QLatin1String("pawprint.fill") || name == QLatin1String("pawprint")) return pawprint();
    if (name == QLatin1String("tray.and.arrow.down.fill")) return trayArrowDown();
    if (name == QLatin1String("laser.burst")) return laserBurst();
    if (name == QLatin1String("arrow.uturn.backward")) return arrowUturnBackward();
    if (name == QLatin1String("camera.viewfinder")) return cameraViewfinder();
    if (name == QLatin1String("cup.and.saucer.fill")) return cupAndSaucer();
    if (name == QLatin1String("alarm.fill")) return alarm();
    if (name == QLatin1String("cloud")) return stroked(cloudShape(), 2.0);
    if (name == QLatin1String("cloud.snow")) return cloudSnow();
    if (name == QLatin1String("snowflake")) return snowflake();
    if (name == QLatin1String("macwindow")) return macwindow();
    if (name == QLatin1String("folder.fill")) return folderFill();
    if (name == QLatin1String("wind")) return wind();
    if (name == QLatin1String("circle.fill")) return circleFill();
    if (name == QLatin1String("location.fill")) return locationFill();
    if (name == QLatin1String("sun.max.fill")) return sunMax();
    if (name == QLatin1String("moon.zzz.fill")) return moonZzz();
    if (name == QLatin1String("ellipsis")) return ellipsis();
    if (name == QLatin1String("heart.fill")) return heartFill();
    if (name == QLatin1String("xmark")) return xmark();
    if (name == QLatin1String("plus")) return plus();
    if (name == QLatin1String("speaker.wave.2.fill")) return speakerWave();
    if (name == QLatin1String("speaker.slash.fill")) return speakerSlash();
    if (name == QLatin1String("globe")) return globe();
    if (name == QLatin1String("checkmark")) return checkmark();
    if (name == QLatin1String("exclamationmark.triangle.fill")) return triangleExclamation();
    if (name == QLatin1String("exclamationmark.circle.fill")) return circleExclamation();
    if (name == QLatin1String("arrow.down.circle.fill")) return circleArrowDown();
    if (name == QLatin1String("checkmark.circle.fill")) return circleCheckmark();
    return {};
}

// The width of the halo around a symbol drawn at that size, in the path's 24-unit box: at least one whole
// pixel at the smallest sizes.
double haloWidth(int pixelSize) {
    // The width in pixels divided by the pixels per unit. From 16 pixels up this is 1.5 units (32
    // pixels: 2 / 1.333); below that the one-pixel minimum takes over (12 pixels: 1 / 0.5 = 2
    // units). The size must be above zero.
    return std::max(1.0, pixelSize / 16.0) / (pixelSize / 24.0);
}

// The symbol and its halo as one shape: a path union, by far the costliest step of drawing a symbol.
QPainterPath haloShape(const QPainterPath& path, double width) {
    // A stroke lies half inside and half outside the outline, so twice the width is needed for the
    // halo to reach that far out. It grows into cut-outs as well, so narrow marks fill with the
    // halo's colour.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * width);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).united(path);
}

QImage paintSymbol(const QPainterPath& path, const QPainterPath* halo, int pixelSize, const QColor& color,
                   const QColor& haloColor) {
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the fills below do not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = pixelSize / 24.0;
    painter.scale(scale, scale);
    // The halo goes first because it also covers the symbol's own area. A null pointer means no
    // halo, and haloColor is then unused.
    if (halo) painter.fillPath(*halo, haloColor);
    painter.fillPath(path, color);
    return image;
}

} // namespace

QImage symbolImage(const QString& name, int pixelSize, const QColor& color) {
    return symbolImage(name, pixelSize, color, Qt::transparent);
}

QImage symbolImage(const QString& name, int pixelSize, const QColor& color, const QColor& halo) {
    const QPainterPath path = pathFor(name);
    // The size check also keeps haloWidth() from dividing by zero.
    if (path.isEmpty() || pixelSize <= 0) return {};
    // A fully transparent halo would not be visible, so the costly union is skipped; the overload
    // without a halo takes this way.
    if (halo.alpha() == 0) return paintSymbol(path, nullptr, pixelSize, color, halo);
    const QPainterPath shape = haloShape(path, haloWidth(pixelSize));
    return paintSymbol(path, &shape, pixelSize, color, halo);
}

QIcon symbolIcon(const QString& name, const QColor& color, const QColor& halo) {
    const QPainterPath path = pathFor(name);
    if (path.isEmpty()) return {};
    // The menu's icons are made at launch: the path and its halo are made once for all the sizes (the
    // halo is as wide in the path's box from 16 pixels up), not once for each.
    std::map<double, QPainterPath> halos;
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        const QPainterPath* shape = nullptr;
        if (halo.alpha() > 0) {
            const double width = haloWidth(size);
            // The keys are compared exactly. Should rounding make two equal widths differ, the
            // shape is built once more but the picture stays the same.
            auto found = halos.find(width);
            if (found == halos.end()) found = halos.emplace(width, haloShape(path, width)).first;
            // Pointers to a std::map's values stay valid when more are inserted.
            shape = &found->second;
        }
        // QPixmap needs a running QGuiApplication, unlike the QImage functions above.
        icon.addPixmap(QPixmap::fromImage(paintSymbol(path, shape, size, color, halo)));
    }
    return icon;
}

QIcon symbolIcon(const QString& name) {
    return symbolIcon(name, QColor(40, 40, 40), QColor(Qt::white));
}

} // namespace platform
