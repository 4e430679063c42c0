#include "YaziTipi.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// How much larger a fractional size is loaded: the smallest power of two that makes it a whole number of
// pixels (12.5 → 2, 11.25 → 4); a size that no small factor makes whole is loaded 64 times larger, close
// enough to any size for text.
double katOf(double punto) {
    for (double k = 1; k <= 64; k *= 2) {
        const double px = punto * k;
        if (std::abs(px - std::round(px)) < 1e-6) return k;
    }
    return std::round(punto * 64) / punto;
}

} // namespace

QStringList YaziTipi::aileler(bool serif) {
    // The serif faces lack Arabic; the sans face behind them covers it.
    if (serif)
        return {QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans"),
                QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
}

YaziTipi::YaziTipi(double punto, QFont::Weight kalinlik, bool italik, bool serif)
    : punto_(std::max(0.5, punto)) {
    font_.setFamilies(aileler(serif));
    font_.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    font_.setWeight(kalinlik);
    font_.setItalic(italik);
    yukle();
}

void YaziTipi::yukle() {
    const double harfAraligi = font_.letterSpacing() / kat_;
    kat_ = katOf(punto_);
    font_.setPixelSize(std::max(1, int(std::lround(punto_ * kat_))));
    if (harfAraligi != 0) font_.setLetterSpacing(QFont::AbsoluteSpacing, harfAraligi * kat_);
}

YaziTipi YaziTipi::olcekli(double olcek) const {
    YaziTipi t = *this;
    t.punto_ = std::max(0.5, punto_ * olcek);
    t.yukle();
    return t;
}

YaziTipi YaziTipi::sigdir(const QString& metin, double yer, double enKucukOlcek, double* olcek) const {
    double o = 1;
    YaziTipi t = *this;
    const double dogal = genislik(metin);
    if (dogal > yer && dogal > 0) {
        // A face's widths do not scale exactly with its size: a few steps close in on the fit.
        o = std::max(enKucukOlcek, yer / dogal);
        t = olcekli(o);
        for (int i = 0; i < 4 && t.genislik(metin) > yer && o > enKucukOlcek; ++i) {
            o = std::max(enKucukOlcek, o * yer / t.genislik(metin) - 0.001);
            t = olcekli(o);
        }
    }
    if (olcek) *olcek = o;
    return t;
}

void YaziTipi::setItalik(bool italik) {
    font_.setItalic(italik);
}

void YaziTipi::setHarfAraligi(double nokta) {
    font_.setLetterSpacing(QFont::AbsoluteSpacing, nokta * kat_);
}

double YaziTipi::genislik(const QString& metin) const {
    return QFontMetricsF(font_).horizontalAdvance(metin) / kat_;
}

double YaziTipi::yukseklik() const {
    return QFontMetricsF(font_).height() / kat_;
}

double YaziTipi::cikinti() const {
    return QFontMetricsF(font_).ascent() / kat_;
}

bool YaziTipi::ciziyor(const QFont& font, const QString& metin) {
    // Laid out as Qt lays out any text; glyph 0 is the empty box.
    QTextLayout duzen(metin, font);
    duzen.beginLayout();
    duzen.createLine();
    duzen.endLayout();
    for (const QGlyphRun& k : duzen.glyphRuns())
        for (quint32 g : k.glyphIndexes())
            if (g == 0) return false;
    return true;
}

void YaziTipi::ciz(QPainter& p, const QRectF& alan, int bayraklar, const QString& metin) const {
    p.save();
    p.scale(1 / kat_, 1 / kat_);
    p.setFont(font_);
    p.drawText(QRectF(alan.topLeft() * kat_, alan.size() * kat_), bayraklar, metin);
    p.restore();
}
