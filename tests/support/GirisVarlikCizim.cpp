/*
 * Paints a cartoon cat and dog, night scenes and a logo with QPainter, and encodes pictures and
 * sound into media files through FFmpeg. kareler asks kareCiz for one image per frame index;
 * kareCiz turns the index into a phase of the loop and passes it to a walking or sitting drawing,
 * which works in a fixed box of units. klipYaz and the sound writers share Yazici, which needs the
 * order construct, fill in kodcu(), ac, gonder, kapat. Scenes draw their random values from one
 * seeded generator, so the order of drawing is part of the picture.
 */
#include "support/GirisVarlikCizim.h"

#include "Platform/media/MediaFile.h"
#include "ortak/Rng.h"

#include <QFile>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace girisvarlik {

namespace {

constexpr double pi = 3.14159265358979323846;
// Box size and ground line in drawing units, with y pointing down. kareCiz fits this box into the
// frame, and zeminHizi and merkez repeat the same fit, so the three have to change together.
constexpr double kutuW = 100, kutuH = 90, zeminY = 89;

// Walk gait: each foot is planted for this share of the cycle and slides back by `adim` units meanwhile.
constexpr double basmaPayi = 0.6;
constexpr double kediAdim = 15, kopekAdim = 17;

using ortak::Rng;

// Eases t with zero slope at both ends, so the forward swing of a foot starts and stops gently;
// 0.25 gives 0.15625. Values outside 0..1 are clamped.
double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// One foot of the walk at cycle phase p (0..1): x offset from its hip and lift above the ground.
QPointF ayak(double p, double adim) {
    // Brings any phase, negative ones too, into one cycle: 1.3 becomes 0.3. With adim 15 the
    // planted foot goes from x = 7.5 at p = 0 through 0 at p = 0.3 to -7.5 at p = 0.6, and the
    // swing begins at that same -7.5, so the foot does not jump between the two branches.
    p -= std::floor(p);
    if (p < basmaPayi) return {adim / 2 - adim * (p / basmaPayi), 0};
    const double q = (p - basmaPayi) / (1 - basmaPayi);
    return {-adim / 2 + adim * smooth(q), 5.5 * std::sin(pi * q)};
}

// Scales red, green and blue by f and keeps alpha. A factor above 1 brightens, so the products
// must stay within 0..1: the nearest pines use 1.5, which takes their blue from 70 to 105.
QColor koyu(QColor c, double f) {
    return QColor::fromRgbF(c.redF() * f, c.greenF() * f, c.blueF() * f, c.alphaF());
}

// A leg as a tapered, slightly bent stroke from the hip down to the paw.
void bacak(QPainter& p, QPointF kalca, QPointF pati, double kalinlik, QColor renk, QColor cizgi,
           bool onBacak) {
    // The control point lies off the midpoint, 1.5 units forward for a fore leg and 2.5 back for a
    // hind leg. A quadratic curve goes only half way to its control point, so the visible bend is
    // 0.75 or 1.25 units.
    const QPointF orta = (kalca + pati) / 2 + QPointF(onBacak ? 1.5 : -2.5, 0);
    QPainterPath yol(kalca);
    yol.quadTo(orta, pati);
    // The outline goes first and is 2.2 units wider than the coloured stroke on top of it, which
    // leaves a rim of 1.1 on each side. In the other order the outline would hide the colour.
    p.setPen(QPen(cizgi, kalinlik + 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(yol);
    p.setPen(QPen(renk, kalinlik, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(yol);
    p.setPen(QPen(cizgi, 1.1));
    p.setBrush(renk);
    // The paw reaches 0.62 of the thickness behind pati and 0.88 in front, so it points right, the
    // way the animals face. It ends 0.35 of the thickness below pati: a near hind leg of the cat,
    // 6.4 thick and resting at 86.8, ends at 89.04, about the ground line.
    p.drawEllipse(
        QRectF(pati.x() - kalinlik * 0.62, pati.y() - kalinlik * 0.45, kalinlik * 1.5, kalinlik * 0.8));
}

// Lateral walk: hind far, fore far, hind near, fore near, a quarter of the cycle apart; the far legs stand a
// little further forward. Paws rest `patiY` down from the top of the box.
struct Bacaklar {
    // Both arrays share one index: 0 and 1 are the far legs, painted before the body, 2 and 3 the
    // near legs, painted after it.
    QPointF kalca[4];
    QPointF pati[4];
};

// The hips carry the bob of the body while patiY is fixed, so planted paws stay on the ground as
// the body moves. With phases a quarter apart and each foot down for 0.6 of the cycle, two or
// three feet are on the ground at any time. The lift is subtracted because y grows downward.
Bacaklar yuruyus(double faz, QPointF arkaKalca, QPointF onKalca, double adim, double patiY) {
    Bacaklar b{{arkaKalca + QPointF(2.5, 0), onKalca + QPointF(2.5, 0), arkaKalca, onKalca}, {}};
    for (int i = 0; i < 4; ++i) {
        const QPointF a = ayak(faz + 0.25 * i, adim);
        b.pati[i] = QPointF(b.kalca[i].x() + a.x(), patiY - a.y());
    }
    return b;
}

// A tail as a thick round stroke with an outline, like the legs.
void kuyrukCiz(QPainter& p, const QPainterPath& yol, double kalinlik, QColor renk, QColor cizgi) {
    // QPainter fills an open path as if its ends were joined, so without this the area between the
    // curved tail and its chord would be coloured as well.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(cizgi, kalinlik + 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(yol);
    p.setPen(QPen(renk, kalinlik, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(yol);
}

// kirp squeezes only the height of the eye. At 0.4 or less the white highlight is left out, so the
// 0.15 that kirpma returns for a blink leaves a plain dark slit.
void gozCiz(QPainter& p, QPointF at, double r, double kirp) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(35, 28, 30));
    p.drawEllipse(QRectF(at.x() - r, at.y() - r * kirp, 2 * r, 2 * r * kirp));
    if (kirp > 0.4) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(at.x() + r * 0.1, at.y() - r * 0.6, r * 0.7, r * 0.7));
    }
}

// Blink: closed for one short stretch of the loop.
double kirpma(double faz) {
    // The window covers phases between 0.58 and 0.66: in a loop of 24 frames, frames 14 (0.583)
    // and 15 (0.625) have closed eyes. A clip whose phase stays within -0.25..0.25 keeps its eyes
    // open.
    const double d = std::abs(faz - 0.62);
    return d < 0.04 ? 0.15 : 1.0;
}

// The hat is drawn around the bottom middle of its crown and turned about that point, so egim tips
// it without lifting it off the head; a negative angle leans the top to the left, backward for
// these animals. save and restore keep the shift and the turn away from later drawing.
void sapka(QPainter& p, QPointF taban, double egim) {
    p.save();
    p.translate(taban);
    p.rotate(egim);
    const QColor sapkaRenk(44, 52, 92), kenar(24, 26, 48);
    p.setPen(QPen(kenar, 1.2));
    p.setBrush(sapkaRenk);
    QPainterPath tepe;
    tepe.moveTo(-7, 0);
    tepe.lineTo(-6.2, -14);
    tepe.quadTo(0, -15.5, 6.2, -14);
    tepe.lineTo(7, 0);
    tepe.closeSubpath();
    p.drawPath(tepe);
    p.setBrush(QColor(206, 58, 62));
    p.drawRect(QRectF(-6.9, -4.6, 13.8, 3.6));
    p.setBrush(sapkaRenk);
    p.drawRoundedRect(QRectF(-12, -1.2, 24, 3.2), 1.6, 1.6);
    // a small sprig of holly on the band
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 150, 80));
    p.drawEllipse(QRectF(2.2, -5.6, 3.6, 2.2));
    p.setBrush(QColor(230, 60, 60));
    p.drawEllipse(QRectF(4.6, -4.6, 1.8, 1.8));
    p.restore();
}

// ---- the cat in a hat ----

const QColor kediKurk(242, 166, 90), kediCizgi(110, 62, 30), kediKarin(252, 232, 204),
    kediCizgili(214, 128, 58);

// Paints the head around m from back to front. The ear paths are left open at the bottom: they are
// filled but get no line there, and the head ellipse then covers their roots. The hat comes last
// because it sits over the top of the head.
void kediBas(QPainter& p, QPointF m, double faz, double sapkaEgim) {
    // ears
    p.setPen(QPen(kediCizgi, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kediKurk);
    QPainterPath kulak;
    kulak.moveTo(m + QPointF(-9, -6));
    kulak.lineTo(m + QPointF(-8, -17));
    kulak.lineTo(m + QPointF(-1.5, -10));
    kulak.moveTo(m + QPointF(2, -10.5));
    kulak.lineTo(m + QPointF(9, -16.5));
    kulak.lineTo(m + QPointF(10, -5));
    p.drawPath(kulak);
    p.setBrush(QColor(246, 180, 170));
    p.setPen(Qt::NoPen);
    QPainterPath ic;
    ic.moveTo(m + QPointF(6, -12));
    ic.lineTo(m + QPointF(8.4, -14.5));
    ic.lineTo(m + QPointF(8.8, -8.5));
    p.drawPath(ic);
    // head
    p.setPen(QPen(kediCizgi, 1.2));
    p.setBrush(kediKurk);
    p.drawEllipse(QRectF(m.x() - 11.5, m.y() - 11, 23, 21));
    // stripes on the forehead
    p.setPen(QPen(kediCizgili, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(m + QPointF(-2, -10), m + QPointF(-1.5, -6.5));
    p.drawLine(m + QPointF(1.5, -10.5), m + QPointF(1.5, -7));
    // muzzle
    p.setPen(Qt::NoPen);
    p.setBrush(kediKarin);
    p.drawEllipse(QRectF(m.x() + 2, m.y() + 0.5, 10.5, 7.5));
    p.setBrush(QColor(226, 110, 120));
    QPainterPath burun;
    burun.moveTo(m + QPointF(10, 1.2));
    burun.lineTo(m + QPointF(13, 1.2));
    burun.lineTo(m + QPointF(11.5, 3.2));
    p.drawPath(burun);
    p.setPen(QPen(kediCizgi, 0.9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath agiz;
    agiz.moveTo(m + QPointF(11.5, 3.2));
    agiz.quadTo(m + QPointF(10.5, 5.6), m + QPointF(8.6, 4.8));
    p.drawPath(agiz);
    // whiskers
    p.setPen(QPen(QColor(255, 255, 255, 210), 0.7));
    p.drawLine(m + QPointF(9, 3.5), m + QPointF(18, 2));
    p.drawLine(m + QPointF(9, 4.5), m + QPointF(18, 5.5));
    gozCiz(p, m + QPointF(5.2, -2.5), 1.9, kirpma(faz));
    sapka(p, m + QPointF(-0.5, -10.5), sapkaEgim);
}

void kediYuru(QPainter& p, double faz) {
    // The body bobs twice per cycle. This bob and the swings of tail and hat all complete whole
    // periods while faz goes from 0 to 1, so the last frame runs on into the first. A new movement
    // needs a whole number of periods too, or the loop will jump.
    const double bob = 1.1 * std::cos(4 * pi * faz);
    const double govdeY = 58 + bob;
    const Bacaklar b = yuruyus(faz, QPointF(33, govdeY + 3), QPointF(61, govdeY + 3), kediAdim, zeminY - 2.2);
    // far legs, behind the body
    bacak(p, b.kalca[0], b.pati[0], 6, koyu(kediKurk, 0.82), kediCizgi, false);
    bacak(p, b.kalca[1], b.pati[1], 5.6, koyu(kediKurk, 0.82), kediCizgi, true);
    // tail, swaying
    const double sallan = 4 * std::sin(2 * pi * faz);
    // Only the second control point and the tip take sallan, so the tail sways from a root fixed
    // to the body. The root lies inside the body ellipse, which is painted later and hides its
    // round end.
    QPainterPath kuyruk(QPointF(26, govdeY - 3));
    kuyruk.cubicTo(QPointF(14, govdeY - 8), QPointF(12 + sallan, govdeY - 24),
                   QPointF(18 + sallan, govdeY - 31));
    kuyrukCiz(p, kuyruk, 6.2, kediKurk, kediCizgi);
    // body
    p.setPen(QPen(kediCizgi, 1.2));
    p.setBrush(kediKurk);
    p.drawEllipse(QRectF(24, govdeY - 12, 45, 23));
    p.setPen(Qt::NoPen);
    p.setBrush(kediKarin);
    p.drawEllipse(QRectF(36, govdeY + 2, 26, 8));
    p.setPen(QPen(kediCizgili, 2, Qt::SolidLine, Qt::RoundCap));
    for (double x : {34.0, 41.0, 48.0})
        p.drawLine(QPointF(x, govdeY - 11), QPointF(x + 2, govdeY - 4));
    // near legs
    bacak(p, b.kalca[2], b.pati[2], 6.4, kediKurk, kediCizgi, false);
    bacak(p, b.kalca[3], b.pati[3], 6, kediKurk, kediCizgi, true);
    kediBas(p, QPointF(74, govdeY - 16 + 0.5 * bob), faz, -10 + 2 * std::sin(2 * pi * faz));
}

void kediOtur(QPainter& p, double faz) {
    const double nefes = std::sin(2 * pi * faz);
    const double kalk = 0.6 * nefes; // the chest rises a little with each breath
    // tail curled on the ground, its tip flicking
    const double uc = 3.5 * std::sin(2 * pi * faz * 2);
    QPainterPath kuyruk(QPointF(30, 82));
    kuyruk.cubicTo(QPointF(20, 90), QPointF(50, 90), QPointF(66, 86));
    kuyruk.quadTo(QPointF(74, 84 + uc * 0.3), QPointF(76, 80 + uc));
    kuyrukCiz(p, kuyruk, 6.2, kediKurk, kediCizgi);
    // haunch and chest
    p.setPen(QPen(kediCizgi, 1.2));
    p.setBrush(kediKurk);
    p.drawEllipse(QRectF(24, 58, 34, 30));
    QPainterPath gogus;
    // The top rises by kalk and the height grows by the same amount, so the bottom stays put: at
    // full breath the ellipse starts at 39.4, is 44.6 high and still ends at 84. The belly patch
    // does the same, and the head is shifted by kalk to stay on the chest.
    gogus.addEllipse(QRectF(43, 40 - kalk, 24, 44 + kalk));
    p.drawPath(gogus);
    p.setPen(Qt::NoPen);
    p.setBrush(kediKarin);
    p.drawEllipse(QRectF(52, 50 - kalk, 13, 28 + kalk));
    p.setPen(QPen(kediCizgili, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 64), QPointF(34, 69));
    p.drawLine(QPointF(27, 70), QPointF(32, 74));
    // hind paw and front legs
    p.setPen(QPen(kediCizgi, 1.1));
    p.setBrush(kediKurk);
    p.drawEllipse(QRectF(36, 83, 14, 6));
    bacak(p, QPointF(54, 66), QPointF(55, 86.5), 5.8, koyu(kediKurk, 0.85), kediCizgi, true);
    bacak(p, QPointF(60, 66), QPointF(62, 86.8), 6.2, kediKurk, kediCizgi, true);
    kediBas(p, QPointF(58, 32 - kalk), faz, -8 + 1.5 * nefes);
}

// ---- the golden dog ----

const QColor kopekKurk(226, 170, 82), kopekCizgi(112, 70, 24), kopekAcik(246, 214, 150),
    kopekKulak(184, 120, 50);

void kopekBas(QPainter& p, QPointF m, double faz, double kulakSallan, bool dil) {
    // head and snout
    p.setPen(QPen(kopekCizgi, 1.2));
    p.setBrush(kopekKurk);
    QPainterPath bas;
    bas.addEllipse(QRectF(m.x() - 11, m.y() - 11, 21, 20));
    QPainterPath burunKis;
    burunKis.addRoundedRect(QRectF(m.x() + 2, m.y() - 1, 17, 10), 5, 5);
    // Head and snout are merged into one shape before painting, so the outline runs round both and
    // no line crosses the face where they overlap.
    p.drawPath(bas.united(burunKis));
    p.setPen(Qt::NoPen);
    p.setBrush(kopekAcik);
    p.drawRoundedRect(QRectF(m.x() + 5, m.y() + 3, 13.5, 6), 3, 3);
    p.setBrush(QColor(40, 30, 28));
    p.drawEllipse(QRectF(m.x() + 15.5, m.y() - 1.2, 5, 4));
    p.setPen(QPen(kopekCizgi, 0.9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath agiz;
    agiz.moveTo(m + QPointF(17, 5));
    agiz.quadTo(m + QPointF(13, 9), m + QPointF(8.5, 7.5));
    p.drawPath(agiz);
    if (dil) {
        p.setPen(QPen(QColor(170, 60, 70), 0.8));
        p.setBrush(QColor(236, 110, 120));
        // The tongue grows and shrinks with the ear swing: the walk passes values from -1.5 to
        // 1.5, which gives lengths from 5.9 to 7.1 units.
        p.drawRoundedRect(QRectF(m.x() + 10, m.y() + 7, 4.2, 6.5 + kulakSallan * 0.4), 2, 2);
    }
    gozCiz(p, m + QPointF(3.5, -3.5), 1.9, kirpma(faz));
    // floppy ear
    p.setPen(QPen(kopekCizgi, 1.1));
    p.setBrush(kopekKulak);
    QPainterPath kulak;
    kulak.moveTo(m + QPointF(-6, -9));
    // The root of the ear at (-6, -9) is fixed and the lower points take kulakSallan, so the ear
    // swings from its root. It is painted after the face because it hangs over the head.
    kulak.cubicTo(m + QPointF(-1, -11), m + QPointF(0 + kulakSallan, 4), m + QPointF(-4 + kulakSallan, 6));
    kulak.cubicTo(m + QPointF(-9 + kulakSallan, 7), m + QPointF(-11, -3), m + QPointF(-6, -9));
    p.drawPath(kulak);
}

void kopekYuru(QPainter& p, double faz) {
    const double bob = 1.2 * std::cos(4 * pi * faz);
    const double govdeY = 54 + bob;
    const Bacaklar b =
        yuruyus(faz, QPointF(30, govdeY + 3), QPointF(62, govdeY + 3), kopekAdim, zeminY - 2.4);
    bacak(p, b.kalca[0], b.pati[0], 7, koyu(kopekKurk, 0.8), kopekCizgi, false);
    bacak(p, b.kalca[1], b.pati[1], 6.6, koyu(kopekKurk, 0.8), kopekCizgi, true);
    // feathered tail, wagging
    const double sallan = 5 * std::sin(4 * pi * faz);
    // sallan completes two periods per cycle, so the dog wags twice for each full step of the
    // legs. As with the cat, the root stays put and is later covered by the body.
    QPainterPath kuyruk(QPointF(22, govdeY - 4));
    kuyruk.cubicTo(QPointF(15, govdeY - 10), QPointF(12 + sallan, govdeY - 18),
                   QPointF(11 + sallan, govdeY - 26));
    kuyrukCiz(p, kuyruk, 6.4, kopekKurk, kopekCizgi);
    p.setPen(QPen(kopekAcik, 2.4, Qt::SolidLine, Qt::RoundCap));
    // A second pass along the same path leaves a light strip 2.4 wide inside the tail of 6.4. It
    // relies on kuyrukCiz having switched the brush off; a brush set in between would fill the
    // bend.
    p.drawPath(kuyruk);
    // body
    p.setPen(QPen(kopekCizgi, 1.2));
    p.setBrush(kopekKurk);
    p.drawEllipse(QRectF(19, govdeY - 13, 55, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(kopekAcik);
    p.drawEllipse(QRectF(52, govdeY - 4, 20, 13));
    // collar
    p.setPen(QPen(kopekCizgi, 0.9));
    p.setBrush(QColor(60, 120, 200));
    p.drawRoundedRect(QRectF(66, govdeY - 16, 5, 13), 2, 2);
    p.setBrush(QColor(250, 206, 70));
    p.drawEllipse(QRectF(67, govdeY - 4.5, 3.6, 3.6));
    bacak(p, b.kalca[2], b.pati[2], 7.4, kopekKurk, kopekCizgi, false);
    bacak(p, b.kalca[3], b.pati[3], 7, kopekKurk, kopekCizgi, true);
    // The added 1 radian puts the ears out of step with the other movements without breaking the
    // loop, since the sine still completes one whole period per cycle.
    kopekBas(p, QPointF(75, govdeY - 20 + 0.5 * bob), faz, 1.5 * std::sin(2 * pi * faz + 1), true);
}

void kopekOtur(QPainter& p, double faz) {
    const double nefes = std::sin(2 * pi * faz * 2); // panting: two breaths a loop
    const double kalk = 0.5 * nefes;
    // tail on the ground, wagging left and right
    const double sallan = 5 * std::sin(2 * pi * faz);
    QPainterPath kuyruk(QPointF(26, 84));
    kuyruk.cubicTo(QPointF(17, 88), QPointF(11 + sallan * 0.6, 86), QPointF(9 + sallan * 0.8, 80));
    kuyrukCiz(p, kuyruk, 6.4, kopekKurk, kopekCizgi);
    p.setPen(QPen(kopekCizgi, 1.2));
    p.setBrush(kopekKurk);
    p.drawEllipse(QRectF(20, 56, 36, 32));
    p.drawEllipse(QRectF(42, 36 - kalk, 26, 48 + kalk));
    p.setPen(Qt::NoPen);
    p.setBrush(kopekAcik);
    p.drawEllipse(QRectF(51, 44 - kalk, 15, 30 + kalk));
    p.setPen(QPen(kopekCizgi, 0.9));
    p.setBrush(QColor(60, 120, 200));
    // Collar and tag move up and down with kalk but keep their size, so they ride on the chest,
    // whose upper edge moves by the same amount.
    p.drawRoundedRect(QRectF(48, 39 - kalk, 17, 4.5), 2, 2);
    p.setBrush(QColor(250, 206, 70));
    p.drawEllipse(QRectF(57, 42 - kalk, 3.6, 3.6));
    p.setPen(QPen(kopekCizgi, 1.1));
    p.setBrush(kopekKurk);
    p.drawEllipse(QRectF(32, 82.5, 16, 6.5));
    bacak(p, QPointF(53, 64), QPointF(54, 86.5), 6.6, koyu(kopekKurk, 0.85), kopekCizgi, true);
    bacak(p, QPointF(60, 64), QPointF(62, 86.8), 7, kopekKurk, kopekCizgi, true);
    kopekBas(p, QPointF(57, 26 - kalk), faz, 1.2 * nefes, true);
}

} // namespace

// Builds names such as "sapkali-yuru" or "golden-otur", a different one for each pairing of animal
// and state, so clips can be told apart by name alone.
QString ad(Hayvan h, Hal hal) {
    return QString(h == Hayvan::sapkali ? "sapkali" : "golden") + (hal == Hal::yuru ? "-yuru" : "-otur");
}

QString ad(const Klip& k) {
    return ad(k.hayvan, k.hal);
}

// The result is ordered by animal and then by state: walk and sit of sapkali, then walk and sit of
// golden. The sitting clips set ileriGeri, which makes kareCiz use half a cycle from end to end
// instead of a full loop.
std::vector<Klip> dortKlip(int w, int h, int yuruKare, double yuruFps, int oturKare, double oturFps) {
    std::vector<Klip> v;
    for (Hayvan hayvan : {Hayvan::sapkali, Hayvan::golden})
        for (Hal hal : {Hal::yuru, Hal::otur}) {
            Klip k;
            k.hayvan = hayvan;
            k.hal = hal;
            k.w = w;
            k.h = h;
            k.kare = hal == Hal::yuru ? yuruKare : oturKare;
            k.fps = hal == Hal::yuru ? yuruFps : oturFps;
            k.ileriGeri = hal == Hal::otur;
            v.push_back(k);
        }
    return v;
}

void manifestYaz(const QString& yol, const QJsonObject& manifest) {
    // WriteOnly on its own truncates an existing QFile, so a shorter manifest leaves nothing of
    // the longer one behind.
    QFile f(yol);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(manifest).toJson()) < 0)
        throw std::runtime_error("cannot write the manifest");
    f.close();
}

QImage kareCiz(const Klip& k, int i) {
    QImage im(k.w, k.h, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller ratio makes the whole box fit. Spare width is split between both sides and spare
    // height goes on top, so the ground stays near the lower edge: a frame of 400 by 270 gives s =
    // 3, a shift of 50 to the right and none down, and the ground line at y = 267.
    const double s = std::min(k.w / kutuW, k.h / kutuH);
    p.translate((k.w - kutuW * s) / 2, k.h - kutuH * s);
    p.scale(s, s);
    // A loop divides by kare, not kare - 1: 12 frames run from 0 to 11/12, and the next one would
    // equal frame 0, so no picture is shown twice at the seam.
    double faz = k.kare > 0 ? double(i) / k.kare : 0;
    // Here both ends are reached: 5 frames get -0.25, -0.125, 0, 0.125 and 0.25. At these ends the
    // cat's breath is at its lowest and highest point, where it can turn round softly. A single
    // frame gets phase 0, which avoids dividing by zero.
    if (k.ileriGeri) faz = k.kare > 1 ? -0.25 + 0.5 * i / (k.kare - 1) : 0;
    if (k.hayvan == Hayvan::sapkali)
        k.hal == Hal::yuru ? kediYuru(p, faz) : kediOtur(p, faz);
    else
        k.hal == Hal::yuru ? kopekYuru(p, faz) : kopekOtur(p, faz);
    // Painting ends before the pixels are converted. The result has straight instead of
    // premultiplied alpha, the layout klipYaz expects when it reorders the bytes.
    p.end();
    return im.convertToFormat(QImage::Format_ARGB32);
}

// A count of zero or less gives an empty list, which klipYaz refuses with an exception.
QList<QImage> kareler(const Klip& k) {
    QList<QImage> l;
    for (int i = 0; i < k.kare; ++i)
        l.append(kareCiz(k, i));
    return l;
}

double zeminHizi(const Klip& k) {
    if (k.hal != Hal::yuru || k.kare <= 0 || k.fps <= 0) return 0;
    const double s = std::min(k.w / kutuW, k.h / kutuH); // pixels per unit
    const double adim = k.hayvan == Hayvan::sapkali ? kediAdim : kopekAdim;
    const double basma = basmaPayi * k.kare / k.fps; // seconds a foot stays planted
    return adim * s / 2 / basma;                     // points per second
}

// Horizontal middle of the animal as a share of the clip width, which must not be 0. For a walk it
// is the mean of the four hips: the cat's 33, 61, 35.5 and 63.5 give 48.25, where 1.25 is half the
// forward shift of the far legs. These numbers repeat those in kediYuru and kopekYuru and must
// follow them. At 400 by 180 pixels the cat gives (100 + 96.5) / 400 = 0.49125.
double merkez(const Klip& k) {
    const double s = std::min(k.w / kutuW, k.h / kutuH);
    double x = 0;
    if (k.hal == Hal::yuru)
        x = k.hayvan == Hayvan::sapkali ? (33 + 61) / 2.0 + 1.25 : (30 + 62) / 2.0 + 1.25;
    else
        x = k.hayvan == Hayvan::sapkali ? 48 : 46;
    return ((k.w - kutuW * s) / 2 + x * s) / k.w;
}

// ---------------------------------------------------------------------------------------------------------
// Encoding

namespace {

using platform::CodecFree;
using platform::FrameFree;
using platform::PacketFree;
using platform::ScaleFree;

// An output file: its file handle is closed with it.
struct OutputFormatFree {
    void operator()(AVFormatContext* c) const {
        // avformat_free_context does not close the file, so that is done first. After kapat the
        // handle is already null and this step is skipped.
        if (c && c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// FFmpeg reports errors as negative numbers, so only a negative kod adds the library's own text to
// the message. Since this never returns, callers can use the checked value on the next line.
[[noreturn]] void hata(const std::string& ne, int kod = 0) {
    std::string m = ne;
    if (kod < 0) {
        char t[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(kod, t, sizeof t);
        m += std::string(": ") + t;
    }
    throw std::runtime_error(m);
}

// One output file with one stream: open, write frames, drain, close.
class Yazici {
public:
    // Picks the muxer by bicim, whatever the file extension, and allocates the encoder without
    // opening it, which leaves room to set its fields. The format context goes into bicim_ at once
    // so that a throw further down still frees it.
    Yazici(const QString& yol, const char* bicim, AVCodecID kodek) {
        const QByteArray ad = QFile::encodeName(yol);
        AVFormatContext* c = nullptr;
        if (avformat_alloc_output_context2(&c, nullptr, bicim, ad.constData()) < 0 || !c)
            hata("no muxer " + std::string(bicim));
        bicim_.reset(c);
        kodek_ = avcodec_find_encoder(kodek);
        if (!kodek_) hata(std::string("no encoder ") + avcodec_get_name(kodek));
        kodcu_.reset(avcodec_alloc_context3(kodek_));
        if (!kodcu_) hata("out of memory");
        yol_ = ad;
    }

    // The context stays owned by this object. Size, format, rate and time base have to be set
    // through it before ac(), because opening the encoder reads them.
    AVCodecContext* kodcu() { return kodcu_.get(); }

    void ac() {
        // Some containers keep the codec's setup data once in the file header instead of in the
        // packets. The encoder has to know this before it is opened.
        if (bicim_->oformat->flags & AVFMT_GLOBALHEADER) kodcu_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(kodcu_.get(), kodek_, nullptr);
        if (r < 0) hata("cannot open encoder", r);
        iz_ = avformat_new_stream(bicim_.get(), nullptr);
        if (!iz_) hata("out of memory");
        // Copied only after opening, since the encoder fills in values such as its setup data
        // while it opens, and the file header needs them.
        avcodec_parameters_from_context(iz_->codecpar, kodcu_.get());
        // This is only a wish: avformat_write_header may choose another time base for the stream.
        // That is why gonder reads the stream's value again for each packet.
        iz_->time_base = kodcu_->time_base;
        r = avio_open(&bicim_->pb, yol_.constData(), AVIO_FLAG_WRITE);
        if (r < 0) hata("cannot write " + yol_.toStdString(), r);
        r = avformat_write_header(bicim_.get(), nullptr);
        if (r < 0) hata("cannot write header", r);
        paket_.reset(av_packet_alloc());
    }

    void gonder(AVFrame* f) {
        // Sends one frame, or null to start the final flush, and then writes whatever packets are
        // ready. One frame can yield none or several, so the loop runs until the encoder asks for
        // more input (EAGAIN) or is fully drained (EOF); other codes are errors.
        int r = avcodec_send_frame(kodcu_.get(), f);
        if (r < 0) hata("encoding failed", r);
        while ((r = avcodec_receive_packet(kodcu_.get(), paket_.get())) >= 0) {
            // Video packets come without a length; the container's edit list would then cut the last
            // frame off. Each frame lasts one tick of the frame rate.
            if (paket_->duration <= 0 && kodcu_->codec_type == AVMEDIA_TYPE_VIDEO) paket_->duration = 1;
            // Converts times from encoder ticks to stream ticks: with 1/24 and 1/600, one tick
            // becomes 25. It has to follow the filling in of the duration, which is rescaled along
            // with the timestamps.
            av_packet_rescale_ts(paket_.get(), kodcu_->time_base, iz_->time_base);
            paket_->stream_index = iz_->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same
            // paket_ can be used for the next round.
            r = av_interleaved_write_frame(bicim_.get(), paket_.get());
            if (r < 0) hata("cannot write packet", r);
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) hata("encoding failed", r);
    }

    void kapat() {
        // Packets still held by the encoder must be written before the trailer, and the trailer
        // before the file is closed. If an exception skips kapat, OutputFormatFree still closes
        // the file, but no trailer is written.
        gonder(nullptr);
        const int r = av_write_trailer(bicim_.get());
        if (r < 0) hata("cannot finish file", r);
        avio_closep(&bicim_->pb);
    }

private:
    std::unique_ptr<AVFormatContext, OutputFormatFree> bicim_;
    const AVCodec* kodek_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecFree> kodcu_;
    std::unique_ptr<AVPacket, PacketFree> paket_;
    // Belongs to bicim_ and is freed with it; null until ac() has created the stream.
    AVStream* iz_ = nullptr;
    QByteArray yol_;
};

void sesYaz(const QString& yol, const Ses& s, const char* bicim, AVCodecID kodek, AVSampleFormat orneklem,
            int bitHizi) {
    if (s.kanal < 1 || s.kanal > 2 || s.hz <= 0) hata("bad sound");
    Yazici y(yol, bicim, kodek);
    AVCodecContext* c = y.kodcu();
    c->sample_rate = s.hz;
    c->sample_fmt = orneklem;
    av_channel_layout_default(&c->ch_layout, s.kanal);
    // One tick is one sample per channel, so the pts of a chunk is simply the index of its first
    // sample.
    c->time_base = AVRational{1, s.hz};
    if (bitHizi > 0) c->bit_rate = bitHizi;
    y.ac();
    // Read after ac() because an encoder with a fixed chunk length reports it only once open. PCM
    // takes any length and leaves 0, so 1024 is used.
    const int parca = c->frame_size > 0 ? c->frame_size : 1024;
    std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
    // Samples are stored with the channels interleaved, and an incomplete last group is dropped:
    // 2049 values in stereo count as 1024. The loop then cuts the total into chunks, the last one
    // shorter if needed: 2500 becomes 1024, 1024 and 452.
    const qsizetype toplam = s.ornek.size() / s.kanal;
    for (qsizetype bas = 0; bas < toplam; bas += parca) {
        const int n = int(std::min<qsizetype>(parca, toplam - bas));
        // The encoder may keep a reference to the frame just sent, so each chunk gets a new
        // buffer. Unreferencing also resets the fields, which is why they are filled in again
        // every time.
        av_frame_unref(f.get());
        f->nb_samples = n;
        f->format = orneklem;
        f->sample_rate = s.hz;
        av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(f.get(), 0) < 0) hata("out of memory");
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < s.kanal; ++k) {
                // Clamping keeps the product with 32767 inside the 16-bit range. FLTP has a plane
                // per channel, while S16 keeps all channels in plane 0: in stereo, sample 3 of
                // channel 1 goes to index 7.
                const float v = std::clamp(s.ornek[std::size_t((bas + i) * s.kanal + k)], -1.0f, 1.0f);
                if (orneklem == AV_SAMPLE_FMT_FLTP)
                    reinterpret_cast<float*>(f->data[k])[i] = v;
                else
                    reinterpret_cast<int16_t*>(f->data[0])[i * s.kanal + k] =
                        int16_t(std::lround(v * 32767.0f));
            }
        f->pts = bas;
        y.gonder(f.get());
    }
    y.kapat();
}

} // namespace

void klipYaz(const QString& yol, const QList<QImage>& kareler, double fps) {
    if (kareler.isEmpty()) hata("a clip needs frames");
    const int w = kareler.first().width(), h = kareler.first().height();
    Yazici y(yol, "mov", AV_CODEC_ID_QTRLE);
    AVCodecContext* c = y.kodcu();
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_ARGB;
    // The rate becomes a fraction, 29.97 turning into 2997/100, and the time base is its inverse,
    // so a frame lasts one tick and its pts is its index. A rate of zero or less falls back to 24.
    const AVRational hiz = av_d2q(fps > 0 ? fps : 24, 100000);
    c->time_base = av_inv_q(hiz);
    c->framerate = hiz;
    c->gop_size = 1; // every frame a key frame: any frame decodes on its own
    y.ac();
    // Format_ARGB32 is defined as a 32-bit number, which little-endian machines store as the bytes
    // B, G, R, A, while the encoder wants A, R, G, B. Source and target have the same size, so
    // only the byte order changes.
    std::unique_ptr<SwsContext, ScaleFree> sws(
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_ARGB, SWS_POINT, nullptr, nullptr, nullptr));
    std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
    f->format = AV_PIX_FMT_ARGB;
    f->width = w;
    f->height = h;
    if (!sws || av_frame_get_buffer(f.get(), 0) < 0) hata("out of memory");
    for (int i = 0; i < kareler.size(); ++i) {
        // Frames of another size are stretched to the size of the first one, because the encoder
        // was opened with that size. The image must live until sws_scale is done, as kaynak points
        // straight into its pixels.
        const QImage im = kareler[i].convertToFormat(QImage::Format_ARGB32).scaled(w, h);
        // The encoder may still refer to the previous picture. In that case this gives the frame
        // its own copy, so that writing the next picture does not change the one already sent.
        if (av_frame_make_writable(f.get()) < 0) hata("out of memory");
        const uint8_t* kaynak[4] = {im.constBits(), nullptr, nullptr, nullptr};
        const int adim[4] = {int(im.bytesPerLine()), 0, 0, 0};
        sws_scale(sws.get(), kaynak, adim, 0, h, f->data, f->linesize);
        f->pts = i;
        y.gonder(f.get());
    }
    y.kapat();
}

void aacYaz(const QString& yol, const Ses& s) {
    // FFmpeg's own AAC encoder takes planar float samples, hence FLTP.
    sesYaz(yol, s, "ipod", AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP, 128000);
}

void cafYaz(const QString& yol, const Ses& s) {
    // A bit rate of 0 leaves the encoder's setting alone, since PCM has none to choose: 48000 Hz
    // in stereo at 16 bits is 1536000 bits per second.
    sesYaz(yol, s, "caf", AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Pictures

namespace {

void yildizlar(QPainter& p, Rng& r, double w, int adet, double enAlt) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < adet; ++i) {
        const double x = r.range(0, w);
        // The power crowds the stars toward the top: a draw of 0.5 lands at about 0.33 of enAlt.
        // Each star takes its draws in a fixed order, so one more or less would change all that is
        // later drawn from r.
        const double y = std::pow(r.uni(), 1.6) * enAlt;
        const double b = r.range(0.6, 1.9) * w / 1440.0 * 1.6;
        // Stars fade toward the horizon: at y = enAlt just 40 percent of the drawn alpha is left.
        const int a = int(r.range(70, 235) * (1 - 0.6 * y / enAlt));
        p.setBrush(QColor(236, 242, 255, a));
        p.drawEllipse(QPointF(x, y), b, b);
        if (r.uni() < 0.04) {
            QRadialGradient g(QPointF(x, y), b * 6);
            g.setColorAt(0, QColor(220, 232, 255, 90));
            g.setColorAt(1, QColor(220, 232, 255, 0));
            p.setBrush(g);
            p.drawEllipse(QPointF(x, y), b * 6, b * 6);
        }
    }
}

void ay(QPainter& p, QPointF m, double r) {
    QRadialGradient hale(m, r * 5);
    hale.setColorAt(0, QColor(235, 238, 255, 90));
    hale.setColorAt(0.3, QColor(200, 215, 255, 35));
    hale.setColorAt(1, QColor(200, 215, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(hale);
    p.drawEllipse(m, r * 5, r * 5);
    // The bright centre is moved up and left by 0.3 of the radius, which leaves the lower right
    // edge darker and makes the disk look round.
    QRadialGradient disk(m - QPointF(r * 0.3, r * 0.3), r * 1.3);
    disk.setColorAt(0, QColor(255, 253, 240));
    disk.setColorAt(1, QColor(226, 228, 236));
    p.setBrush(disk);
    p.drawEllipse(m, r, r);
    p.setBrush(QColor(200, 204, 220, 110));
    p.drawEllipse(m + QPointF(r * 0.3, -r * 0.2), r * 0.18, r * 0.18);
    p.drawEllipse(m + QPointF(-r * 0.25, r * 0.35), r * 0.12, r * 0.12);
}

void kuzeyIsigi(QPainter& p, double w, double h, double y0, double genlik, int alfa) {
    for (int k = 0; k < 3; ++k) {
        QPainterPath yol;
        const int n = 48;
        for (int i = 0; i <= n; ++i) {
            const double x = w * i / n;
            const double y = y0 + genlik * std::sin(i * 0.22 + k * 1.3) + k * h * 0.025;
            i == 0 ? yol.moveTo(x, y) : yol.lineTo(x, y);
        }
        // Each further band is fainter and thinner: alfa 40 gives 40, 20 and 13, and the widths
        // are 1, 1/2 and 1/3 of 5 percent of the height.
        QPen kalem(QColor(110, 230, 190, alfa / (k + 1)), h * 0.05 / (k + 1), Qt::SolidLine, Qt::RoundCap);
        p.setPen(kalem);
        p.setBrush(Qt::NoBrush);
        p.drawPath(yol);
    }
}

// A ridge line across the picture: random smooth heights around `taban`.
QPainterPath sirt(Rng& r, double w, double h, double taban, double genlik, int tepe, bool sivri) {
    QPainterPath yol(QPointF(0, h));
    std::vector<QPointF> nokta;
    // The factor in brackets is 0 for the first and last point, which pins them to the picture's
    // edges. Inner points move by at most 0.3 of the spacing, so neighbours stay at least 0.4
    // apart and the ridge never folds back. tepe must be at least 1.
    for (int i = 0; i <= tepe; ++i)
        nokta.emplace_back(w * i / tepe + r.range(-0.3, 0.3) * w / tepe * (i > 0 && i < tepe),
                           taban - r.range(0.2, 1.0) * genlik);
    yol.lineTo(nokta[0]);
    for (std::size_t i = 1; i < nokta.size(); ++i) {
        if (sivri) {
            yol.lineTo(nokta[i]);
        } else {
            // Both control points are level with the end next to them, so the curve is flat at
            // each point and the pieces join without a corner.
            const QPointF a = nokta[i - 1], b = nokta[i];
            yol.cubicTo(QPointF((a.x() + b.x()) / 2, a.y()), QPointF((a.x() + b.x()) / 2, b.y()), b);
        }
    }
    // Closing along the lower edge makes the ridge an area, which can be filled and which gece can
    // ask whether a point lies inside.
    yol.lineTo(w, h);
    yol.closeSubpath();
    return yol;
}

void cam(QPainter& p, QPointF taban, double boy, QColor renk, QColor kar) {
    const double en = boy * 0.42;
    p.setPen(Qt::NoPen);
    p.setBrush(koyu(renk, 0.8));
    p.drawRect(QRectF(taban.x() - boy * 0.035, taban.y() - boy * 0.12, boy * 0.07, boy * 0.12));
    // Four tiers from the bottom up, each 0.22 of boy higher than the last, with widths of 1, 0.8,
    // 0.6 and 0.4 of en. Later tiers overlap the earlier ones. The tip ends at 0.12 + 0.66 + 0.34
    // = 1.12 of boy above taban.
    for (int k = 0; k < 4; ++k) {
        const double ust = taban.y() - boy * (0.12 + 0.22 * k) - boy * 0.34;
        const double alt = taban.y() - boy * (0.1 + 0.22 * k);
        const double e = en * (1 - 0.2 * k);
        QPainterPath kat;
        kat.moveTo(taban.x() - e / 2, alt);
        kat.lineTo(taban.x(), ust);
        kat.lineTo(taban.x() + e / 2, alt);
        kat.closeSubpath();
        p.setBrush(renk);
        p.drawPath(kat);
        QPainterPath karYolu;
        karYolu.moveTo(taban.x() - e * 0.36, alt - boy * 0.02);
        karYolu.quadTo(taban.x(), alt - boy * 0.08, taban.x() + e * 0.4, alt - boy * 0.01);
        karYolu.lineTo(taban.x() + e * 0.3, alt - boy * 0.05);
        karYolu.lineTo(taban.x(), ust + boy * 0.04);
        karYolu.closeSubpath();
        p.setBrush(kar);
        p.drawPath(karYolu);
    }
}

void kulube(QPainter& p, QPointF taban, double en) {
    const double boy = en * 0.62;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(62, 48, 60));
    p.drawRect(QRectF(taban.x() - en / 2, taban.y() - boy, en, boy));
    QPainterPath cati;
    cati.moveTo(taban.x() - en * 0.62, taban.y() - boy + en * 0.02);
    cati.lineTo(taban.x(), taban.y() - boy - en * 0.42);
    cati.lineTo(taban.x() + en * 0.62, taban.y() - boy + en * 0.02);
    cati.closeSubpath();
    p.setBrush(QColor(234, 240, 252));
    p.drawPath(cati);
    const QRectF pencere(taban.x() - en * 0.28, taban.y() - boy * 0.7, en * 0.22, en * 0.2);
    QRadialGradient isik(pencere.center(), en * 0.6);
    isik.setColorAt(0, QColor(255, 200, 120, 120));
    isik.setColorAt(1, QColor(255, 200, 120, 0));
    // The glow spreads over wall and roof, so it is painted before the pane, which keeps its full
    // colour.
    p.setBrush(isik);
    p.drawEllipse(pencere.center(), en * 0.6, en * 0.6);
    p.setBrush(QColor(255, 206, 120));
    p.drawRect(pencere);
    p.setBrush(QColor(90, 70, 80));
    p.drawRect(QRectF(taban.x() + en * 0.1, taban.y() - boy * 0.62, en * 0.2, boy * 0.62));
    p.setBrush(QColor(62, 48, 60));
    p.drawRect(QRectF(taban.x() + en * 0.25, taban.y() - boy - en * 0.32, en * 0.09, en * 0.2));
}

QImage gece(int w, int h, uint64_t tohum, bool manzara) {
    QImage im(w, h, QImage::Format_RGB32);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    // Stars, ridges, pines and flakes all draw from this one generator, so the same size, seed and
    // manzara give the same picture, and a changed step alters everything random after it.
    Rng r(tohum);
    QLinearGradient gokYuzu(0, 0, 0, h);
    gokYuzu.setColorAt(0, QColor(10, 16, 44));
    gokYuzu.setColorAt(0.45, QColor(26, 40, 88));
    gokYuzu.setColorAt(0.75, QColor(58, 78, 136));
    gokYuzu.setColorAt(1, QColor(92, 110, 164));
    p.fillRect(QRectF(0, 0, w, h), gokYuzu);
    kuzeyIsigi(p, w, h, h * 0.2, h * 0.05, manzara ? 26 : 40);
    yildizlar(p, r, w, manzara ? 420 : 160, h * (manzara ? 0.62 : 0.9));
    ay(p, QPointF(w * 0.8, h * 0.16), std::min(w, h) * (manzara ? 0.045 : 0.07));
    if (!manzara) return im;

    // far mountains with snowy tops
    p.setPen(Qt::NoPen);
    const QPainterPath dag = sirt(r, w, h, h * 0.56, h * 0.2, 9, true);
    QLinearGradient dagRenk(0, h * 0.36, 0, h * 0.6);
    dagRenk.setColorAt(0, QColor(150, 168, 214));
    dagRenk.setColorAt(0.35, QColor(74, 92, 146));
    dagRenk.setColorAt(1, QColor(48, 62, 112));
    p.setBrush(dagRenk);
    p.drawPath(dag);
    // rolling snowy hills, back to front
    const QColor tepeRenk[3] = {QColor(120, 142, 196), QColor(168, 188, 228), QColor(214, 226, 246)};
    const double taban[3] = {0.64, 0.72, 0.82};
    for (int k = 0; k < 3; ++k) {
        const QPainterPath tepe = sirt(r, w, h, h * taban[k], h * 0.06, 5 + k, false);
        QLinearGradient g(0, h * (taban[k] - 0.06), 0, h);
        g.setColorAt(0, tepeRenk[k]);
        g.setColorAt(1, koyu(tepeRenk[k], 0.82));
        p.setBrush(g);
        p.drawPath(tepe);
        // pines along the ridge
        const int agac = k == 0 ? 26 : k == 1 ? 14 : 6;
        for (int i = 0; i < agac; ++i) {
            const double x = r.range(0, w);
            // A skipped pine has used up only its draw for x, not the one for its height, so
            // changing this gap also changes the pines that follow.
            if (k == 2 && x > w * 0.25 && x < w * 0.75) continue; // keep the walking ground open
            QPointF ust;
            // the ridge height under x: scan down from the top until inside the hill
            double y = h * (taban[k] - 0.1);
            while (y < h && !tepe.contains(QPointF(x, y)))
                y += h * 0.004;
            ust = QPointF(x, y + h * 0.01);
            const double boy = h * (k == 0 ? 0.06 : k == 1 ? 0.1 : 0.18) * r.range(0.7, 1.2);
            cam(p, ust, boy, koyu(QColor(26, 44, 70), 1 + 0.25 * k),
                koyu(QColor(228, 236, 250), 0.8 + 0.08 * k));
        }
        // Painted between two rounds, so the hut stands in front of the middle hill and its pines
        // but behind the nearest hill.
        if (k == 1) kulube(p, QPointF(w * 0.22, h * 0.7), w * 0.05);
    }
    // the snow field in front, where the animals walk
    QPainterPath on(QPointF(0, h));
    on.lineTo(0, h * 0.86);
    on.cubicTo(QPointF(w * 0.3, h * 0.83), QPointF(w * 0.7, h * 0.88), QPointF(w, h * 0.85));
    on.lineTo(w, h);
    on.closeSubpath();
    QLinearGradient onRenk(0, h * 0.84, 0, h);
    onRenk.setColorAt(0, QColor(232, 240, 252));
    onRenk.setColorAt(1, QColor(186, 202, 234));
    p.setBrush(onRenk);
    p.drawPath(on);
    // sparkles on the snow and a few falling flakes
    for (int i = 0; i < 160; ++i) {
        const QPointF at(r.range(0, w), r.range(h * 0.72, h));
        p.setBrush(QColor(255, 255, 255, int(r.range(80, 200))));
        p.drawEllipse(at, w / 1440.0 * 1.2, w / 1440.0 * 1.2);
    }
    for (int i = 0; i < 90; ++i) {
        const QPointF at(r.range(0, w), r.range(0, h));
        const double b = r.range(1.2, 3.2) * w / 1440.0;
        p.setBrush(QColor(255, 255, 255, int(r.range(60, 170))));
        p.drawEllipse(at, b, b);
    }
    return im;
}

} // namespace

QImage zemin(int w, int h) {
    return gece(w, h, 7, true);
}

QImage gok(int w, int h) {
    // Its own seed gives stars that differ from those of zemin; without manzara the picture ends
    // after the moon.
    return gece(w, h, 11, false);
}

QImage logo(int w, int h) {
    QImage im(w, h, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor acik(246, 249, 255), mavi(176, 210, 255);
    // the paw: one pad and four toes, slightly tilted
    const double r = h * 0.36;
    const QPointF m(h * 0.5, h * 0.56);
    // The tilt applies to the paw only; restoring the painter afterwards keeps the word level.
    p.save();
    p.translate(m);
    p.rotate(-12);
    p.setPen(Qt::NoPen);
    p.setBrush(mavi);
    QPainterPath taban;
    taban.moveTo(0, -r * 0.05);
    taban.cubicTo(r * 0.55, -r * 0.05, r * 0.7, r * 0.62, r * 0.32, r * 0.66);
    taban.cubicTo(r * 0.12, r * 0.68, -r * 0.12, r * 0.5, -r * 0.32, r * 0.66);
    taban.cubicTo(-r * 0.7, r * 0.62, -r * 0.55, -r * 0.05, 0, -r * 0.05);
    p.drawPath(taban);
    const QPointF parmak[4] = {
        {-r * 0.62, -r * 0.3}, {-r * 0.24, -r * 0.68}, {r * 0.24, -r * 0.68}, {r * 0.62, -r * 0.3}};
    for (const QPointF& q : parmak)
        p.drawEllipse(q, r * 0.2, r * 0.25);
    p.restore();
    // the word
    QFont f(QStringLiteral("URW Gothic"));
    // If the named family is not installed, Qt picks a substitute sans serif, so the lettering can
    // differ between machines.
    f.setStyleHint(QFont::SansSerif);
    f.setWeight(QFont::DemiBold);
    f.setPixelSize(int(h * 0.62));
    p.setFont(f);
    p.setPen(acik);
    // The word starts just right of the square that holds the paw, so w must be greater than 1.02
    // times h to leave it any room.
    const QRectF metin(h * 1.02, 0, w - h * 1.02, h);
    p.drawText(metin, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tamsel"));
    p.end();
    return im;
}

} // namespace girisvarlik
