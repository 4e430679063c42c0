// The text pieces of the onboarding screens, built on the kit's text and staggered entry.
#include "GirisKiti.h"
#include "Metinler.h"
#include "Renk.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <cmath>
#include <numbers>

using namespace platform::layers;

// Builds pieces of shadowed text, each on its own container layer, and works out the frames of a
// bottom row. The constructors measure their texts first, size the container from the results,
// then place each text layer by hand in coordinates where y grows upward. The letter-by-letter and
// slogan pieces are built invisible, and their basla() sets the final layer values before adding
// animations that run from the starting ones. The title piece hands its entry to two Sirali
// objects, while the note has no entry of its own. Right-to-left layouts are made by mirroring
// finished frames across the available width.
YaziStili golgeliStil(const YaziTipi& font, const QColor& renk, double golgeYaricapi, double golgeY,
                      Qt::Alignment hizalama) {
    YaziStili s;
    s.font = font;
    s.renk = renk;
    s.golge = Renk::golge();
    s.golgeYaricapi = golgeYaricapi;
    s.golgeOfseti = QPointF(0, golgeY);
    s.hizalama = hizalama;
    return s;
}

namespace {

constexpr double kDerece = std::numbers::pi / 180;

YaziStili govdeStili() {
    YaziStili s = golgeliStil(girisFontu(14.5, QFont::Medium), yaziRengi(0.88), 5, 1, Qt::AlignHCenter);
    s.satirAraligi = 2;
    return s;
}

// A warning changes only weight and colour. The text is aligned to the reading side and held to
// two lines, so the note's height stays bounded however long the message is.
YaziStili notStili(bool uyari, bool sagdanSola) {
    YaziStili s = golgeliStil(girisFontu(12, uyari ? QFont::DemiBold : QFont::Medium),
                              uyari ? Renk::uyari() : yaziRengi(0.7), 4, 1,
                              sagdanSola ? Qt::AlignRight : Qt::AlignLeft);
    s.enCokSatir = 2;
    return s;
}

} // namespace

// Replaces the alpha of the text colour instead of multiplying it; opaklik runs from 0 to 1.
QColor yaziRengi(double opaklik) {
    QColor c = Renk::yazi();
    c.setAlphaF(float(opaklik));
    return c;
}

// ---- Baslik ----

Baslik::Baslik(const QString& baslik, const QString& govde, double genislik, bool azHareket)
    : katman_(Layer::make()),
      baslik_(baslik, golgeliStil(girisFontu(30, QFont::ExtraBold), Renk::yazi(), 8, 2, Qt::AlignHCenter),
              baslikGenisligi),
      govde_(govde, govdeStili(), genislik) {
    katman_->name = QStringLiteral("baslik");
    // The box takes the wider text, so both can be centred in it: a 300 wide title over a 360 wide
    // body starts at x 30, the body at 0.
    const double w = std::max(baslik_.boyut().width(), govde_.boyut().width());
    const double h = baslik_.boyut().height() + 6 + govde_.boyut().height();
    boyut_ = QSizeF(w, h);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));
    // With y growing upward the title hangs from the top, at h minus its own height, and the body
    // rests at 0. The 6 included in h is left between them.
    baslik_.katman()->setFrame(
        QRectF(QPointF((w - baslik_.boyut().width()) / 2, h - baslik_.boyut().height()), baslik_.boyut()));
    govde_.katman()->setFrame(QRectF(QPointF((w - govde_.boyut().width()) / 2, 0), govde_.boyut()));
    katman_->addSublayer(baslik_.katman());
    katman_->addSublayer(govde_.katman());
    baslikGiris_ = Sirali(baslik_.katman(), 0, 0.07, azHareket);
    govdeGiris_ = Sirali(govde_.katman(), 1, 0.07, azHareket);
}

void Baslik::basla() {
    baslikGiris_.basla();
    govdeGiris_.basla();
}

// ---- Not ----

Not::Not(const QString& metin, bool uyari, double enFazlaGenislik, bool sagdanSola)
    : katman_(Layer::make()),
      yazi_(metin, notStili(uyari, sagdanSola), std::max(1.0, enFazlaGenislik - (uyari ? 12 + 6 : 0))),
      uyari_(uyari) {
    katman_->name = QStringLiteral("not");
    const double simge = uyari ? 12 : 0;
    // Gives back the 18 (symbol 12, gap 6) that the initialiser took off the text's limit: with a
    // limit of 300 the text wraps at 282 and the whole note still fits in 300.
    const double w = yazi_.boyut().width() + (uyari ? simge + 6 : 0);
    const double h = yazi_.boyut().height();
    boyut_ = QSizeF(w, h);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));
    double yaziX = uyari ? simge + 6 : 0;
    if (uyari) {
        // The symbol sits on the first line's baseline.
        LayerPtr s = simgeKatmani(QStringLiteral("exclamationmark.circle.fill"), simge, Renk::uyari());
        // ilkTaban() counts down from the top of the text, so it is turned into a height from the
        // bottom: with h 32 and a first baseline at 12, taban is 20 and the symbol starts at 19.
        const double taban = h - yazi_.ilkTaban();
        double x = 0;
        // Right to left, the symbol moves to the far end and the text to 0; the text ends at w -
        // 18, which keeps the same gap of 6.
        if (sagdanSola) {
            x = w - simge;
            yaziX = 0;
        }
        s->setFrame(QRectF(x, taban - 1, simge, simge));
        katman_->addSublayer(s);
    }
    yazi_.katman()->setFrame(QRectF(QPointF(yaziX, 0), yazi_.boyut()));
    katman_->addSublayer(yazi_.katman());
}

// ---- AltSira ----

double AltSira::solGenislik(double sagGenislik, double alanGenisligi) {
    // What the left item may take once both margins, the right group and the gaps are paid for,
    // capped at solEnFazla. A right group that is too wide gives 0, never a negative width.
    return std::max(0.0,
                    std::min(solEnFazla, alanGenisligi - 2 * kenar - sagGenislik - enAzBosluk - 2 * aralik));
}

QRectF AltSira::solCerceve(QSizeF sol, double alanGenisligi, bool sagdanSola) {
    // Centres the item in the row's band; one taller than yukseklik sticks out equally above and
    // below.
    const double y = alt + (yukseklik - sol.height()) / 2;
    QRectF r(kenar, y, std::min(sol.width(), solEnFazla), sol.height());
    // Mirrors the frame: in a width of 720, a frame from 20 to 120 moves to 600 to 700. This
    // relies on QRectF::right() being exactly left plus width.
    if (sagdanSola) r.moveLeft(alanGenisligi - r.right());
    return r;
}

std::vector<QRectF> AltSira::sagCerceveler(const std::vector<QSizeF>& sag, double alanGenisligi,
                                           bool sagdanSola) {
    double toplam = 0;
    for (const QSizeF& s : sag)
        toplam += s.width();
    // Three items have two gaps. The clamp matters for an empty list, where the count less one
    // would be -1 and would subtract a gap.
    toplam += aralik * std::max<double>(0, double(sag.size()) - 1);
    double x = alanGenisligi - kenar - toplam;
    std::vector<QRectF> sonuc;
    for (const QSizeF& s : sag) {
        QRectF r(x, alt + (yukseklik - s.height()) / 2, s.width(), s.height());
        // Only the stored frame is mirrored; x keeps advancing in left-to-right coordinates. The
        // group thus ends up at the left margin with its first item rightmost, and the result
        // keeps the order of the input.
        if (sagdanSola) r.moveLeft(alanGenisligi - r.right());
        sonuc.push_back(r);
        x += s.width() + aralik;
    }
    return sonuc;
}

// ---- HarfHarf ----

HarfHarf::HarfHarf(const QString& metin, double boyut, bool azHareket, bool tekParca)
    : katman_(Layer::make()), metin_(metin), harfBoyutu_(boyut), azHareket_(azHareket) {
    katman_->name = QStringLiteral("harfharf");
    QStringList parcalar;
    if (tekParca) {
        parcalar << metin;
    } else {
        // Characters as the user sees them (a base letter with its marks is one).
        QTextBoundaryFinder bulucu(QTextBoundaryFinder::Grapheme, metin);
        int bas = 0;
        // The end of the text counts as a boundary, so the last character is collected before -1
        // ends the loop. Positions are UTF-16 units, the same as mid() takes. An empty text gives
        // no pieces here, but one empty piece with tekParca.
        while (bulucu.toNextBoundary() != -1) {
            parcalar << metin.mid(bas, bulucu.position() - bas);
            bas = bulucu.position();
        }
    }
    const YaziStili s = golgeliStil(girisFontu(boyut, QFont::Black), Renk::yazi(), 12, 3);
    std::vector<Yazi> yazilar;
    double w = 0, h = 0;
    for (const QString& p : parcalar) {
        yazilar.emplace_back(p, s);
        w += yazilar.back().boyut().width();
        h = std::max(h, yazilar.back().boyut().height());
    }
    // Negative spacing draws the letters together: at size 100, three letters 50 wide take 150 -
    // 2.4 = 147.6.
    const double aralik = boyut * -0.012;
    // The check keeps the unsigned size() - 1 from wrapping when there are no letters.
    if (!yazilar.empty()) w += aralik * double(yazilar.size() - 1);
    boyut_ = QSizeF(std::max(0.0, w), h);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));
    double x = 0;
    for (size_t i = 0; i < yazilar.size(); ++i) {
        const Yazi& y = yazilar[i];
        // Turning and scaling happen about the middle of the letter's bottom edge.
        LayerPtr parca = y.katman();
        parca->setAnchorPoint(QPointF(0.5, 0));
        parca->setBounds(QRectF(QPointF(0, 0), y.boyut()));
        // The position names the anchor, the middle of the bottom edge, hence the half width added
        // to x. Without it each letter would sit half its width too far left.
        parca->setPosition(QPointF(x + y.boyut().width() / 2, (h - y.boyut().height()) / 2));
        parca->setOpacity(0);
        if (!azHareket_) {
            LayerTransform t;
            t.sx = t.sy = 0.55;
            // −16° for even letters and +13° for odd ones, screen clockwise positive: counter-clockwise here.
            t.rz = (i % 2 == 0 ? 16 : -13) * kDerece;
            // Negative is downward: at size 100 the letter starts 55 lower.
            t.ty = -boyut * 0.55;
            parca->setTransform(t);
        }
        katman_->addSublayer(parca);
        parcalar_.push_back(parca);
        x += y.boyut().width() + aralik;
    }
}

void HarfHarf::basla() {
    for (size_t i = 0; i < parcalar_.size(); ++i) {
        const LayerPtr& p = parcalar_[i];
        const double bas = p->currentTime() + gecikme(int(i), azHareket_);
        // Must be read before the transform is reset below, since it is the animation's starting
        // pose. A second call would read the identity here, so the turn and rise play only the
        // first time.
        const LayerTransform once = p->transform();
        p->setOpacity(1);
        p->setTransform(LayerTransform{});
        // With reduced motion the letters only fade; the constructor gave them no transform to
        // undo.
        if (azHareket_) {
            p->addAnimation(belirme(0.25, bas), QStringLiteral("harf.opacity"));
            continue;
        }
        p->addAnimation(girisYayi(QStringLiteral("opacity"), 0.0, 1.0, 0.56, 0.58, bas),
                        QStringLiteral("harf.opacity"));
        p->addAnimation(girisYayi(QStringLiteral("transform"), LayerValue(once), LayerValue(LayerTransform{}),
                                  0.56, 0.58, bas),
                        QStringLiteral("harf.transform"));
    }
}

// ---- AltCizgi ----

QPainterPath altCizgiYolu(const QRectF& r) {
    // Drawn y down in the rectangle, then flipped into the layer's y-up space.
    QPainterPath p;
    // The x values count from 0 and not from r.left(), so the rectangle must start at x 0. For 100
    // × 8 the curve runs from (1, 5.5) to (99, 3), and after the flip from (1, 2.5) to (99, 5).
    p.moveTo(1, r.center().y() + 1.5);
    p.cubicTo(r.width() * 0.3, r.bottom() + 2.5, r.width() * 0.62, r.top() - 3, r.right() - 1,
              r.center().y() - 1);
    return QTransform(1, 0, 0, -1, 0, r.top() + r.bottom()).map(p);
}

// ---- Slogan ----

Slogan::Slogan(double gecikme, bool azHareket, bool sagdanSola)
    : katman_(Layer::make()), gecikme_(gecikme), azHareket_(azHareket) {
    katman_->name = QStringLiteral("slogan");
    const auto parcalar = Metin::slogan();
    // Italic serif where the face has the script's letters; upright otherwise (the italic faces here lack
    // Arabic and Chinese, and a fallback would show boxes).
    YaziTipi font = girisFontu(24, QFont::Medium, true, true);
    // Measures the italic face throughout, even after italics are switched off. One missing
    // character in any part makes the whole slogan upright, so the parts never mix styles.
    const QFontMetricsF olcu(font.font());
    for (const auto& p : parcalar)
        for (char32_t c : p.metin.toUcs4())
            if (!QChar::isSpace(c) && !olcu.inFontUcs4(c)) font.setItalik(false);
    const YaziStili s = golgeliStil(font, yaziRengi(0.96), 6, 2);
    std::vector<Yazi> yazilar;
    double w = 0, taban = 0, alti = 0;
    for (const auto& p : parcalar) {
        yazilar.emplace_back(p.metin, s);
        // The deepest baseline and the deepest remainder may come from different parts: 20 + 8 and
        // 24 + 5 need a height of 32, more than either part alone.
        taban = std::max(taban, yazilar.back().ilkTaban());
        alti = std::max(alti, yazilar.back().boyut().height() - yazilar.back().ilkTaban());
        w += yazilar.back().boyut().width();
    }
    // slogan() returns a fixed array of three, so size() - 1 cannot wrap.
    w += 7 * double(yazilar.size() - 1);
    boyut_ = QSizeF(w, taban + alti);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));
    double x = 0;
    for (size_t i = 0; i < yazilar.size(); ++i) {
        const Yazi& y = yazilar[i];
        // Parts share the first baseline.
        const double ust = boyut_.height() - (taban - y.ilkTaban());
        QRectF cerceve(x, ust - y.boyut().height(), y.boyut().width(), y.boyut().height());
        if (sagdanSola) cerceve.moveLeft(w - cerceve.right());
        // Word and underline share this wrapper, so one opacity and one offset move both.
        LayerPtr kap = Layer::make();
        kap->setFrame(cerceve);
        y.katman()->setFrame(QRectF(QPointF(0, 0), y.boyut()));
        if (parcalar[i].vurgulu) {
            // The underline: 8 high along the word's bottom edge, moved 5 down, drawn through a gradient.
            const QRectF alan(0, -5, y.boyut().width(), 8);
            auto cizgi = ShapeLayer::make();
            QPainterPath yol = altCizgiYolu(QRectF(0, 0, alan.width(), alan.height()));
            // Turns the path round so that the stroke grows from the right, where reading begins.
            if (sagdanSola) yol = QTransform(-1, 0, 0, 1, alan.width(), 0).map(yol);
            cizgi->setPath(yol);
            cizgi->setFillColor(QColor());
            cizgi->setStrokeColor(Qt::black);
            cizgi->setLineWidth(3.4);
            cizgi->setLineCap(LineCap::Round);
            cizgi->setLineJoin(LineJoin::Miter);
            cizgi->setMiterLimit(10);
            cizgi->setStrokeEnd(0);
            auto renk = GradientLayer::make();
            // The gradient is 3 larger on each side to leave room for the thick, curving stroke;
            // the mask is shifted by 3 to land back in place.
            renk->setFrame(alan.adjusted(-3, -3, 3, 3));
            cizgi->setFrame(QRectF(QPointF(3, 3), alan.size()));
            renk->setColors({Renk::kehribar(), Renk::pembe()});
            renk->setStartPoint(QPointF(sagdanSola ? 1 : 0, 0.5));
            renk->setEndPoint(QPointF(sagdanSola ? 0 : 1, 0.5));
            renk->setMask(cizgi);
            kap->addSublayer(renk);
            // Holds a single line, so basla() draws one underline; slogan() marks one part only.
            cizgi_ = cizgi;
        }
        kap->addSublayer(y.katman());
        kap->setOpacity(0);
        // The same -9 is the animation's starting value in basla(); change both together.
        if (!azHareket_) kap->setValue(u"transform.translation.y", -9.0);
        katman_->addSublayer(kap);
        parcalar_.push_back(kap);
        x += y.boyut().width() + 7;
    }
}

void Slogan::basla() {
    for (size_t i = 0; i < parcalar_.size(); ++i) {
        const LayerPtr& p = parcalar_[i];
        p->setOpacity(1);
        p->setValue(u"transform.translation.y", 0.0);
        if (azHareket_) {
            p->addAnimation(belirme(0.25), QStringLiteral("slogan.opacity"));
            continue;
        }
        const double bas = p->currentTime() + kelimeGecikmesi(int(i));
        for (const auto& [yol, bas0] : {std::pair{QStringLiteral("opacity"), 0.0},
                                        std::pair{QStringLiteral("transform.translation.y"), -9.0}})
            p->addAnimation(girisYayi(yol, bas0, yol == QLatin1String("opacity") ? 1.0 : 0.0, 0.5, 0.8, bas),
                            QStringLiteral("slogan.") + yol);
    }
    if (cizgi_) {
        cizgi_->setStrokeEnd(1);
        BasicAnimation a(QStringLiteral("strokeEnd"), 0.0, 1.0, azHareket_ ? 0.2 : 0.5);
        a.timingFunction = azHareket_ ? TimingFunction::easeOut() : TimingFunction::easeInEaseOut();
        // The stroke end is already 1, so without the backwards fill the finished line would show
        // during the delay.
        a.fillMode = FillMode::Backwards;
        if (!azHareket_) a.beginTime = cizgi_->currentTime() + cizgiGecikmesi();
        cizgi_->addAnimation(a, QStringLiteral("altcizgi"));
    }
}
