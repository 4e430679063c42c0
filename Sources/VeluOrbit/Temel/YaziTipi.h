#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QTextLayout;

// The application's typeface at a size in points, for every text the menu-bar panel and the onboarding
// draw (one point is one pixel at scale 1). The faces cover the five interface languages: DejaVu for Latin,
// Turkish and Arabic letters, Noto CJK for Chinese.
//
// Qt loads a face only at whole pixel sizes (12.5 would become 13), so a fractional size is loaded `kat`
// times larger and laid out and drawn scaled down by the same factor: every size is the one asked for.
class YaziTipi {
public:
    YaziTipi(double punto, QFont::Weight kalinlik = QFont::Normal, bool italik = false, bool serif = false);

    double punto() const { return punto_; }
    // The face as Qt loads it: `kat` times the size in points. Whole sizes have `kat` 1, so the face can be
    // handed to widgets and text layers as it is.
    const QFont& font() const { return font_; }
    double kat() const { return kat_; }

    // The same face at `olcek` times the size.
    YaziTipi olcekli(double olcek) const;
    // The face that fits `metin` on one line of `genislik` points: this one when it fits, else one just
    // small enough, but never smaller than `enKucukOlcek` times this size. `olcek` gets the scale taken.
    YaziTipi sigdir(const QString& metin, double genislik, double enKucukOlcek,
                    double* olcek = nullptr) const;
    void setItalik(bool italik);
    // Extra space after every letter, in points.
    void setHarfAraligi(double nokta);

    // Measures in points.
    double genislik(const QString& metin) const;
    double yukseklik() const;
    double cikinti() const; // ascent
    // Whether the face, or the fallbacks Qt picks for it, has a glyph for every character of `metin` (a
    // missing one shows as an empty box).
    bool ciziyor(const QString& metin) const { return ciziyor(font_, metin); }
    static bool ciziyor(const QFont& font, const QString& metin);

    // Draws one line of text in `alan` (points) with QPainter's alignment flags.
    void ciz(QPainter& p, const QRectF& alan, int bayraklar, const QString& metin) const;

    // The faces tried in order, sans-serif or serif.
    static QStringList aileler(bool serif);

private:
    void yukle();
    double punto_;
    double kat_ = 1;
    QFont font_;
};
