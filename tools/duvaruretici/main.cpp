// duvaruretici: paints the four winter wallpapers into a folder.
//   duvaruretici <folder> [--w N] [--h N]
// Every picture is drawn from fixed seeds, so the same program always writes the same files.

#include "ortak/Rng.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using ortak::Rng;

// Couples the picture with its size as doubles. u() scales by width alone, so changing only the
// height leaves stars, trees and houses at the same size: at 1280 wide, u(40) is 20 pixels
// whatever the height. Vertical positions are instead written as fractions of h, so the two can
// drift apart at unusual proportions.
struct Canvas {
    QImage image;
    double w;
    double h;
    // Sizes are written for a 2560-wide picture and scaled to the real width.
    double u(double v) const { return v * w / 2560.0; }
};

Canvas makeCanvas(int w, int h) {
    Canvas c{QImage(w, h, QImage::Format_RGB32), double(w), double(h)};
    // A new QImage holds undefined pixels, so it is filled before anything blends onto it.
    c.image.fill(Qt::black);
    return c;
}

// Stops are fractions of the full height, 0 at the top edge. The opaque fill covers everything
// beneath, so a scene has to call this before drawing anything else.
void sky(QPainter& p, const Canvas& c, const std::vector<std::pair<double, QColor>>& stops) {
    QLinearGradient g(0, 0, 0, c.h);
    for (const auto& [at, color] : stops)
        g.setColorAt(at, color);
    p.fillRect(QRectF(0, 0, c.w, c.h), g);
}

void glow(QPainter& p, QPointF at, double radius, QColor color) {
    QRadialGradient g(at, radius);
    g.setColorAt(0, color);
    // The rim keeps the same colour with alpha 0, so the light fades out without shifting in hue.
    // On return the painter is left with no pen and with this gradient as its brush, so a caller
    // drawing a solid shape next must set its own brush, as the scenes do for the moon and the
    // sun.
    QColor edge = color;
    edge.setAlpha(0);
    g.setColorAt(1, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(at, radius, radius);
}

void stars(QPainter& p, const Canvas& c, Rng& rng, int count, double maxY) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // An exponent above 1 crowds the stars towards the top. A draw of 0.5 gives 0.5^1.3 =
        // 0.41, so that star sits at 41% of maxY, its fade is 0.59 and its alpha lands between
        // about 53 and 151. maxY must not be zero, because the fade divides by it.
        const QPointF at(rng.range(0, c.w), maxY * std::pow(rng.uni(), 1.3));
        const double fade = 1.0 - at.y() / maxY; // fainter towards the horizon haze
        const double size = c.u(rng.range(0.6, 1.8));
        const int alpha = int(fade * rng.range(90, 255));
        p.setBrush(QColor(235, 240, 255, alpha));
        p.drawEllipse(at, size, size);
        // About one star in 25 gets a halo, at 45% of its own alpha. glow() replaces the brush,
        // which is harmless here because each pass of the loop sets it again.
        if (rng.uni() < 0.04) glow(p, at, c.u(rng.range(6, 14)), QColor(200, 215, 255, int(alpha * 0.45)));
    }
}

// A ridge line across the whole width: a few layered waves plus small random steps.
QPainterPath ridge(const Canvas& c, Rng& rng, double baseY, double amplitude, double roughness,
                   double bottom) {
    QPainterPath path;
    path.moveTo(0, bottom);
    // Random phases within one turn, and frequencies counted in whole waves across the picture:
    // one or two broad ones, three to five medium, eight to thirteen fine. Their weights 0.55, 0.3
    // and 0.15 add up to 1, so the waves together stay within amplitude of baseY.
    const double p1 = rng.range(0, 6.28), p2 = rng.range(0, 6.28), p3 = rng.range(0, 6.28);
    const double f1 = rng.range(1.2, 2.2), f2 = rng.range(3.0, 5.0), f3 = rng.range(8.0, 13.0);
    double jitter = 0;
    const int steps = 320;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Each step keeps 70% of the last offset, so neighbouring points move together and the
        // edge looks rough rather than spiky. The sum cannot exceed roughness / (1 - 0.7): a
        // roughness of 3 gives at most 10 units either way.
        jitter = jitter * 0.7 + rng.range(-1, 1) * roughness;
        const double y =
            baseY -
            amplitude * (0.55 * std::sin(t * f1 * 6.28 + p1) + 0.3 * std::sin(t * f2 * 6.28 + p2) +
                         0.15 * std::sin(t * f3 * 6.28 + p3)) +
            c.u(jitter);
        path.lineTo(t * c.w, y);
    }
    path.lineTo(c.w, bottom);
    path.closeSubpath();
    return path;
}

// Peaks: sharp summits joined by ragged slopes, for the mountain scenes.
QPainterPath peaks(const Canvas& c, Rng& rng, double baseY, double minTop, double maxTop, int count) {
    std::vector<QPointF> tops;
    // One summit is placed per span, plus one beyond each side, so the slopes run off the picture
    // instead of ending at its edges. A count of 5 makes seven summits, the first between -0.75
    // and -0.25 spans. The outline's bottom corners lie a full span outside, which keeps them
    // beyond the outermost summits.
    const double span = c.w / count;
    for (int i = -1; i <= count; ++i)
        tops.emplace_back(span * (i + rng.range(0.25, 0.75)), rng.range(minTop, maxTop));
    QPainterPath path;
    path.moveTo(-span, c.h);
    path.lineTo(tops.front());
    for (size_t i = 1; i < tops.size(); ++i) {
        // With y growing downward, the larger y is the lower summit, and the saddle drops below
        // that one by 20 to 50% of baseY - minTop, but not past baseY. With minTop 416, baseY 992
        // and summits at 450 and 500, it falls between about 615 and 788.
        const QPointF a = tops[i - 1], b = tops[i];
        // The saddle between two summits.
        const QPointF saddle(
            (a.x() + b.x()) / 2 + rng.range(-0.15, 0.15) * span,
            std::min(baseY, std::max(a.y(), b.y()) + rng.range(0.2, 0.5) * (baseY - minTop)));
        for (const auto& [from, to] : {std::pair{a, saddle}, std::pair{saddle, b}}) {
            const int n = 14;
            for (int k = 1; k <= n; ++k) {
                const double t = double(k) / n;
                // The last point of each slope gets no wobble, so the line passes exactly through
                // the saddle and the summit and the next slope starts where this one ended.
                // Starting k at 1 avoids repeating the shared point.
                const double wobble = (k < n) ? c.u(rng.range(-14, 14)) : 0;
                path.lineTo(from.x() + (to.x() - from.x()) * t + wobble * 0.5,
                            from.y() + (to.y() - from.y()) * t + wobble);
            }
        }
    }
    path.lineTo(c.w + span, c.h);
    path.closeSubpath();
    return path;
}

// Appends one tree to path without painting it, so a whole forest can be filled in one go. The
// crown is five tiers, each starting 17% of the crown height above the last but about twice as
// tall, so they overlap and leave no gaps. The top tier's extra tip makes the tree slightly taller
// than asked: height 100 reaches about 108.7 above baseY.
void pine(QPainterPath& path, double x, double baseY, double height, double width) {
    const int tiers = 5;
    const double trunk = height * 0.08;
    path.addRect(QRectF(x - width * 0.05, baseY - trunk, width * 0.1, trunk + 2));
    for (int i = 0; i < tiers; ++i) {
        const double t = double(i) / tiers;
        const double bottom = baseY - trunk - (height - trunk) * t * 0.85;
        const double top =
            bottom - (height - trunk) * (0.36 - 0.04 * t) - (i == tiers - 1 ? height * 0.08 : 0);
        const double half = width * 0.5 * (1.0 - t * 0.78);
        QPolygonF tier;
        // The two inner points lift the underside a little, leaving the branch tips hanging lower
        // than the middle. All tiers and the trunk run in the same direction, which the winding
        // fill in forest() relies on to join them.
        tier << QPointF(x, top) << QPointF(x + half, bottom) << QPointF(x + half * 0.55, bottom - half * 0.12)
             << QPointF(x - half * 0.55, bottom - half * 0.12) << QPointF(x - half, bottom);
        path.addPolygon(tier);
        path.closeSubpath();
    }
}

// Snow resting on the branches: small pale caps on each tier's upper edges.
void pineSnow(QPainter& p, double x, double baseY, double height, double width, QColor snow) {
    // The tier geometry repeats that of pine() and has to change together with it, or the snow
    // comes loose from the branches.
    const int tiers = 5;
    const double trunk = height * 0.08;
    p.setPen(Qt::NoPen);
    p.setBrush(snow);
    for (int i = 0; i < tiers; ++i) {
        const double t = double(i) / tiers;
        const double bottom = baseY - trunk - (height - trunk) * t * 0.85;
        const double top =
            bottom - (height - trunk) * (0.36 - 0.04 * t) - (i == tiers - 1 ? height * 0.08 : 0);
        const double half = width * 0.5 * (1.0 - t * 0.78);
        // The cap's outer corners sit 55% of the way down the tier's straight edges, exactly on
        // the outline drawn by pine(). The inner points differ between left and right so that the
        // snow looks uneven.
        const double k = 0.55;
        QPolygonF cap;
        cap << QPointF(x, top) << QPointF(x + half * k, top + (bottom - top) * k)
            << QPointF(x + half * k * 0.6, top + (bottom - top) * k * 0.85)
            << QPointF(x, top + (bottom - top) * 0.5)
            << QPointF(x - half * k * 0.5, top + (bottom - top) * k * 0.8)
            << QPointF(x - half * k * 0.9, top + (bottom - top) * k);
        p.drawPolygon(cap);
    }
}

// A band of forest standing on a ground line.
void forest(QPainter& p, const Canvas& c, Rng& rng, std::function<double(double)> groundAt, double minH,
            double maxH, double spacing, QColor color, QColor snow = QColor()) {
    QPainterPath trees;
    struct Tree {
        double x, base, h, w;
    };
    std::vector<Tree> list;
    // Starts and ends 40 units outside the picture so that trees are cut by the edges rather than
    // stopping short of them. Gaps vary from half to 1.3 times spacing, which must be positive for
    // the loop to advance. groundAt is asked for every tree, and a scene leaves an opening by
    // returning a y far below the picture: the random draws still happen, but nothing shows.
    for (double x = -c.u(40); x < c.w + c.u(40); x += c.u(spacing) * rng.range(0.5, 1.3)) {
        const double h = c.u(rng.range(minH, maxH));
        const Tree t{x, groundAt(x) + c.u(rng.range(0, 10)), h, h * rng.range(0.38, 0.5)};
        pine(trees, t.x, t.base, t.h, t.w);
        list.push_back(t);
    }
    // Neighbouring trees and tiers overlap within one path. The default odd-even rule would punch
    // holes wherever two of them cross; winding fill merges them into one silhouette.
    trees.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(trees);
    // The default snow colour is an invalid QColor, which means bare trees. Caps are painted after
    // the whole silhouette, so a neighbour's branches do not hide them.
    if (snow.isValid())
        for (const Tree& t : list)
            pineSnow(p, t.x, t.base, t.h, t.w, snow);
}

void snowfall(QPainter& p, const Canvas& c, Rng& rng, int count, QColor color) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double depth = std::pow(rng.uni(), 2.2); // most flakes are far away and small
        const double r = c.u(1.2 + depth * 7.5);
        const QPointF at(rng.range(0, c.w), rng.range(0, c.h));
        QColor col = color;
        col.setAlpha(int(color.alpha() * (0.35 + 0.65 * rng.uni())));
        // Large near flakes are drawn as soft glows, out of focus, and small ones as crisp dots.
        // The glow is 1.6 times wider because its rim is transparent and would otherwise look
        // smaller. A depth draw of 0.5 gives 0.5^2.2 = 0.22 and a radius of about 2.8 units, so a
        // crisp dot; the limit of 4.5 is passed at draws above roughly 0.69.
        if (r > c.u(4.5)) {
            glow(p, at, r * 1.6, col);
        } else {
            p.setBrush(col);
            p.drawEllipse(at, r, r);
        }
    }
}

void snowGround(QPainter& p, const Canvas& c, const QPainterPath& shape, QColor top, QColor bottom,
                double y0) {
    // The gradient runs from y0 to the bottom of the picture, not to the bounds of the shape;
    // anything of the shape above y0 simply takes the top colour.
    QLinearGradient g(0, y0, 0, c.h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);
}

// A gentle snow field: a low wave across the width.
QPainterPath field(const Canvas& c, double y, double amp, double phase) {
    QPainterPath path;
    path.moveTo(0, c.h);
    for (int i = 0; i <= 200; ++i) {
        const double t = i / 200.0;
        path.lineTo(t * c.w,
                    y + amp * std::sin(t * 5.1 + phase) + amp * 0.4 * std::sin(t * 11.3 + phase * 2));
    }
    path.lineTo(c.w, c.h);
    path.closeSubpath();
    return path;
}

// The height of the edge field() draws, for standing trees on it. Both use the same formula and
// must stay in step. The edge strays from y by at most 1.4 times amp.
double fieldY(const Canvas& c, double x, double y, double amp, double phase) {
    const double t = x / c.w;
    return y + amp * std::sin(t * 5.1 + phase) + amp * 0.4 * std::sin(t * 11.3 + phase * 2);
}

// ---- the four scenes ---------------------------------------------------------------------------------

QImage nightForest(int w, int h) {
    Canvas c = makeCanvas(w, h);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    // All random parts of the scene draw from this one sequence, so adding, removing or reordering
    // a draw changes everything painted after it.
    Rng rng(101);
    sky(p, c,
        {{0, QColor(6, 10, 28)},
         {0.45, QColor(16, 30, 66)},
         {0.75, QColor(42, 62, 108)},
         {1, QColor(60, 80, 125)}});
    stars(p, c, rng, 900, c.h * 0.7);
    // The moon with a soft halo.
    const QPointF moon(c.w * 0.74, c.h * 0.2);
    glow(p, moon, c.u(380), QColor(150, 175, 230, 70));
    glow(p, moon, c.u(140), QColor(210, 225, 255, 110));
    p.setBrush(QColor(244, 244, 232));
    p.drawEllipse(moon, c.u(62), c.u(62));
    p.setBrush(QColor(220, 222, 210, 140));
    p.drawEllipse(moon + QPointF(c.u(-18), c.u(-12)), c.u(12), c.u(12));
    p.drawEllipse(moon + QPointF(c.u(20), c.u(16)), c.u(8), c.u(8));
    p.drawEllipse(moon + QPointF(c.u(6), c.u(-30)), c.u(6), c.u(6));
    // Distant hills, then three bands of forest, each nearer one darker and larger.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 54, 92));
    p.drawPath(ridge(c, rng, c.h * 0.6, c.h * 0.05, 3, c.h));
    // The trees follow the same phase, 0.4, as the snow field painted next, so their ground line
    // rises and falls with it. At 1600 high their base line is about 16 pixels above the snow's.
    forest(
        p, c, rng, [&](double x) { return fieldY(c, x, c.h * 0.68, c.h * 0.015, 0.4); }, 90, 170, 34,
        QColor(28, 42, 74));
    snowGround(p, c, field(c, c.h * 0.69, c.h * 0.012, 0.4), QColor(90, 108, 150), QColor(70, 86, 128),
               c.h * 0.67);
    forest(
        p, c, rng, [&](double x) { return fieldY(c, x, c.h * 0.78, c.h * 0.02, 1.7); }, 220, 360, 70,
        QColor(16, 26, 48), QColor(120, 140, 185));
    // The moonlit clearing in front.
    snowGround(p, c, field(c, c.h * 0.8, c.h * 0.02, 1.7), QColor(150, 168, 210), QColor(95, 110, 155),
               c.h * 0.78);
    glow(p, QPointF(c.w * 0.6, c.h * 0.86), c.u(700), QColor(190, 205, 240, 40));
    // Frames the view with near trees on the left 18% and right 12% only. Their feet are just
    // below the lower edge; in between, the ground is a full picture height further down, so at
    // the default size even the tallest tree stays out of sight.
    forest(
        p, c, rng, [&](double x) { return x < c.w * 0.18 || x > c.w * 0.88 ? c.h * 1.02 : c.h * 2; }, 700,
        980, 120, QColor(8, 14, 28), QColor(110, 128, 170));
    snowfall(p, c, rng, 1400, QColor(235, 240, 255, 210));
    return c.image;
}

QImage mountainMorning(int w, int h) {
    Canvas c = makeCanvas(w, h);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    Rng rng(202);
    sky(p, c,
        {{0, QColor(92, 148, 214)},
         {0.35, QColor(150, 190, 232)},
         {0.55, QColor(236, 214, 210)},
         {0.68, QColor(252, 206, 160)},
         {1, QColor(250, 226, 200)}});
    // The sun just over the ridge.
    const QPointF sun(c.w * 0.24, c.h * 0.2);
    // The wide faint glow goes first, then the tighter bright one, then the solid disc, so the
    // light builds up towards the centre.
    glow(p, sun, c.u(900), QColor(255, 220, 170, 90));
    glow(p, sun, c.u(220), QColor(255, 240, 200, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 232));
    p.drawEllipse(sun, c.u(58), c.u(58));
    // Soft morning clouds.
    for (int i = 0; i < 14; ++i) {
        const QPointF at(rng.range(0, c.w), rng.range(c.h * 0.08, c.h * 0.35));
        for (int k = 0; k < 6; ++k)
            glow(p, at + QPointF(c.u(rng.range(-200, 200)), c.u(rng.range(-25, 25))), c.u(rng.range(80, 170)),
                 QColor(255, 240, 235, 45));
    }
    // Far range: pale, snowy; the lower part fades into the haze.
    auto range = [&](double baseY, double minTop, double maxTop, int count, QColor snow, QColor rock,
                     QColor haze) {
        const QPainterPath shape = peaks(c, rng, baseY, minTop, maxTop, count);
        // The gradient is fixed to heights in the picture, so all peaks of a range share one snow
        // line. For the far range at 1600 high it runs from 416 to 1120, with solid snow down to
        // about 627; the lowest summit may be at 608, so every summit is white.
        QLinearGradient g(0, minTop, 0, baseY + c.h * 0.08);
        g.setColorAt(0, snow);
        g.setColorAt(0.3, snow);
        g.setColorAt(0.55, rock);
        g.setColorAt(1, haze);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(shape);
        // The sunlit left faces: a warm wash over the whole range, strongest near the sun.
        QLinearGradient lit(0, 0, c.w, 0);
        lit.setColorAt(0, QColor(255, 200, 150, 60));
        lit.setColorAt(0.4, QColor(255, 210, 170, 40));
        lit.setColorAt(1, QColor(255, 210, 170, 0));
        p.setBrush(lit);
        p.drawPath(shape);
    };
    range(c.h * 0.62, c.h * 0.26, c.h * 0.38, 5, QColor(250, 242, 244), QColor(176, 178, 210),
          QColor(226, 214, 222));
    range(c.h * 0.74, c.h * 0.4, c.h * 0.52, 7, QColor(240, 242, 250), QColor(112, 128, 166),
          QColor(196, 200, 222));
    // Valley mist.
    QLinearGradient mist(0, c.h * 0.58, 0, c.h * 0.78);
    // The gradient and the rectangle below share the same top and bottom, and both ends are fully
    // transparent. Changing only one of them would show a hard edge across the valley.
    mist.setColorAt(0, QColor(255, 240, 230, 0));
    mist.setColorAt(0.6, QColor(255, 244, 236, 70));
    mist.setColorAt(1, QColor(255, 244, 236, 0));
    p.fillRect(QRectF(0, c.h * 0.58, c.w, c.h * 0.2), mist);
    // The nearer wooded slope and the snowy meadow.
    forest(
        p, c, rng, [&](double x) { return fieldY(c, x, c.h * 0.8, c.h * 0.03, 2.2); }, 120, 220, 40,
        QColor(46, 70, 84), QColor(225, 232, 245));
    snowGround(p, c, field(c, c.h * 0.82, c.h * 0.025, 2.2), QColor(250, 246, 244), QColor(205, 214, 236),
               c.h * 0.8);
    // Long blue shadows across the snow.
    p.setBrush(QColor(150, 168, 210, 60));
    // The centres lie at 86% of the height or lower, while the meadow's edge stays above 85.5%, so
    // the shadows fall on snow and not on the trees.
    for (int i = 0; i < 6; ++i) {
        const double y = c.h * rng.range(0.86, 0.98);
        p.drawEllipse(QPointF(rng.range(0, c.w), y), c.u(rng.range(300, 600)), c.u(rng.range(10, 22)));
    }
    forest(
        p, c, rng, [&](double x) { return x > c.w * 0.8 ? c.h * 1.03 : c.h * 2; }, 620, 820, 110,
        QColor(30, 52, 60), QColor(236, 240, 250));
    snowfall(p, c, rng, 350, QColor(255, 255, 255, 200));
    return c.image;
}

QImage townAtDusk(int w, int h) {
    Canvas c = makeCanvas(w, h);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    Rng rng(303);
    sky(p, c,
        {{0, QColor(22, 28, 70)},
         {0.35, QColor(62, 60, 120)},
         {0.55, QColor(160, 98, 130)},
         {0.68, QColor(236, 146, 104)},
         {0.8, QColor(250, 188, 120)},
         {1, QColor(250, 200, 140)}});
    stars(p, c, rng, 220, c.h * 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(74, 62, 104));
    p.drawPath(ridge(c, rng, c.h * 0.6, c.h * 0.06, 2, c.h));
    forest(
        p, c, rng, [&](double x) { return fieldY(c, x, c.h * 0.66, c.h * 0.012, 0.9); }, 70, 120, 28,
        QColor(46, 42, 76));
    snowGround(p, c, field(c, c.h * 0.67, c.h * 0.01, 0.9), QColor(150, 140, 180), QColor(120, 116, 160),
               c.h * 0.66);

    // The town: a row of houses along the street, a church tower in the middle.
    const double street = c.h * 0.8;
    struct Window {
        QRectF r;
    };
    // Lit windows and chimney mouths are only collected while the houses are built. Their light
    // and smoke are painted after the whole row, so they spill over neighbouring houses instead of
    // being covered by the next one.
    std::vector<Window> windows;
    std::vector<QPointF> chimneys;
    const QColor wall(58, 48, 72), wallNear(44, 36, 58), roofSnow(236, 232, 246);
    double x = -c.u(60);
    int n = 0;
    while (x < c.w + c.u(60)) {
        // The eighth building is the tower. It is always reached: seven houses with their gaps
        // take at most 7 * 380 = 2660 units, so it starts at 2600 or before, inside the loop's
        // limit of 2620.
        const bool tower = (n == 7);
        const double bw = tower ? c.u(150) : c.u(rng.range(190, 320));
        const double bh = tower ? c.u(420) : c.u(rng.range(150, 260));
        const double base = street + c.u(rng.range(-6, 6));
        const QRectF body(x, base - bh, bw, bh);
        p.setBrush((n % 2) ? wall : wallNear);
        p.drawRect(body);
        // Gable roof, covered with snow that overhangs the eaves.
        const double roofH = tower ? c.u(260) : bw * rng.range(0.35, 0.5);
        QPolygonF roof;
        roof << QPointF(x - c.u(14), body.top()) << QPointF(x + bw / 2, body.top() - roofH)
             << QPointF(x + bw + c.u(14), body.top());
        p.setBrush(QColor(34, 28, 44));
        p.drawPolygon(roof);
        QPolygonF snowCap;
        // The outline goes up and over along the outer edge and returns along the inner one,
        // leaving a band of snow with the dark roof visible beneath it. It reaches 18 units past
        // the walls, 4 more than the roof.
        snowCap << QPointF(x - c.u(18), body.top() + c.u(6))
                << QPointF(x + bw / 2, body.top() - roofH - c.u(8))
                << QPointF(x + bw + c.u(18), body.top() + c.u(6))
                << QPointF(x + bw + c.u(6), body.top() - c.u(4))
                << QPointF(x + bw / 2, body.top() - roofH + c.u(14))
                << QPointF(x - c.u(6), body.top() - c.u(4));
        p.setBrush(roofSnow);
        p.drawPolygon(snowCap);
        if (tower) {
            p.setBrush(QColor(250, 220, 150));
            p.drawEllipse(QPointF(x + bw / 2, body.top() + c.u(70)), c.u(30), c.u(30));
            // The clock hands and the cross on the spire are the only lines on the buildings at
            // this stage; the pen has to be switched off again afterwards or later walls and
            // windows would get outlines.
            p.setPen(QPen(QColor(60, 40, 40), c.u(4)));
            p.drawLine(QPointF(x + bw / 2, body.top() + c.u(70)), QPointF(x + bw / 2, body.top() + c.u(50)));
            p.drawLine(QPointF(x + bw / 2, body.top() + c.u(70)),
                       QPointF(x + bw / 2 + c.u(14), body.top() + c.u(76)));
            p.setPen(QPen(QColor(34, 28, 44), c.u(5)));
            p.drawLine(QPointF(x + bw / 2, body.top() - roofH - c.u(8)),
                       QPointF(x + bw / 2, body.top() - roofH - c.u(70)));
            p.drawLine(QPointF(x + bw / 2 - c.u(20), body.top() - roofH - c.u(48)),
                       QPointF(x + bw / 2 + c.u(20), body.top() - roofH - c.u(48)));
            p.setPen(Qt::NoPen);
            windows.push_back({QRectF(x + bw / 2 - c.u(22), base - c.u(190), c.u(44), c.u(80))});
        } else {
            if (rng.uni() < 0.8) {
                const QPointF ch(x + bw * rng.range(0.6, 0.78), body.top() - roofH * 0.45);
                p.setBrush(QColor(34, 28, 44));
                p.drawRect(QRectF(ch.x(), ch.y() - c.u(50), c.u(26), c.u(60)));
                p.setBrush(roofSnow);
                p.drawRoundedRect(QRectF(ch.x() - c.u(4), ch.y() - c.u(58), c.u(34), c.u(12)), c.u(5),
                                  c.u(5));
                // The smoke starts at the middle of the 26-unit chimney, just above its snow cap,
                // whose top is 58 units up.
                chimneys.emplace_back(ch.x() + c.u(13), ch.y() - c.u(60));
            }
            // One column per 80 units of wall, at least two. A house 250 wide gets three cells of
            // 83, each with a centred pane 37 wide. A second row ends 34 + 100 + 56 = 190 units
            // below the eaves, so it is only used on walls higher than 200.
            const int cols = std::max(2, int(bw / c.u(80)));
            const int rows = bh > c.u(200) ? 2 : 1;
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < cols; ++k) {
                    const double cw = bw / cols;
                    const QRectF win(x + cw * k + cw * 0.28, body.top() + c.u(34) + r * c.u(100), cw * 0.44,
                                     c.u(56));
                    // Roughly seven in ten windows are lit and wait for the later pass; dark ones
                    // give no light and are painted at once.
                    if (rng.uni() < 0.72)
                        windows.push_back({win});
                    else {
                        p.setBrush(QColor(28, 24, 40));
                        p.drawRect(win);
                    }
                }
            // A door.
            p.setBrush(QColor(30, 24, 34));
            p.drawRect(QRectF(x + bw * rng.range(0.15, 0.7), base - c.u(90), c.u(46), c.u(90)));
        }
        x += bw + c.u(rng.range(10, 60));
        ++n;
    }
    // Warm light: a soft spill around each lit window, then the panes with their crossbars.
    for (const Window& win : windows)
        glow(p, win.r.center(), c.u(110), QColor(255, 190, 90, 70));
    // A separate pass after all the spills, so that no neighbour's glow washes over a finished
    // pane. The pen is on only for the crossbars and goes off before the snowy sill.
    for (const Window& win : windows) {
        QLinearGradient g(win.r.topLeft(), win.r.bottomLeft());
        g.setColorAt(0, QColor(255, 226, 140));
        g.setColorAt(1, QColor(255, 178, 80));
        p.setBrush(g);
        p.drawRect(win.r);
        p.setPen(QPen(QColor(60, 44, 50), c.u(3)));
        p.drawLine(QPointF(win.r.center().x(), win.r.top()), QPointF(win.r.center().x(), win.r.bottom()));
        p.drawLine(QPointF(win.r.left(), win.r.center().y()), QPointF(win.r.right(), win.r.center().y()));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 236, 250));
        p.drawRoundedRect(
            QRectF(win.r.left() - c.u(6), win.r.bottom() - c.u(2), win.r.width() + c.u(12), c.u(9)), c.u(4),
            c.u(4));
    }
    // Chimney smoke drifting right.
    for (const QPointF& ch : chimneys)
        for (int k = 0; k < 7; ++k)
            glow(p, ch + QPointF(c.u(k * 16 + rng.range(-6, 6)), -c.u(k * 26)), c.u(18 + k * 7),
                 QColor(200, 190, 210, 60 - k * 7));
    // The snowy street with lamp posts.
    snowGround(p, c, field(c, street, c.h * 0.004, 0.2), QColor(206, 196, 226), QColor(150, 146, 190),
               street);
    // Four lamps at every width, since spacing and width scale together: 200, 820, 1440 and 2060
    // units. The light on the snow and the halo come first, then the post, and the bulb last to
    // cover the post's top.
    for (double lx = c.u(200); lx < c.w; lx += c.u(620)) {
        const QPointF lamp(lx, street - c.u(190));
        glow(p, QPointF(lx, street + c.u(30)), c.u(220), QColor(255, 200, 120, 70));
        glow(p, lamp, c.u(140), QColor(255, 210, 130, 110));
        p.setBrush(QColor(26, 22, 32));
        p.drawRect(QRectF(lx - c.u(5), lamp.y(), c.u(10), street + c.u(40) - lamp.y()));
        p.setBrush(QColor(255, 236, 180));
        p.drawEllipse(lamp, c.u(16), c.u(16));
    }
    forest(
        p, c, rng, [&](double x) { return x < c.w * 0.12 ? c.h * 1.02 : c.h * 2; }, 620, 800, 120,
        QColor(20, 18, 34), QColor(170, 160, 200));
    snowfall(p, c, rng, 1100, QColor(255, 245, 250, 200));
    return c.image;
}

QImage northernLights(int w, int h) {
    Canvas c = makeCanvas(w, h);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    Rng rng(404);
    sky(p, c,
        {{0, QColor(4, 6, 20)},
         {0.5, QColor(8, 20, 40)},
         {0.72, QColor(14, 40, 58)},
         {1, QColor(16, 40, 56)}});
    stars(p, c, rng, 1100, c.h * 0.72);
    // Aurora: curtains of light along slow waves, bright and green at the lower hem, fading upward to violet.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    struct Band {
        double base, amp, f1, f2, ph, height, strength;
    };
    const Band bands[] = {{0.38, 0.07, 1.3, 3.7, 0.4, 0.26, 1.0},
                          {0.3, 0.05, 0.9, 2.6, 2.1, 0.18, 0.65},
                          {0.46, 0.05, 1.8, 4.4, 4.0, 0.18, 0.5}};
    // The curtains are built from upright slices, each with its own gradient. They are 3 pixels
    // wide at the default size and never thinner than one, so small pictures do not paint several
    // slices into the same column.
    const double step = std::max(1.0, c.u(3));
    for (const Band& b : bands) {
        for (double x = 0; x < c.w; x += step) {
            const double t = x / c.w;
            const double hem = c.h * (b.base + b.amp * std::sin(t * b.f1 * 6.28 + b.ph) +
                                      b.amp * 0.4 * std::sin(t * b.f2 * 6.28));
            // Rays: brightness and height flicker along the curtain.
            const double ray = 0.55 + 0.45 * std::sin(t * 90 + b.ph * 3) * std::sin(t * 37 + b.ph);
            // Fades out softly towards both sides instead of ending in a straight edge.
            const double envelope =
                std::pow(std::sin(t * 3.1416), 1.2) * (0.75 + 0.25 * std::sin(t * 7.3 + b.ph));
            // ray runs from 0.1 to 1 and the envelope stays within 0 and 1, so a does too and the
            // colours below cannot pass 255. The envelope's power needs a sine that is not
            // negative; x stops before the right edge, where t is at most about 0.9996, just short
            // of half a turn.
            const double a = b.strength * envelope * (0.5 + 0.5 * ray);
            const double top = hem - c.h * b.height * (0.6 + 0.4 * ray);
            QLinearGradient g(0, top, 0, hem + c.u(20));
            // In Plus mode the colours are added to the sky, so black adds nothing and both ends
            // of the slice melt into it. Brightness is therefore set by scaling the colours with
            // a, not by alpha.
            g.setColorAt(0, QColor(0, 0, 0, 0));
            g.setColorAt(0.45, QColor(int(90 * a), int(40 * a), int(130 * a)));
            g.setColorAt(0.8, QColor(int(40 * a), int(170 * a), int(110 * a)));
            g.setColorAt(0.93, QColor(int(90 * a), int(240 * a), int(150 * a)));
            g.setColorAt(1, QColor(0, 0, 0));
            p.fillRect(QRectF(x, top, step, hem + c.u(20) - top), g);
        }
    }
    // Back to normal blending; otherwise the mountains and trees could only brighten the sky and
    // would not hide it.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The green sheen over the mountains and a still, frozen lake that mirrors it.
    glow(p, QPointF(c.w * 0.5, c.h * 0.6), c.u(1300), QColor(60, 200, 140, 26));
    const double shore = c.h * 0.74;
    p.setPen(Qt::NoPen);
    const QPainterPath far = peaks(c, rng, shore, c.h * 0.5, c.h * 0.62, 6);
    QLinearGradient rock(0, c.h * 0.5, 0, shore);
    rock.setColorAt(0, QColor(120, 150, 160));
    rock.setColorAt(0.25, QColor(50, 70, 86));
    rock.setColorAt(1, QColor(18, 28, 40));
    p.setBrush(rock);
    p.save();
    // The peaks' outline reaches down to the bottom of the picture. Clipping at the shore keeps
    // rock out of the lake area, and the restore lifts the clip for what follows.
    p.setClipRect(QRectF(0, 0, c.w, shore));
    p.drawPath(far);
    p.restore();
    // The lake: the sky above mirrored and darkened.
    const QImage above = c.image.copy(QRect(0, int(shore - (c.h - shore)), int(c.w), int(c.h - shore)));
    p.save();
    // Together with the flip this maps y to 2 * shore - y, which leaves the shoreline in place and
    // turns 768 into 1600. The strip's top therefore lands at the bottom of the picture.
    p.translate(0, shore * 2);
    p.scale(1, -1);
    p.setOpacity(0.55);
    p.drawImage(QRectF(0, shore - (c.h - shore), c.w, c.h - shore), above);
    p.restore();
    QLinearGradient ice(0, shore, 0, c.h);
    ice.setColorAt(0, QColor(10, 22, 34, 120));
    ice.setColorAt(1, QColor(20, 40, 56, 200));
    p.fillRect(QRectF(0, shore, c.w, c.h - shore), ice);
    // Snowy banks and dark pines on both shores.
    p.setBrush(QColor(150, 190, 196));
    // field() fills down to the bottom of the picture and would bury the lake. Cutting it with a
    // band from 10 units above the shore to 6 below leaves only a thin, uneven rim of snow.
    p.drawPath(field(c, shore + c.u(2), c.u(3), 0.3).intersected([&] {
        QPainterPath band;
        band.addRect(QRectF(0, shore - c.u(10), c.w, c.u(16)));
        return band;
    }()));
    forest(
        p, c, rng, [&](double x) { return shore + c.u(4) + (x < c.w * 0.25 || x > c.w * 0.72 ? 0 : c.h); },
        90, 200, 40, QColor(6, 12, 20), QColor(90, 130, 140));
    QPainterPath bank;
    bank.moveTo(0, c.h * 0.86);
    bank.cubicTo(c.w * 0.12, c.h * 0.86, c.w * 0.2, c.h * 0.92, c.w * 0.34, c.h);
    bank.lineTo(0, c.h);
    bank.closeSubpath();
    snowGround(p, c, bank, QColor(170, 210, 210), QColor(110, 150, 160), c.h * 0.86);
    forest(
        p, c, rng, [&](double x) { return x < c.w * 0.1 ? c.h * 0.9 : c.h * 2; }, 420, 560, 110,
        QColor(4, 8, 14), QColor(110, 150, 150));
    snowfall(p, c, rng, 500, QColor(230, 245, 255, 170));
    return c.image;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString folder;
    int w = 2560, h = 1600;
    for (int i = 0; i < args.size(); ++i) {
        // An option without a value after it does not match here and, starting with two dashes, is
        // not taken as a folder either, so it ends as an unknown argument. The same happens to a
        // second folder name. Wrong usage exits with 2, a failure to write with 1.
        if ((args[i] == "--w" || args[i] == "--h") && i + 1 < args.size()) {
            bool ok = false;
            const int v = args[i + 1].toInt(&ok);
            // Text that is not a whole number leaves ok false, so it is rejected along with sizes
            // outside 64 to 8192.
            if (!ok || v < 64 || v > 8192) {
                std::fprintf(stderr, "geçersiz boyut: %s\n", qPrintable(args[i + 1]));
                return 2;
            }
            (args[i] == "--w" ? w : h) = v;
            ++i;
        } else if (folder.isEmpty() && !args[i].startsWith("--")) {
            folder = args[i];
        } else {
            std::fprintf(stderr, "bilinmeyen argüman: %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "kullanım: duvaruretici <klasör> [--w N] [--h N]\n");
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "klasör oluşturulamadı: %s\n", qPrintable(folder));
        return 1;
    }
    const struct {
        const char* file;
        QImage (*paint)(int, int);
    } scenes[] = {{"gece-ormani.jpg", nightForest},
                  {"dag-sabahi.jpg", mountainMorning},
                  {"kasaba-aksami.jpg", townAtDusk},
                  {"kuzey-isiklari.jpg", northernLights}};
    // Each picture is painted and written before the next begins, so only one full-size image is
    // held at a time. The first failure ends the run, leaving the files already written in the
    // folder.
    for (const auto& scene : scenes) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(scene.file));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(88);
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
        if (!writer.write(scene.paint(w, h))) {
            std::fprintf(stderr, "yazılamadı: %s (%s)\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
