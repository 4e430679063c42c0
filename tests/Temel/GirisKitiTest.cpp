#include "Temel/GirisKiti.h"

#include "Platform/MediaClock.h"
#include "Platform/desktop/SymbolImages.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"
#include "Temel/Renk.h"
#include "support/QtApp.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::layers;

namespace {

class GirisKitiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        LayerEngine::shared().setClock(&saat);
        tiklama = 0;
        dugmeSesi() = [this] { ++tiklama; };
    }
    void TearDown() override {
        LayerEngine::shared().setClock(nullptr);
        dugmeSesi() = [] {};
    }
    void ilerle(double saniye) {
        saat.advance(saniye);
        LayerEngine::shared().tick();
    }
    platform::ManualClock saat{500};
    int tiklama = 0;
};

// A picture whose colour tells the place: red grows to the right, green downwards.
QImage yerResmi(int w, int h) {
    QImage r(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 90));
    return r;
}

double doygunluk(QRgb c) {
    const int mx = std::max({qRed(c), qGreen(c), qBlue(c)}), mn = std::min({qRed(c), qGreen(c), qBlue(c)});
    return mx == 0 ? 0 : double(mx - mn) / mx;
}

} // namespace

TEST(GaussBulanik, KenarlarUzarVeBasamakNormalDagilimaUyar) {
    // Left half black, right half white: with clamped edges the far columns keep their colour and a column
    // d pixels right of the step has 255·Φ(d/σ).
    QImage r(400, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 400; ++x)
            r.setPixel(x, y, x < 200 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QImage b = gaussBulanik(r, 30);
    ASSERT_EQ(b.size(), r.size());
    for (int y : {0, 7}) {
        EXPECT_EQ(qRed(b.pixel(0, y)), 0);
        EXPECT_EQ(qRed(b.pixel(399, y)), 255);
        EXPECT_EQ(qAlpha(b.pixel(0, y)), 255); // clamped, not faded into transparency
    }
    for (int d : {-60, -30, -10, 10, 30, 60}) {
        const double x = 199.5 + d + 0.5; // pixel centre distance from the step
        const double beklenen = 255 * 0.5 * std::erfc(-(x - 200) / (30 * std::sqrt(2.0)));
        EXPECT_NEAR(qRed(b.pixel(200 + d, 4)), beklenen, 2.5) << d;
    }
    EXPECT_TRUE(gaussBulanik(QImage(), 30).isNull());
}

TEST_F(GirisKitiTest, CamKartBulanikResminKendiYeriniGosterir) {
    // The blurred picture at 2 px per point; a card at (100, 200) shows the picture exactly as it lies
    // under it in the window, under the white gradient (0.2 at the top to 0.05 at the bottom).
    QImage bulanik = yerResmi(1440, 960);
    bulanik.setDevicePixelRatio(2);
    const QRectF kart(100, 200, 200, 100);
    QPainterPath sekil;
    sekil.addRect(QRectF(0, 0, 200, 100));
    LayerHost host;
    host.resize(720, 480);
    host.rootLayer()->addSublayer(camZemin(kart, sekil, 0, bulanik));
    const QImage r = host.renderImage(1, Qt::black);
    const QImage kaynak = yerResmi(720, 480);
    for (QPointF k : {QPointF(150, 250), QPointF(280, 220), QPointF(110, 290), QPointF(200, 250)}) {
        const int qx = int(k.x()), qy = int(480 - k.y());
        const double ustten = (kart.bottom() - k.y()) / kart.height();
        const double a = 0.2 + (0.05 - 0.2) * ustten;
        const QRgb alt = kaynak.pixel(qx, qy), ust = r.pixel(qx, qy);
        EXPECT_NEAR(qRed(ust), qRed(alt) * (1 - a) + 255 * a, 4) << k.x() << "," << k.y();
        EXPECT_NEAR(qGreen(ust), qGreen(alt) * (1 - a) + 255 * a, 4) << k.x() << "," << k.y();
    }
    // Outside the card nothing is drawn.
    EXPECT_EQ(r.pixel(90, 480 - 250), qRgb(0, 0, 0));
    // The outline lies inside the edge: the top-left corner pixel is bright, the pixel outside dark.
    EXPECT_GT(qRed(r.pixel(100, 480 - 300)), 200);
    EXPECT_EQ(r.pixel(99, 480 - 301), qRgb(0, 0, 0));
}

TEST_F(GirisKitiTest, CamKartResimsizYalnizcaRenkVeSekil) {
    // Without a background picture only the night tint and the gradient remain, clipped to the shape.
    LayerHost host;
    host.resize(720, 480);
    host.rootLayer()->addSublayer(
        camZemin(QRectF(0, 0, 100, 100), kapsulYolu(QRectF(0, 0, 100, 100)), 1, std::nullopt));
    const QImage r = host.renderImage(1, Qt::black);
    const QRgb orta = r.pixel(50, 430);
    EXPECT_NEAR(qBlue(orta), Renk::gece().blue() * (1 - 0.125) + 255 * 0.125, 4);
    EXPECT_EQ(r.pixel(2, 478), qRgb(0, 0, 0)); // outside the circle
}

TEST_F(GirisKitiTest, SiraliAzHareketleYalnizcaSolar) {
    LayerPtr l = Layer::make();
    Sirali s(l, 2, 0.3, true);
    EXPECT_DOUBLE_EQ(l->presentation().opacity, 0);
    s.basla();
    const double gecikme = 0.3 + 2 * 0.055;
    EXPECT_DOUBLE_EQ(s.gecikme(), gecikme);
    ilerle(gecikme - 0.01);
    EXPECT_NEAR(l->presentationValue(u"opacity").toNumber(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(l->presentationValue(u"transform.translation.y").toNumber(), 0);
    ilerle(0.11);
    const double orta = l->presentationValue(u"opacity").toNumber();
    EXPECT_GT(orta, 0.5); // ease-out: past half at half time
    EXPECT_LT(orta, 1);
    EXPECT_DOUBLE_EQ(l->presentationValue(u"transform.translation.y").toNumber(), 0);
    ilerle(0.11);
    EXPECT_DOUBLE_EQ(l->presentationValue(u"opacity").toNumber(), 1);
}

TEST_F(GirisKitiTest, SiraliYaylaYukselir) {
    LayerPtr l = Layer::make();
    Sirali s(l, 0, 0.07, false);
    EXPECT_DOUBLE_EQ(l->presentationValue(u"transform.translation.y").toNumber(), -12);
    s.basla();
    ilerle(0.06);
    EXPECT_DOUBLE_EQ(l->presentationValue(u"transform.translation.y").toNumber(), -12);
    EXPECT_NEAR(l->presentationValue(u"opacity").toNumber(), 0, 1e-9);
    ilerle(0.2);
    const double y = l->presentationValue(u"transform.translation.y").toNumber();
    EXPECT_GT(y, -12);
    EXPECT_LT(y, 0.5);
    ilerle(3);
    EXPECT_NEAR(l->presentationValue(u"transform.translation.y").toNumber(), 0, 1e-6);
    EXPECT_NEAR(l->presentationValue(u"opacity").toNumber(), 1, 1e-6);
}

TEST_F(GirisKitiTest, KapaliAnaDugmeGriYariSaydamTiklamasiz) {
    int eylem = 0;
    AnaDugme acik(QStringLiteral("Continue"), [&] { ++eylem; });
    AnaDugme kapali(QStringLiteral("Continue"), [&] { ++eylem; });
    kapali.setEtkin(false);
    ilerle(1);
    EXPECT_EQ(kapali.boyut(), acik.boyut());
    EXPECT_GE(acik.boyut().width(), AnaDugme::enAzGenislik);
    EXPECT_DOUBLE_EQ(acik.boyut().height(), 40);
    EXPECT_DOUBLE_EQ(kapali.katman()->presentationValue(u"opacity").toNumber(), 0.5);

    auto resim = [](AnaDugme& d) {
        LayerHost host;
        host.resize(200, 80);
        d.yerlestir(QPointF(20, 20));
        host.rootLayer()->addSublayer(d.katman());
        QImage r = host.renderImage(1, Qt::black);
        d.katman()->removeFromSuperlayer();
        return r;
    };
    const QImage ra = resim(acik), rk = resim(kapali);
    // A point of the face at its lower part (below the label and the gloss).
    const QPoint p(30, 80 - 28);
    EXPECT_GT(doygunluk(ra.pixel(p)), 0.6);
    EXPECT_LT(doygunluk(rk.pixel(p)), 0.2);
    // The glow below the button is gone when disabled.
    const QPoint alti(100, 80 - 12);
    EXPECT_GT(qRed(ra.pixel(alti)), qRed(rk.pixel(alti)) + 10);

    kapali.basiliDegisti(true);
    kapali.tetikle();
    EXPECT_EQ(tiklama, 0);
    EXPECT_EQ(eylem, 0);
    EXPECT_FALSE(kapali.etkin());
}

TEST_F(GirisKitiTest, HerBasistaBirTiklama) {
    int eylem = 0;
    AnaDugme ana(QStringLiteral("Done"), [&] { ++eylem; });
    YaziDugmesi yazi(QStringLiteral("Back"), [&] { ++eylem; });
    for (DugmeTabani* d : std::initializer_list<DugmeTabani*>{&ana, &yazi}) {
        tiklama = 0;
        d->basiliDegisti(true);
        d->basiliDegisti(true); // a repeated report of the same press
        EXPECT_EQ(tiklama, 1);
        d->basiliDegisti(false);
        EXPECT_EQ(tiklama, 1);
        d->basiliDegisti(true);
        d->basiliDegisti(false);
        EXPECT_EQ(tiklama, 2);
    }
    EXPECT_EQ(eylem, 0); // pressing alone runs nothing; tetikle does
    ana.tetikle();
    yazi.tetikle();
    EXPECT_EQ(eylem, 2);
}

TEST_F(GirisKitiTest, AnaDugmeBasiliKuculurVeKapsulIsabet) {
    AnaDugme d(QStringLiteral("Let's begin"), [] {});
    LayerPtr kart = Layer::make();
    kart->setFrame(QRectF(0, 0, 720, 480));
    d.yerlestir(QPointF(300, 100));
    kart->addSublayer(d.katman());
    const double w = d.boyut().width();
    EXPECT_TRUE(d.icerir(QPointF(300 + w / 2, 120)));
    EXPECT_TRUE(d.icerir(QPointF(300 + 20, 120)));
    EXPECT_FALSE(d.icerir(QPointF(301, 101))); // outside the round end
    EXPECT_FALSE(d.icerir(QPointF(300 + w / 2, 141)));
    // The press springs in and out, with reduce motion too.
    AnaDugme az(
        QStringLiteral("Let's begin"), [] {}, true);
    for (AnaDugme* b : {&d, &az}) {
        SCOPED_TRACE(b == &az ? "reduce motion" : "full motion");
        b->basiliDegisti(true);
        const LayerPtr& govde = b->katman()->sublayers().front();
        ilerle(0.04);
        const double arada = govde->presentationValue(u"transform.scale").toNumber();
        EXPECT_GT(arada, 0.956);
        EXPECT_LT(arada, 0.999);
        ilerle(2);
        EXPECT_NEAR(govde->presentationValue(u"transform.scale").toNumber(), 0.955, 1e-3);
        EXPECT_NEAR(govde->presentationValue(u"opacity").toNumber(), 0.9, 1e-3);
        b->basiliDegisti(false);
        ilerle(0.04);
        EXPECT_LT(govde->presentationValue(u"transform.scale").toNumber(), 0.999);
        ilerle(2);
        EXPECT_NEAR(govde->presentationValue(u"transform.scale").toNumber(), 1, 1e-3);
    }
}

TEST_F(GirisKitiTest, MetinParcalari) {
    // The underline runs from the left edge, slightly rising, inside its rectangle.
    const QPainterPath c = altCizgiYolu(QRectF(0, 0, 100, 8));
    EXPECT_NEAR(c.pointAtPercent(0).x(), 1, 1e-9);
    EXPECT_NEAR(c.pointAtPercent(0).y(), 4 - 1.5, 1e-9);
    EXPECT_NEAR(c.pointAtPercent(1).x(), 99, 1e-9);
    EXPECT_NEAR(c.pointAtPercent(1).y(), 4 + 1, 1e-9);

    // HarfHarf: one piece per letter, or the whole text in Arabic; the last letter of "Merhaba" starts
    // 0.54 s after the row shows.
    HarfHarf merhaba(QStringLiteral("Merhaba"), 78, false, false);
    EXPECT_EQ(merhaba.parcaSayisi(), 7);
    EXPECT_NEAR(HarfHarf::gecikme(6, false), 0.54, 1e-9);
    EXPECT_NEAR(HarfHarf::gecikme(6, true), 0.18, 1e-9);
    EXPECT_EQ(HarfHarf(QStringLiteral("مرحبا"), 78, false, true).parcaSayisi(), 1);
    merhaba.basla();
    ilerle(0.12 + 6 * 0.07 - 0.01);
    EXPECT_LT(merhaba.parca(6)->presentationValue(u"opacity").toNumber(), 1e-9);
    EXPECT_GT(merhaba.parca(0)->presentationValue(u"opacity").toNumber(), 0.5);
    ilerle(3);
    EXPECT_TRUE(merhaba.parca(6)->presentation().transform.isIdentity());

    // With reduce motion the letters neither scale, tilt nor move.
    HarfHarf az(QStringLiteral("Hello"), 78, true, false);
    for (int i = 0; i < az.parcaSayisi(); ++i)
        EXPECT_TRUE(az.parca(i)->transform().isIdentity());

    // A long note wraps to two lines at most and stays within its width.
    const QString uzun =
        QStringLiteral("A long warning that goes on and on and on and on, far past the width "
                       "that the row gives it, and then still on and on and on.");
    Not n(uzun, true, 300, false);
    EXPECT_LE(n.yazi().satirSayisi(), 2);
    EXPECT_LE(n.boyut().width(), 300);
    EXPECT_GT(n.yazi().satirSayisi(), 1);
    EXPECT_GT(n.boyut().height(), 20);
    EXPECT_LT(n.boyut().height(), 3 * 15.0); // two lines of 12 pt, not three

    // AltSira: a wide left view stops at 420 and leaves 8 before the right views.
    EXPECT_DOUBLE_EQ(AltSira::solCerceve(QSizeF(900, 20), 720, false).width(), 420);
    const double sag = 300;
    const double sol = AltSira::solGenislik(sag, 720);
    EXPECT_LE(24 + sol + 8, 720 - 24 - sag);
    const auto c2 = AltSira::sagCerceveler({QSizeF(60, 40), QSizeF(132, 40)}, 720, false);
    EXPECT_DOUBLE_EQ(c2[1].right(), 720 - 24);
    EXPECT_DOUBLE_EQ(c2[0].right() + 6, c2[1].left());
    EXPECT_DOUBLE_EQ(c2[0].y(), 14);
    const auto c3 = AltSira::sagCerceveler({QSizeF(60, 40), QSizeF(132, 40)}, 720, true);
    EXPECT_DOUBLE_EQ(c3[1].left(), 24); // mirrored: the primary button at the left edge
}

TEST(SembolResimleri, GirisSembolleriCizilir) {
    testsupport::ensureQtApp();
    for (const char* ad :
         {"heart.fill", "pawprint.fill", "xmark", "plus", "speaker.wave.2.fill", "speaker.slash.fill",
          "globe", "checkmark", "exclamationmark.triangle.fill", "exclamationmark.circle.fill",
          "arrow.down.circle.fill", "checkmark.circle.fill", "snowflake"}) {
        const QImage r = platform::symbolImage(QString::fromLatin1(ad), 24, Qt::white);
        {
            // A sheet to look at: every symbol at 48 px on a dark background.
            static QImage sayfa = [] {
                QImage s(13 * 56, 56, QImage::Format_ARGB32_Premultiplied);
                s.fill(QColor(40, 62, 112));
                return s;
            }();
            static int sira = 0;
            QPainter p(&sayfa);
            p.drawImage(QPoint(4 + 56 * sira++, 4),
                        platform::symbolImage(QString::fromLatin1(ad), 48, Qt::white));
            p.end();
            sayfa.save(QDir::temp().filePath(QStringLiteral("giris-simgeler.png")));
        }
        ASSERT_FALSE(r.isNull()) << ad;
        int dolu = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                dolu += qAlpha(r.pixel(x, y)) > 128;
        EXPECT_GT(dolu, 20) << ad;
        EXPECT_LT(dolu, 24 * 24 - 100) << ad;
    }
}

TEST_F(GirisKitiTest, SloganAltCizgisiBastanCizilir) {
    // Invisible until the entry starts, then drawn from the leading end: halfway through its 0.5 s the
    // left end shows and the right end does not; in right-to-left layout the other way round.
    for (bool sagdanSola : {false, true}) {
        Slogan s(0.3, false, sagdanSola);
        LayerHost host;
        host.resize(int(std::ceil(s.boyut().width())) + 20, int(std::ceil(s.boyut().height())) + 20);
        s.katman()->setFrame(QRectF(QPointF(10, 10), s.boyut()));
        host.rootLayer()->addSublayer(s.katman());
        ASSERT_TRUE(s.cizgi());
        // The underline's box in host pixels (y down).
        const LayerPtr& vurgulu = s.parca(1);
        const QRectF c = vurgulu->frame().translated(10, 10);
        const int y0 = host.height() - int(c.bottom() - c.height()) - 1; // rows around the word's bottom edge
        auto renkli = [&](const QImage& r, double x0, double x1) {
            int n = 0;
            for (int y = std::max(0, y0 - 4); y < std::min(r.height(), y0 + 8); ++y)
                for (int x = int(x0); x < int(x1); ++x) {
                    const QRgb p = r.pixel(x, y);
                    n += qRed(p) > 150 && qBlue(p) < 140 && qGreen(p) < 160;
                }
            return n;
        };
        const double sol0 = c.left() + 2, sol1 = c.left() + c.width() * 0.25;
        const double sag0 = c.left() + c.width() * 0.75, sag1 = c.right() - 2;
        EXPECT_EQ(renkli(host.renderImage(1, Qt::black), c.left(), c.right()), 0);
        s.basla();
        ilerle(0.3 + 0.62 - 0.01);
        EXPECT_EQ(renkli(host.renderImage(1, Qt::black), c.left(), c.right()), 0);
        ilerle(0.01 + 0.25);
        const QImage yari = host.renderImage(1, Qt::black);
        const int bas = renkli(yari, sagdanSola ? sag0 : sol0, sagdanSola ? sag1 : sol1);
        const int son = renkli(yari, sagdanSola ? sol0 : sag0, sagdanSola ? sol1 : sag1);
        EXPECT_GT(bas, 0) << sagdanSola;
        EXPECT_EQ(son, 0) << sagdanSola;
        ilerle(1);
        const QImage tam = host.renderImage(1, Qt::black);
        EXPECT_GT(renkli(tam, sagdanSola ? sol0 : sag0, sagdanSola ? sol1 : sag1), 0) << sagdanSola;
    }
}

// A title too long for one line (the farewell with the longest name) wraps inside the card in every
// language; a word longer than a line breaks inside the word.
TEST_F(GirisKitiTest, UzunBasliklarKartinIcindeKirilir) {
    qputenv("VELU_GIRIS_TEST", "sessiz");
    for (const char* kod : {"en", "es", "zh", "tr", "ar"}) {
        SCOPED_TRACE(kod);
        Dil::sec(QString::fromLatin1(kod));
        const Baslik b(Metin::vedaBaslik(QString(24, QLatin1Char('W'))), QStringLiteral("x"), 560, false);
        EXPECT_LE(b.baslikYazisi().boyut().width(), Baslik::baslikGenisligi);
        EXPECT_GE(b.baslikYazisi().satirSayisi(), 2);
        EXPECT_LE(b.boyut().width(), 720 - 2 * 24);
        // A short title stays on one line.
        EXPECT_EQ(Baslik(Metin::vedaBaslik(QStringLiteral("Mia")), QStringLiteral("x"), 560, false)
                      .baslikYazisi()
                      .satirSayisi(),
                  1);
    }
    Dil::sec(QStringLiteral("en"));
    qunsetenv("VELU_GIRIS_TEST");
}

// A one-line text that shrinks to fit is drawn at just the size that fits, never below its smallest
// scale, and at a fractional size when that is what fits.
TEST_F(GirisKitiTest, SigdirilanYaziEnKucukOlcegininAltinaInmez) {
    YaziStili s = golgeliStil(girisFontu(13, QFont::Medium), yaziRengi(0.88), 5, 1);
    s.enCokSatir = 1;
    s.enKucukOlcek = 0.8;
    const QString metin = QStringLiteral(
        "About 2–3 minutes. Let's play while we wait: click the little screen to throw a snowball.");
    const double dogal = girisFontu(13, QFont::Medium).genislik(metin);
    for (const double oran : {0.95, 0.87, 0.82, 0.805}) {
        SCOPED_TRACE(oran);
        const Yazi y(metin, s, dogal * oran);
        EXPECT_GE(y.punto(), 13 * 0.8 - 1e-9);
        EXPECT_NEAR(y.punto(), 13 * oran, 0.13);
        EXPECT_NEAR(y.boyut().width(), dogal * oran, 2); // the line fills the width it shrank for
    }
    // Too long even at 80 %: it stays at 80 % (10.4 pt, not 10).
    const Yazi y(metin, s, dogal * 0.6);
    EXPECT_DOUBLE_EQ(y.punto(), 13 * 0.8);
    EXPECT_DOUBLE_EQ(y.olcek(), 0.8);
}
