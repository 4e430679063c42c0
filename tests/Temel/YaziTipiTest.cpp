// The application's typeface: every language's texts find their letters, and fractional sizes are drawn at
// the size asked for.
#include "Temel/YaziTipi.h"

#include "Temel/Dil.h"
#include "Temel/Metinler.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// What the interface shows in one language: the translated texts, the parameterised sentences and the
// language picker's rows.
QStringList dilinMetinleri(const QString& kod) {
    ::setenv("TAMSEL_LANG", kod.toUtf8().constData(), 1);
    Dil::sifirla();
    QStringList metinler;
    const auto tablolar = Ceviri::tablo();
    if (tablolar.contains(kod)) {
        const Ceviri::Tablo& t = tablolar[kod];
        for (auto it = t.cbegin(); it != t.cend(); ++it)
            metinler << it.value();
    } else {
        // English: the tables' keys; Turkish: the letters Turkish adds to the Latin ones.
        for (auto it = tablolar.cbegin()->cbegin(); it != tablolar.cbegin()->cend(); ++it)
            metinler << it.key();
        metinler << QStringLiteral("ÇçĞğİıÖöŞşÜü âîû Kış duvar kâğıdı");
    }
    metinler << Metin::merhaba(QStringLiteral("Velu")) << Metin::vedaBaslik(QStringLiteral("Velu"))
             << Metin::fotoSayisi(2) << Metin::skor(3) << Metin::yuzde(7) << Metin::sunucuHatasi(503)
             << L(QStringLiteral("Kuruluma devam et…"), QStringLiteral("Continue setup…"));
    for (const auto& p : Metin::slogan())
        metinler << p.metin;
    for (const Dil::Secenek& s : Dil::secenekler())
        metinler << s.ad;
    ::unsetenv("TAMSEL_LANG");
    Dil::sifirla();
    return metinler;
}

} // namespace

TEST(YaziTipi, HerDilinHerHarfiCizilir) {
    testsupport::ensureQtApp();
    struct Yuz {
        const char* ad;
        QFont font;
    };
    const std::vector<Yuz> yuzler = {
        {"regular 12.5", YaziTipi(12.5, QFont::Normal).font()},
        {"semibold 12.5", YaziTipi(12.5, QFont::DemiBold).font()},
        {"heavy 30", YaziTipi(30, QFont::ExtraBold).font()},
        {"black 78", YaziTipi(78, QFont::Black).font()},
        {"serif 24", YaziTipi(24, QFont::Medium, false, true).font()},
        {"menu", QApplication::font()}, // the status menu's entries
    };
    for (const char* kod : {"en", "es", "zh", "tr", "ar"}) {
        for (const QString& metin : dilinMetinleri(QString::fromLatin1(kod))) {
            for (const Yuz& y : yuzler) {
                EXPECT_TRUE(YaziTipi::ciziyor(y.font, metin))
                    << kod << " · " << y.ad << ": a box in \"" << metin.toStdString() << "\"";
            }
        }
    }
}

// Half points stay half points: 12.5 lies between 12 and 13 in width and in the ink drawn.
TEST(YaziTipi, BucukPuntolarTamSayiyaYuvarlanmaz) {
    testsupport::ensureQtApp();
    const QString metin = QStringLiteral("Tidy screenshots");
    for (const double punto : {10.5, 11.5, 12.5, 14.5}) {
        const YaziTipi alt(punto - 0.5, QFont::DemiBold), tam(punto, QFont::DemiBold),
            ust(punto + 0.5, QFont::DemiBold);
        EXPECT_GT(tam.genislik(metin), alt.genislik(metin) + 0.2) << punto;
        EXPECT_LT(tam.genislik(metin), ust.genislik(metin) - 0.2) << punto;
        EXPECT_NEAR(tam.genislik(metin) / alt.genislik(metin), punto / (punto - 0.5), 0.03) << punto;
    }
    // The drawn ink: the width of the painted text follows the size too.
    auto murekkepGenisligi = [&](const YaziTipi& t) {
        QImage r(300, 40, QImage::Format_ARGB32_Premultiplied);
        r.fill(Qt::transparent);
        {
            QPainter p(&r);
            p.setPen(Qt::black);
            t.ciz(p, QRectF(2, 0, 296, 40), Qt::AlignLeft | Qt::AlignVCenter, metin);
        }
        int sag = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                if (qAlpha(r.pixel(x, y)) > 60) sag = std::max(sag, x);
        return sag;
    };
    const int w12 = murekkepGenisligi(YaziTipi(12, QFont::DemiBold));
    const int w125 = murekkepGenisligi(YaziTipi(12.5, QFont::DemiBold));
    const int w13 = murekkepGenisligi(YaziTipi(13, QFont::DemiBold));
    EXPECT_GT(w125, w12);
    EXPECT_LT(w125, w13);
}
