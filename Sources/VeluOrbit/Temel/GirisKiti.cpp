/*
 * Builds the onboarding's visual pieces from layers: blurred glass, text, symbols, entry and exit
 * animations and two kinds of button. Pictures are painted y down at two pixels per point and
 * handed to layers whose coordinates run y up, so vertical offsets change sign between the two.
 * Yazi::ciz measures and draws text both for the Yazi layer and for the primary button's face.
 * Sirali and the buttons set a layer's lasting value and animate towards it, while exits hold the
 * animated value until the layer is removed. DugmeTabani handles hit tests, press state and the
 * action; its subclasses supply shape and look.
 */
#include "GirisKiti.h"

#include "Platform/desktop/SymbolImages.h"
#include "Renk.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace platform::layers;

namespace {

// The card's size in points; camZemin needs it to turn a place on the card into pixels of the
// blurred picture.
constexpr double kKartGenislik = 720;
constexpr double kKartYukseklik = 480;
// Pixels per point of the pictures the kit bakes (sharp on 2x screens and in 2x snapshots).
constexpr double kOlcek = 2;

// Scales the alpha the colour already has instead of replacing it: 0.5 with a = 0.6 gives 0.3.
QColor saydam(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// A y-up shape in a box of height h as a y-down painter path.
QPainterPath asagiCevir(const QPainterPath& yol, double h) {
    // Maps y to h − y: in a box 40 high the bottom edge y = 0 lands at 40, the painter's bottom.
    return QTransform(1, 0, 0, -1, 0, h).map(yol);
}

// Four channels of a pixel as one vector, so that each kernel tap is one multiply-add.
typedef float Piksel __attribute__((vector_size(16)));

// One pass of the blur over rows of pixels: every row of `kaynak` (satir × genislik) is convolved with the
// kernel and written transposed into `hedef` (genislik × satir), so the second pass runs along rows too.
void satirlariBulaniklastir(const std::vector<Piksel>& kaynak, std::vector<Piksel>& hedef, int genislik,
                            int satir, const std::vector<float>& cekirdek) {
    const int r = int(cekirdek.size() / 2);
    std::vector<int> satirlar(static_cast<size_t>(satir));
    std::iota(satirlar.begin(), satirlar.end(), 0);
    // The rows can run in parallel without a lock because row y writes just the elements x * satir
    // + y of the target, which no other row touches. The call blocks until the last row is done,
    // so the references captured by the lambda stay valid.
    QtConcurrent::blockingMap(satirlar, [&](int y) {
        // The row with its edge pixels repeated r times on both sides (clamp to extent).
        std::vector<Piksel> dolgu(size_t(genislik + 2 * r));
        const Piksel* src = kaynak.data() + size_t(y) * genislik;
        for (int x = 0; x < genislik + 2 * r; ++x)
            dolgu[size_t(x)] = src[std::clamp(x - r, 0, genislik - 1)];
        const float* k = cekirdek.data();
        const int n = int(cekirdek.size());
        for (int x = 0; x < genislik; ++x) {
            Piksel t = {0, 0, 0, 0};
            // The padded row is shifted by r, so the middle tap k[r] falls on source pixel x. With
            // r = 2 and five pixels the padded row holds pixels 0 0 0 1 2 3 4 4 4, and x = 0 reads
            // its first five.
            const Piksel* p = dolgu.data() + x;
            for (int i = 0; i < n; ++i)
                t += k[i] * p[i];
            hedef[size_t(x) * satir + y] = t;
        }
    });
}

} // namespace

QImage gaussBulanik(const QImage& resim, double sigma) {
    if (resim.isNull()) return {};
    // Blurring premultiplied values lets transparent pixels weigh nothing, so their colour doesn't
    // bleed into the edges.
    const QImage kaynak = resim.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = kaynak.width(), h = kaynak.height();
    if (sigma <= 0) return kaynak;
    // Three sigmas on each side hold nearly the whole bell: sigma 2 gives r = 6 and 13 taps. At
    // least one neighbour is used even for a tiny sigma.
    const int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> cekirdek(size_t(2 * r + 1));
    double toplam = 0;
    for (int i = -r; i <= r; ++i)
        toplam += cekirdek[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Dividing by the sum makes the weights add up to 1, so an even area keeps its brightness and
    // opacity.
    for (float& k : cekirdek)
        k = float(k / toplam);

    // The product is computed in size_t, so a large picture doesn't overflow int. Both buffers
    // hold w * h pixels, and the passes read them in turn with rows and columns swapped.
    std::vector<Piksel> a(size_t(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(kaynak.constScanLine(y));
        Piksel* d = a.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            d[x] = Piksel{float(qRed(line[x])), float(qGreen(line[x])), float(qBlue(line[x])),
                          float(qAlpha(line[x]))};
    }
    // A Gaussian separates into a horizontal and a vertical pass. Because each pass transposes its
    // output, width and height swap places in the second call, and the second transposition puts
    // the picture upright again.
    satirlariBulaniklastir(a, b, w, h, cekirdek); // b is w rows of h
    satirlariBulaniklastir(b, a, h, w, cekirdek); // a is h rows of w again
    QImage sonuc(w, h, QImage::Format_ARGB32_Premultiplied);
    if (sonuc.isNull()) return {};
    auto kanal = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(sonuc.scanLine(y));
        const Piksel* s = a.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const int al = kanal(s[x][3]);
            // In a premultiplied pixel a colour may not exceed the alpha, so the rounded channels
            // are capped by it.
            line[x] = qRgba(std::min(kanal(s[x][0]), al), std::min(kanal(s[x][1]), al),
                            std::min(kanal(s[x][2]), al), al);
        }
    }
    return sonuc;
}

QPainterPath kapsulYolu(const QRectF& r) {
    QPainterPath p;
    // Half the shorter side makes the ends full half-circles: 132 × 40 gets a radius of 20.
    const double y = std::min(r.width(), r.height()) / 2;
    p.addRoundedRect(r, y, y);
    return p;
}

QPainterPath yuvarlakDikdortgenYolu(const QRectF& r, double yaricap) {
    QPainterPath p;
    // The radius is capped at half of either side, so 30 asked for in a 100 × 40 rectangle becomes
    // 20 and the shape ends as a capsule.
    const double y = std::min({yaricap, r.width() / 2, r.height() / 2});
    p.addRoundedRect(r, y, y);
    return p;
}

LayerPtr camZemin(const QRectF& F, const QPainterPath& sekil, double koyuluk,
                  const std::optional<QImage>& bulanik) {
    LayerPtr katman = Layer::make();
    katman->name = QStringLiteral("cam");
    katman->setFrame(F);
    const double w = F.width(), h = F.height();
    const int pw = int(std::ceil(w * kOlcek)), ph = int(std::ceil(h * kOlcek));
    // An empty frame has nothing to paint; the caller still gets a named layer with its frame,
    // without contents.
    if (pw <= 0 || ph <= 0) return katman;
    QImage resim(pw, ph, QImage::Format_ARGB32_Premultiplied);
    resim.fill(Qt::transparent);
    {
        // The inner block ends the painter before the finished picture is handed to the layer.
        QPainter p(&resim);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.scale(kOlcek, kOlcek);
        const QPainterPath yol = asagiCevir(sekil, h);
        p.save();
        // The clip applies to everything painted up to the restore: picture, tint, gradient and
        // outline. The order matters too, since each step lies over the one before.
        p.setClipPath(yol);
        if (bulanik && !bulanik->isNull()) {
            // The blurred picture spans the card; the card point (x, y) (y up) lies at picture point
            // (x, 480 − y) (y down), so the surface shows the part from the card frame's top-left corner.
            const double sx = bulanik->width() / kKartGenislik, sy = bulanik->height() / kKartYukseklik;
            // For a surface at y = 100 and 200 high, the part starts 480 − 100 − 200 = 180 points
            // below the picture's top. In a picture 960 pixels high sy is 2, so that is pixel row
            // 360.
            const QRectF kaynak(F.x() * sx, (kKartYukseklik - F.y() - h) * sy, w * sx, h * sy);
            // The source rectangle is in pixels; no copy of the shared picture is needed for it.
            p.drawImage(QRectF(0, 0, w, h), *bulanik, kaynak);
        }
        // Without a blurred picture this tint lies on transparency, so what is behind the layer
        // shows through sharp.
        p.fillRect(QRectF(0, 0, w, h), saydam(Renk::gece(), koyuluk));
        QLinearGradient beyaz(0, 0, 0, h);
        beyaz.setColorAt(0, saydam(Qt::white, 0.2));
        beyaz.setColorAt(1, saydam(Qt::white, 0.05));
        p.fillRect(QRectF(0, 0, w, h), beyaz);
        // The outline: a 2 pt line along the edge clipped to the inside is the 1 pt line inset by 0.5.
        QLinearGradient cizgi(0, 0, w, h);
        cizgi.setColorAt(0, saydam(Qt::white, 0.8));
        cizgi.setColorAt(0.5, saydam(Qt::white, 0.14));
        cizgi.setColorAt(1, saydam(Qt::white, 0.32));
        p.setPen(QPen(QBrush(cizgi), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(yol);
        p.restore();
    }
    katman->setContents(resim);
    katman->setContentsScale(kOlcek);
    return katman;
}

// ---- text ----

QImage Yazi::ciz(const QString& metin, const YaziStili& stil, double genislik, double olcek, bool golgeyle,
                 QSizeF* boyutCikti, double* ilkTabanCikti, int* satirlarCikti, double* fontOlcegiCikti,
                 double* puntoCikti) {
    double fontOlcegi = 1;
    const YaziTipi font =
        stil.enKucukOlcek < 1 ? stil.font.sigdir(metin, genislik, stil.enKucukOlcek, &fontOlcegi) : stil.font;
    // The face is laid out `k` times larger than its size in points (Qt loads whole pixel sizes only).
    const double k = font.kat();
    QTextLayout duzen(metin, font.font());
    QTextOption secenek;
    // A word longer than a line (a long name) breaks inside the word rather than leaving the line.
    secenek.setWrapMode(stil.enKucukOlcek < 1 ? QTextOption::NoWrap
                                              : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lines are laid out at the absolute left even for right-to-left text. Otherwise such a line
    // would sit at the far end of a width that may be 1e6 points; the wanted alignment is applied
    // when drawing, within the block's real width.
    secenek.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    duzen.setTextOption(secenek);
    duzen.beginLayout();
    double y = 0, enGenis = 0, ilkTaban = 0;
    int satir = 0;
    std::vector<QTextLine> satirlar;
    while (true) {
        // The limit is tested before a line is created, so text left over stays outside the layout
        // and can be detected below by the last line's end.
        if (stil.enCokSatir > 0 && satir >= stil.enCokSatir) break;
        QTextLine line = duzen.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(genislik * k);
        line.setPosition(QPointF(0, y * k));
        if (satir == 0) ilkTaban = line.ascent() / k;
        enGenis = std::max(enGenis, line.naturalTextWidth() / k);
        // Positions are kept in points and multiplied by k just for the layout. The extra spacing
        // is added after the last line as well and is taken off again once the loop is over.
        y += line.height() / k + stil.satirAraligi;
        satirlar.push_back(line);
        ++satir;
    }
    duzen.endLayout();
    static thread_local int kisaltma = 0; // the ellipsis is worked out once, not again on its own result
    // Shrinking text is left out here: it has a single unwrapped line and was fitted through its
    // font. The guard is per thread, so drawing text on one thread doesn't switch off the ellipsis
    // on another.
    if (stil.enCokSatir > 0 && !satirlar.empty() && stil.enKucukOlcek >= 1 && kisaltma == 0) {
        // Text beyond the last allowed line: that line ends in an ellipsis instead.
        const QTextLine& son = satirlar.back();
        if (son.textStart() + son.textLength() < metin.size()) {
            // The rest is taken from the start of the last line, not from its end, so that the
            // line is refilled up to the ellipsis. simplified turns line breaks into spaces, since
            // a break would start a further line.
            const QString kalan = metin.mid(son.textStart()).simplified();
            const QString kisaltilmis =
                QFontMetricsF(font.font()).elidedText(kalan, Qt::ElideRight, (genislik - 1) * k);
            ++kisaltma;
            // The shortened text is laid out and drawn from the start by a second call, which also
            // fills the output parameters; this call returns without touching them.
            QImage r = ciz(metin.left(son.textStart()) + kisaltilmis, stil, genislik, olcek, golgeyle,
                           boyutCikti, ilkTabanCikti, satirlarCikti, fontOlcegiCikti, puntoCikti);
            --kisaltma;
            return r;
        }
    }
    // Three lines of 16 with a spacing of 6 add up to 66 and end as 60. With no line there is no
    // spacing to take off.
    if (satir > 0) y -= stil.satirAraligi;
    // The size is rounded up to whole points and doesn't include the shadow's margin.
    const QSizeF boyut(std::ceil(std::min(enGenis, genislik)), std::ceil(y));
    if (boyutCikti) *boyutCikti = boyut;
    if (ilkTabanCikti) *ilkTabanCikti = ilkTaban;
    if (satirlarCikti) *satirlarCikti = satir;
    if (fontOlcegiCikti) *fontOlcegiCikti = fontOlcegi;
    if (puntoCikti) *puntoCikti = font.punto();

    // The margin is the same on the four sides, so the text stays in the middle and callers can
    // work the margin out from the picture's size. A radius of 1 with offset (0, 1) gives
    // ceil(2.5) + 1 = 4 points.
    const double pay = golgeyle ? std::ceil(stil.golgeYaricapi * 1.5 + std::abs(stil.golgeOfseti.x()) +
                                            std::abs(stil.golgeOfseti.y())) +
                                      1
                                : 0;
    auto yaziCiz = [&](QImage& hedef, const QColor& renk) {
        QPainter p(&hedef);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(olcek, olcek);
        p.setPen(renk);
        for (const QTextLine& line : satirlar) {
            double dx = 0;
            const double bos = boyut.width() - line.naturalTextWidth() / k;
            if (stil.hizalama & Qt::AlignHCenter)
                dx = bos / 2;
            else if (stil.hizalama & Qt::AlignRight)
                dx = bos;
            // QTextLine::draw draws only the line; the layout's other lines are drawn in their own pass.
            p.save();
            p.translate(pay + dx, pay);
            // Undoes the k-fold enlargement of the layout. line.draw adds the line's own position,
            // so its y still places it in the block, while −line.x() cancels the x that the layout
            // gave it.
            p.scale(1 / k, 1 / k);
            line.draw(&p, QPointF(-line.x(), 0));
            p.restore();
        }
    };
    const QSize piksel(int(std::ceil((boyut.width() + 2 * pay) * olcek)),
                       int(std::ceil((boyut.height() + 2 * pay) * olcek)));
    // The measurements were written above, so a caller gets them even when there is no picture.
    if (piksel.isEmpty()) return {};
    QImage yazi(piksel, QImage::Format_ARGB32_Premultiplied);
    yazi.fill(Qt::transparent);
    yaziCiz(yazi, stil.renk);
    // A picture asked for with a shadow keeps its margin even if the colour makes the shadow
    // invisible.
    if (!golgeyle || !stil.golge.isValid() || stil.golge.alpha() == 0) return yazi;

    // The shadow: the text's coverage in the shadow colour, blurred (the radius spans about two sigmas).
    QImage golge = yazi;
    {
        QPainter p(&golge);
        // SourceIn keeps the alpha of the letters already there and swaps their colour for the
        // shadow's. The painter has to be finished before the picture is blurred, hence the block.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(golge.rect(), stil.golge);
    }
    // The blur works in pixels: a radius of 4 points at two pixels per point gives sigma 4 / 2 * 2
    // = 4.
    if (stil.golgeYaricapi > 0) golge = gaussBulanik(golge, stil.golgeYaricapi / 2 * olcek);
    QImage sonuc(piksel, QImage::Format_ARGB32_Premultiplied);
    sonuc.fill(Qt::transparent);
    QPainter p(&sonuc);
    p.drawImage(QPointF(stil.golgeOfseti.x() * olcek, stil.golgeOfseti.y() * olcek), golge);
    p.drawImage(QPointF(0, 0), yazi);
    return sonuc;
}

Yazi::Yazi(const QString& metin, const YaziStili& stil, double enFazlaGenislik)
    : metin_(metin), katman_(Layer::make()) {
    katman_->name = QStringLiteral("yazi");
    const QImage resim =
        ciz(metin, stil, enFazlaGenislik, kOlcek, true, &boyut_, &ilkTaban_, &satirlar_, &olcek_, &punto_);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));
    if (resim.isNull()) return;
    // Works the shadow margin out from the picture: a text 100 wide with a margin of 4 gives 216
    // pixels, or 108 points, and (108 − 100) / 2 = 4.
    const double payX = (resim.width() / kOlcek - boyut_.width()) / 2;
    const double payY = (resim.height() / kOlcek - boyut_.height()) / 2;
    // The picture sits in a sublayer that reaches beyond its parent by the margin. The outer
    // layer's bounds stay the text's own size, so rows and centring aren't thrown off by the
    // shadow.
    LayerPtr resimKatmani = Layer::make();
    resimKatmani->setFrame(QRectF(-payX, -payY, resim.width() / kOlcek, resim.height() / kOlcek));
    resimKatmani->setContents(resim);
    resimKatmani->setContentsScale(kOlcek);
    katman_->addSublayer(resimKatmani);
}

LayerPtr simgeKatmani(const QString& ad, double boyut, const QColor& renk) {
    LayerPtr k = Layer::make();
    k->name = ad;
    // Just the size is set, so the caller places the layer. An unknown symbol keeps its space in
    // the row.
    k->setBounds(QRectF(0, 0, boyut, boyut));
    const QImage resim = platform::symbolImage(ad, int(std::ceil(boyut * kOlcek)), renk);
    if (!resim.isNull()) {
        k->setContents(resim);
        k->setContentsScale(kOlcek);
    }
    return k;
}

void simgeVeYazi(const LayerPtr& tutan, const LayerPtr& simge, QRectF simgeCercevesi, const LayerPtr& yazi,
                 QRectF yaziCercevesi, double genislik, bool sagdanSola) {
    if (sagdanSola) {
        // Mirroring keeps the widths and swaps the side distances: in a row 200 wide a symbol from
        // 0 to 16 moves to 184 to 200, and a text from 22 to 122 moves to 78 to 178.
        simgeCercevesi.moveLeft(genislik - simgeCercevesi.right());
        yaziCercevesi.moveLeft(genislik - yaziCercevesi.right());
    }
    simge->setFrame(simgeCercevesi);
    yazi->setFrame(yaziCercevesi);
    tutan->addSublayer(simge);
    tutan->addSublayer(yazi);
}

// ---- animation pieces ----

SpringAnimation yerlesenYay(const QString& anahtarYolu, LayerValue baslangic, LayerValue bitis, double tepki,
                            double sonum) {
    // The duration 0 is a placeholder. The settling time depends on the spring's response and
    // damping, so it is read after they are set.
    SpringAnimation s(anahtarYolu, std::move(baslangic), std::move(bitis), 0);
    s.setResponse(tepki, sonum);
    s.duration = s.settlingDuration();
    return s;
}

SpringAnimation girisYayi(const QString& anahtarYolu, LayerValue baslangic, LayerValue bitis, double tepki,
                          double sonum, double bas) {
    SpringAnimation s = yerlesenYay(anahtarYolu, std::move(baslangic), std::move(bitis), tepki, sonum);
    s.beginTime = bas;
    // Until `bas` the layer shows the start value. Without this fill it would show its lasting
    // value during the delay, which Sirali::basla has already set to the final one, and then jump
    // back.
    s.fillMode = FillMode::Backwards;
    return s;
}

BasicAnimation belirme(double sure, double bas) {
    BasicAnimation a(QStringLiteral("opacity"), 0.0, 1.0, sure);
    a.timingFunction = TimingFunction::easeOut();
    a.beginTime = bas;
    a.fillMode = FillMode::Backwards;
    return a;
}

std::function<void(bool)> bitinceKaldir(const LayerPtr& katman) {
    // The callback is stored in an animation that is added to this same layer; a strong pointer
    // would make the layer keep itself alive. The flag is ignored, so the layer goes whether the
    // animation ran to its end or not.
    std::weak_ptr<Layer> zayif = katman;
    return [zayif](bool) {
        if (auto k = zayif.lock()) k->removeFromSuperlayer();
    };
}

void solarakCikar(const LayerPtr& katman, double sure, double kayma, TimingFunction egri) {
    if (!katman) return;
    // Starting from the opacity on screen lets a layer that is still fading in leave without a
    // jump to full strength.
    BasicAnimation a(QStringLiteral("opacity"), katman->presentationValue(u"opacity"), 0.0, sure);
    a.timingFunction = egri;
    // The layer's lasting opacity isn't changed, so the animation has to hold 0 after its end;
    // otherwise the layer could flash up before onStop removes it. The slide below holds its end
    // for the same reason.
    a.fillMode = FillMode::Forwards;
    a.removedOnCompletion = false;
    a.onStop = bitinceKaldir(katman);
    katman->addAnimation(a, QStringLiteral("cikis"));
    if (kayma != 0) {
        BasicAnimation y(QStringLiteral("transform.translation.y"), 0.0, kayma, sure);
        y.timingFunction = egri;
        y.fillMode = FillMode::Forwards;
        y.removedOnCompletion = false;
        katman->addAnimation(y, QStringLiteral("cikis.y"));
    }
}

void belirerekGir(const LayerPtr& katman, double sure, double kayma, TimingFunction egri) {
    // Neither a fill nor a lasting value is set here. The layer must already have the values the
    // animation ends at, opacity 1 and no shift, or it jumps when the animation is over. Unlike
    // solarakCikar this needs a layer that isn't null.
    BasicAnimation a(QStringLiteral("opacity"), 0.0, 1.0, sure);
    a.timingFunction = egri;
    katman->addAnimation(a, QStringLiteral("giris"));
    if (kayma != 0) {
        BasicAnimation y(QStringLiteral("transform.translation.y"), kayma, 0.0, sure);
        y.timingFunction = egri;
        katman->addAnimation(y, QStringLiteral("giris.y"));
    }
}

void sayiGecisi(const LayerPtr& eski, const LayerPtr& yeni, bool artti, bool azHareket) {
    // Without a new layer the old number stays as it is.
    if (!yeni) return;
    // Layer y grows upwards: a growing count rolls the old digits up and out, the new ones up from below.
    const double kayma = azHareket ? 0 : std::max(6.0, 0.6 * yeni->bounds().height());
    // The shift is 0.6 of the new text's height but at least 6: a height of 20 gives 12, a height
    // of 8 gives 6. For a growing count the old text moves from 0 to +12 while the new one comes
    // from −12 to 0.
    const double yon = artti ? 1 : -1;
    if (eski) solarakCikar(eski, 0.3, yon * kayma, TimingFunction::easeInEaseOut());
    belirerekGir(yeni, 0.3, -yon * kayma, TimingFunction::easeInEaseOut());
}

// ---- staggered entry ----

Sirali::Sirali(LayerPtr katman, int sira, double taban, bool azHareket)
    : katman_(std::move(katman)), sira_(sira), taban_(taban), azHareket_(azHareket) {
    if (!katman_) return;
    // The hidden state is set as the layer's lasting values, so it holds until basla however late
    // that is called.
    katman_->setOpacity(0);
    katman_->setValue(u"transform.translation.y", azHareket_ ? 0.0 : -yukselis);
}

void Sirali::basla() {
    if (!katman_) return;
    // The start is counted on the layer's own clock: taban 0.07 and sira 2 give a start 0.07 +
    // 0.11 = 0.18 s from now.
    const double bas = katman_->currentTime() + gecikme();
    // The final values are set first and the animations play over them. Their backwards fill keeps
    // the layer hidden through the delay, and when they end the layer is already in place.
    katman_->setOpacity(1);
    katman_->setValue(u"transform.translation.y", 0.0);
    if (azHareket_) {
        katman_->addAnimation(belirme(0.2, bas), QStringLiteral("sirali.opacity"));
        return;
    }
    katman_->addAnimation(girisYayi(QStringLiteral("opacity"), 0.0, 1.0, 0.5, 0.78, bas),
                          QStringLiteral("sirali.opacity"));
    katman_->addAnimation(
        girisYayi(QStringLiteral("transform.translation.y"), -yukselis, 0.0, 0.5, 0.78, bas),
        QStringLiteral("sirali.y"));
}

// ---- buttons ----

std::function<void()>& dugmeSesi() {
    // One function shared by the buttons, handed out by reference so that it can be replaced. It
    // starts empty, which basiliDegisti checks before calling it.
    static std::function<void()> ses;
    return ses;
}

DugmeTabani::DugmeTabani(QString baslik, std::function<void()> eylem)
    : baslik_(std::move(baslik)), eylem_(std::move(eylem)), katman_(Layer::make()) {
    katman_->name = baslik_;
}

DugmeTabani::~DugmeTabani() = default;

void DugmeTabani::yerlestir(const QPointF& solAlt) {
    // The size comes from the subclass constructor, which has to set boyut_ before the button is
    // placed.
    katman_->setFrame(QRectF(solAlt, boyut_));
}

bool DugmeTabani::icerir(QPointF kartNoktasi) const {
    // A button not on screen (hidden, or not yet faded in) takes no clicks.
    double opaklik = 1;
    // Opacities multiply up the tree, and the values on screen count rather than the final ones. A
    // button at 0.5 in a parent at 0.01 comes to 0.005 and takes no click.
    for (const Layer* l = katman_.get(); l; l = l->superlayer()) {
        if (l->presentation().hidden) return false;
        opaklik *= l->presentation().opacity;
    }
    if (opaklik < 0.01) return false;
    return sekilIcinde(katman_->convertPoint(kartNoktasi, nullptr));
}

void DugmeTabani::basiliDegisti(bool basili) {
    // A disabled button refuses a press but still accepts a release, so it can't stay stuck in the
    // pressed look.
    if (basili && !etkin()) return;
    // Repeated reports of the same state end here, so the sound and the animation run once per
    // press.
    if (basili == basili_) return;
    basili_ = basili;
    if (basili && dugmeSesi()) dugmeSesi()();
    basiliGoster(basili);
}

void DugmeTabani::tetikle() {
    if (!etkin() || !eylem_) return;
    auto eylem = eylem_; // the action may replace this button's view
    eylem();
}

namespace {

// The primary button's face: gradient capsule, gloss, outline and label, baked at the kit's scale.
QImage anaDugmeResmi(const QString& baslik, const QSizeF& boyut, const YaziStili& stil,
                     const QSizeF& yaziBoyutu) {
    // The picture is painted y down without flipping the path, as a capsule looks the same upside
    // down.
    QImage r(int(std::ceil(boyut.width() * kOlcek)), int(std::ceil(boyut.height() * kOlcek)),
             QImage::Format_ARGB32_Premultiplied);
    r.fill(Qt::transparent);
    QPainter p(&r);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.scale(kOlcek, kOlcek);
    const QRectF alan(QPointF(0, 0), boyut);
    QLinearGradient govde(0, 0, 0, boyut.height());
    govde.setColorAt(0, Renk::dugmeUst());
    govde.setColorAt(1, Renk::dugmeAlt());
    p.fillPath(kapsulYolu(alan), govde);
    const QRectF parlak = alan.adjusted(1.5, 1.5, -1.5, -1.5);
    // The gloss fades to nothing at half height, and the gradient stays transparent below that.
    QLinearGradient parlama(0, parlak.top(), 0, parlak.center().y());
    parlama.setColorAt(0, saydam(Qt::white, 0.34));
    parlama.setColorAt(1, saydam(Qt::white, 0));
    p.fillPath(kapsulYolu(parlak), parlama);
    QLinearGradient cizgi(0, 0, 0, boyut.height());
    cizgi.setColorAt(0, saydam(Qt::white, 0.8));
    cizgi.setColorAt(1, saydam(Qt::white, 0.12));
    p.setPen(QPen(QBrush(cizgi), 1.2));
    p.setBrush(Qt::NoBrush);
    // The line is 1.2 wide and centred on its path; the inset of 0.6 puts its outer side exactly
    // on the button's edge.
    p.drawPath(kapsulYolu(alan.adjusted(0.6, 0.6, -0.6, -0.6)));
    const QImage yazi = Yazi::ciz(baslik, stil, 1e6, kOlcek, true);
    // The label is centred by its size without the shadow: 60 wide in a button of 132 starts at
    // 36, so with a margin of 4 the picture starts at 32.
    const double payX = (yazi.width() / kOlcek - yaziBoyutu.width()) / 2;
    const double payY = (yazi.height() / kOlcek - yaziBoyutu.height()) / 2;
    p.drawImage(QRectF((boyut.width() - yaziBoyutu.width()) / 2 - payX,
                       (boyut.height() - yaziBoyutu.height()) / 2 - payY, yazi.width() / kOlcek,
                       yazi.height() / kOlcek),
                yazi);
    return r;
}

// Saturation `doygunluk` (1 = unchanged, 0 = grey by luminance).
QImage doygunlukAyarla(const QImage& resim, double doygunluk) {
    QImage r = resim.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < r.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(r.scanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            const QRgb c = line[x];
            // The weighted sum is linear, so it can be taken on premultiplied channels directly.
            // Opaque red at 0.15 has l ≈ 54.2 and becomes about (84, 46, 46). The clamp to the
            // alpha keeps the pixel a legal premultiplied one.
            const double l = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            auto k = [&](int v) {
                return std::clamp(int(std::lround(l + (v - l) * doygunluk)), 0, qAlpha(c));
            };
            line[x] = qRgba(k(qRed(c)), k(qGreen(c)), k(qBlue(c)), qAlpha(c));
        }
    }
    return r;
}

} // namespace

AnaDugme::AnaDugme(QString baslik, std::function<void()> eylem, [[maybe_unused]] bool azHareket)
    : DugmeTabani(std::move(baslik), std::move(eylem)) {
    YaziStili stil;
    stil.font = girisFontu(14.5, QFont::Bold);
    stil.renk = Qt::white;
    stil.golge = saydam(Renk::dugmeAlt(), 0.6);
    stil.golgeYaricapi = 1;
    stil.golgeOfseti = QPointF(0, 1);
    QSizeF yaziBoyutu;
    // This call just measures; its picture is dropped. The width 1e6 keeps the label on one line.
    Yazi::ciz(baslik_, stil, 1e6, 1, false, &yaziBoyutu);
    // The label gets 22 points on either side: a text 100 wide gives 144, while one of 60 would
    // give 104 and is raised to 132.
    boyut_ = QSizeF(std::max(enAzGenislik, yaziBoyutu.width() + 44), yukseklik);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));

    // The press scales and dims govde_, while the disabled state dims katman_. Keeping them on
    // separate layers lets both run at once without overwriting each other's opacity.
    govde_ = Layer::make();
    govde_->name = QStringLiteral("govde");
    govde_->setFrame(QRectF(QPointF(0, 0), boyut_));
    govde_->setShadowPath(kapsulYolu(QRectF(QPointF(0, 0), boyut_)));
    govde_->setShadowColor(Renk::dugmeAlt());
    govde_->setShadowRadius(12);
    // Layer y grows upwards, so −6 puts the glow below the button.
    govde_->setShadowOffset(QPointF(0, -6));
    govde_->setShadowOpacity(0.5);
    katman_->addSublayer(govde_);

    const QImage yuz = anaDugmeResmi(baslik_, boyut_, stil, yaziBoyutu);
    renkli_ = Layer::make();
    renkli_->setFrame(QRectF(QPointF(0, 0), boyut_));
    renkli_->setContents(yuz);
    renkli_->setContentsScale(kOlcek);
    // The grey face is baked once and lies over the coloured one, so a change of state just
    // crossfades two pictures. Its opacity of 0 matches etkin_ starting as true.
    gri_ = Layer::make();
    gri_->setFrame(QRectF(QPointF(0, 0), boyut_));
    gri_->setContents(doygunlukAyarla(yuz, 0.15));
    gri_->setContentsScale(kOlcek);
    gri_->setOpacity(0);
    govde_->addSublayer(renkli_);
    govde_->addSublayer(gri_);
}

void AnaDugme::gorunumuKur(bool etkin, bool gecisli) {
    auto gecis = [&](const LayerPtr& l, const QString& yol, double hedef) {
        if (!gecisli) {
            // A transition still running would go on covering the value set here, so it is removed
            // first.
            l->removeAnimation(QStringLiteral("etkin.") + yol);
            l->setValue(yol, hedef);
            return;
        }
        BasicAnimation a(yol, LayerValue(), LayerValue(), 0.25);
        // The value on screen must be read before setValue changes the lasting one, or the fade
        // could start at its own target. Reading it from the screen also lets a change in the
        // middle of a fade carry on from there.
        a.fromValue = l->presentationValue(yol);
        a.timingFunction = TimingFunction::easeOut();
        l->setValue(yol, hedef);
        a.toValue = LayerValue(hedef);
        l->addAnimation(a, QStringLiteral("etkin.") + yol);
    };
    gecis(gri_, QStringLiteral("opacity"), etkin ? 0 : 1);
    gecis(renkli_, QStringLiteral("opacity"), etkin ? 1 : 0);
    gecis(govde_, QStringLiteral("shadowOpacity"), etkin ? 0.5 : 0);
    gecis(katman_, QStringLiteral("opacity"), etkin ? 1 : 0.5);
}

void AnaDugme::setEtkin(bool etkin, bool gecisli) {
    if (etkin == etkin_) return;
    etkin_ = etkin;
    // A button disabled under the pointer is released here. The later report of the release then
    // finds basili_ already false and does nothing.
    if (!etkin && basili_) {
        basili_ = false;
        basiliGoster(false);
    }
    gorunumuKur(etkin, gecisli);
}

bool AnaDugme::sekilIcinde(const QPointF& yerel) const {
    // The empty corners take no click: in a 132 × 40 button the point (2, 2) is about 25 from the
    // end's centre (20, 20), beyond the radius of 20. The area doesn't shrink with the press, as
    // that scales govde_ and not katman_.
    return kapsulYolu(QRectF(QPointF(0, 0), boyut_)).contains(yerel);
}

void AnaDugme::basiliGoster(bool basili) {
    const double olcek = basili ? 0.955 : 1;
    const double opaklik = basili ? 0.9 : 1;
    auto yay = [&](const QString& yol, double hedef) {
        // The spring starts from the value on screen, read before the target is set, so a quick
        // release turns back from wherever the press had got to.
        SpringAnimation s = yerlesenYay(yol, govde_->presentationValue(yol), hedef, 0.26, 0.6);
        govde_->setValue(yol, hedef);
        govde_->addAnimation(s, QStringLiteral("basili.") + yol);
    };
    // The press springs in every motion setting: it is a small give under the pointer, not a move.
    yay(QStringLiteral("transform.scale"), olcek);
    yay(QStringLiteral("opacity"), opaklik);
}

YaziDugmesi::YaziDugmesi(QString baslik, std::function<void()> eylem)
    : DugmeTabani(std::move(baslik), std::move(eylem)) {
    YaziStili stil = golgeliStil(girisFontu(13, QFont::DemiBold), saydam(Renk::yazi(), 0.85), 4, 1);
    Yazi normal(baslik_, stil);
    // The label is drawn before and after this change of colour, giving two finished pictures of
    // the same size to switch between.
    stil.renk = saydam(Renk::yazi(), 0.4);
    Yazi basiliYazi(baslik_, stil);
    boyut_ = QSizeF(normal.boyut().width() + 20, yukseklik);
    katman_->setBounds(QRectF(QPointF(0, 0), boyut_));
    normal_ = normal.katman();
    basiliYazi_ = basiliYazi.katman();
    for (const LayerPtr& l : {normal_, basiliYazi_}) {
        // Both labels are centred at the same point, so the text doesn't move when they swap.
        l->setPosition(QPointF(boyut_.width() / 2, boyut_.height() / 2));
        katman_->addSublayer(l);
    }
    basiliYazi_->setHidden(true);
}

bool YaziDugmesi::sekilIcinde(const QPointF& yerel) const {
    // The whole rectangle takes clicks, including the 10 points on either side of the text.
    return QRectF(QPointF(0, 0), boyut_).contains(yerel);
}

void YaziDugmesi::basiliGoster(bool basili) {
    // The two labels swap at once, and exactly one of them is visible in either state.
    normal_->setHidden(basili);
    basiliYazi_->setHidden(!basili);
}
