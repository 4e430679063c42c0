#include "Pencere/AdimGorunumu.h"

#include "Pencere/Fotograf.h"
#include "Pencere/Gelis.h"
#include "Pencere/GirisPencereDurumu.h"
#include "Pencere/Karsilama.h"
#include "Pencere/UretimAdimi.h"
#include "Platform/MediaClock.h"
#include "Platform/layers/WidgetOpacity.h"
#include "Temel/Dil.h"
#include "Temel/Renk.h"
#include "support/Bekle.h"
#include "support/FotoUretici.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform::layers;

namespace {

// How many columns of a picture hold something other than its top-left pixel's colour.
int boyaliSutunlar(const QImage& resim) {
    const QImage r = resim.convertToFormat(QImage::Format_ARGB32);
    const QRgb zemin = r.pixel(0, 0);
    int n = 0;
    for (int x = 0; x < r.width(); ++x)
        for (int y = 0; y < r.height(); ++y)
            if (r.pixel(x, y) != zemin) {
                ++n;
                break;
            }
    return n;
}

class AdimGorunumuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        qputenv("VELU_GIRIS_TEST", "sessiz");
        veri = testsupport::veriKlasoruHazirla();
        Dil::sec(QStringLiteral("en"));
        LayerEngine::shared().setClock(&saat);
        kartSahibi = std::make_unique<QWidget>();
        kartSahibi->resize(720, 480);
        pencere = std::make_unique<GirisPencereDurumu>();
    }
    void TearDown() override {
        LayerEngine::shared().setClock(nullptr);
        Dil::sec(QStringLiteral("en"));
        qunsetenv("VELU_GIRIS_TEST");
    }
    AdimBaglami baglam(GirisAkisi& akis, bool az = false) {
        return AdimBaglami{&akis, pencere.get(), az, kartSahibi.get()};
    }
    void ilerle(double s) {
        saat.advance(s);
        LayerEngine::shared().tick();
    }
    // Shows the view in a host of the step area's size, lets its entries finish and writes a picture.
    QImage ciz(AdimGorunumu& g, const QString& ad) {
        LayerHost host;
        host.resize(720, 436);
        host.rootLayer()->addSublayer(g.kok());
        g.ekranaGeldi();
        ilerle(5);
        const QImage r = host.renderImage(1, QColor(40, 62, 112));
        r.save(QDir::temp().filePath(QStringLiteral("adim-%1.png").arg(ad)));
        g.kok()->removeFromSuperlayer();
        return r;
    }
    // A finished pet waiting for its name: the flow then opens on the arrival step with the pet landed.
    void hazirHayvan() {
        QDir(veri).mkpath(QStringLiteral("hayvanlar/h1/kareler/idle"));
        QFile m(veri + QStringLiteral("/hayvanlar/h1/kareler/velu.json"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write("{}");
        m.close();
        QImage(4, 4, QImage::Format_ARGB32).save(veri + QStringLiteral("/hayvanlar/h1/kareler/idle/0.png"));
        QFile d(veri + QStringLiteral("/durum.json"));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(R"({"tur":"cat","fotograflar":[],"girisBitti":false,"hayvan":"h1"})");
    }

    platform::ManualClock saat{100};
    QString veri;
    std::unique_ptr<QWidget> kartSahibi;
    QWidget& kart() { return *kartSahibi; }
    std::unique_ptr<GirisPencereDurumu> pencere;
};

void tus(QWidget* w, int tus, const QString& metin = QString()) {
    QKeyEvent bas(QEvent::KeyPress, tus, Qt::NoModifier, metin);
    QCoreApplication::sendEvent(w, &bas);
    QKeyEvent birak(QEvent::KeyRelease, tus, Qt::NoModifier, metin);
    QCoreApplication::sendEvent(w, &birak);
}

void yaz(QWidget* w, const QString& metin) {
    for (QChar c : metin)
        tus(w, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(c));
}

// Whether any pixel of a horizontal band of the picture (card points, y up) differs from the background.
bool bantDolu(const QImage& r, double x0, double x1, double y) {
    const QRgb zemin = r.pixel(0, 0);
    for (int x = int(x0); x < int(x1); ++x)
        if (r.pixel(x, int(436 - y)) != zemin) return true;
    return false;
}

} // namespace

TEST_F(AdimGorunumuTest, FabrikaHerAdimaGorunum) {
    GirisAkisi akis;
    EXPECT_NE(dynamic_cast<Karsilama*>(adimGorunumuYap(GirisAkisi::Adim::karsilama, baglam(akis)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Fotograf*>(adimGorunumuYap(GirisAkisi::Adim::fotograf, baglam(akis)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<UretimAdimi*>(adimGorunumuYap(GirisAkisi::Adim::uretim, baglam(akis)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Gelis*>(adimGorunumuYap(GirisAkisi::Adim::gelis, baglam(akis)).get()), nullptr);
    auto g = adimGorunumuYap(GirisAkisi::Adim::karsilama, baglam(akis));
    EXPECT_EQ(g->kok()->bounds(), QRectF(0, 0, 720, 436));
    EXPECT_EQ(adimGorunumuYap(GirisAkisi::Adim::karsilama, AdimBaglami{}), nullptr);
}

TEST_F(AdimGorunumuTest, KarsilamaDillerVeZamanlama) {
    GirisAkisi akis;
    struct Durum {
        const char* dil;
        int n;
        const char* dugme;
        double sloganIlk;
        double dugmeGiris;
    };
    for (const Durum& d : {Durum{"en", 5, "Let's begin", 0.65, 1.60},
                           Durum{"tr", 7, "Başlayalım", 0.79, 1.74}, Durum{"ar", 1, nullptr, 0.37, 1.32}}) {
        Dil::sec(QString::fromLatin1(d.dil));
        Karsilama k(baglam(akis));
        EXPECT_EQ(k.n(), d.n) << d.dil;
        if (d.dugme) {
            EXPECT_EQ(k.baslaDugmesi().baslik(), QString::fromUtf8(d.dugme));
        }
        EXPECT_NEAR(k.slogan().kelimeGecikmesi(0), d.sloganIlk, 1e-9) << d.dil;
        EXPECT_NEAR(k.slogan().kelimeGecikmesi(2), d.sloganIlk + 0.32, 1e-9) << d.dil;
        EXPECT_NEAR(k.dugmeGirisi().gecikme(), d.dugmeGiris, 1e-9) << d.dil;
        EXPECT_NEAR(k.ipucuGirisi().gecikme(), 2.4, 1e-9);
        EXPECT_EQ(k.selam().parcaSayisi(), d.n) << d.dil;
        EXPECT_EQ(k.sagdanSola(), QLatin1String(d.dil) == QLatin1String("ar"));
        ciz(k, QStringLiteral("karsilama-") + QLatin1String(d.dil));
    }
    Dil::sec(QStringLiteral("en"));
    // The hint is no control: clicks pass to the scene; Return runs the start action.
    Karsilama k(baglam(akis));
    ASSERT_EQ(k.kontroller().size(), 1u);
    EXPECT_EQ(k.ipucu().metin(), QStringLiteral("Give them a pat as they pass."));
    EXPECT_TRUE(k.varsayilaniCalistir());
    EXPECT_EQ(akis.adim(), GirisAkisi::Adim::fotograf);
}

TEST_F(AdimGorunumuTest, FotografSayiUyariVeDugmeler) {
    GirisAkisi akis;
    akis.fotografaGec();
    Fotograf f(baglam(akis));
    ciz(f, QStringLiteral("fotograf-0"));
    // No photo: Continue disabled, Return does nothing, the drop prompt with the arrow.
    EXPECT_FALSE(f.devamDugmesi().etkin());
    EXPECT_FALSE(f.varsayilaniCalistir());
    EXPECT_EQ(akis.adim(), GirisAkisi::Adim::fotograf);
    EXPECT_EQ(f.sayiSimgesi(), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(f.sayiMetni(), QStringLiteral("Drop photos here"));
    EXPECT_EQ(f.ipucuMetni(), QStringLiteral("or click the folder"));
    EXPECT_EQ(f.uyariNotu(), nullptr);

    f.goster(2, std::nullopt);
    EXPECT_TRUE(f.devamDugmesi().etkin());
    EXPECT_EQ(f.sayiSimgesi(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(f.sayiMetni(), QStringLiteral("2 of 3 photos added"));
    f.goster(3, QStringLiteral("You can add at most 3 photos."));
    EXPECT_EQ(f.ipucuMetni(), QStringLiteral(" "));
    ASSERT_NE(f.uyariNotu(), nullptr);
    EXPECT_TRUE(f.uyariNotu()->uyari());
    EXPECT_EQ(f.uyariNotu()->yazi().metin(), QStringLiteral("You can add at most 3 photos."));
    const QImage r = ciz(f, QStringLiteral("fotograf-3-uyari"));
    EXPECT_TRUE(bantDolu(r, 24, 300, 34)); // the warning at the left of the bottom row
    f.goster(3, std::nullopt);
    EXPECT_EQ(f.uyariNotu(), nullptr);

    // Back leads to the welcome step.
    f.geriDugmesi().tetikle();
    EXPECT_EQ(akis.adim(), GirisAkisi::Adim::karsilama);

    // Turkish texts.
    Dil::sec(QStringLiteral("tr"));
    Fotograf t(baglam(akis));
    EXPECT_EQ(t.sayiMetni(), QStringLiteral("Fotoğrafları buraya bırak"));
    EXPECT_EQ(t.geriDugmesi().baslik(), QStringLiteral("Geri"));
    EXPECT_EQ(t.devamDugmesi().baslik(), QStringLiteral("Devam"));
    t.goster(1, std::nullopt);
    EXPECT_EQ(t.sayiMetni(), QStringLiteral("1 / 3 fotoğraf eklendi"));
}

TEST_F(AdimGorunumuTest, UretimAsamaYuzdeSkor) {
    GirisAkisi akis;
    UretimAdimi u(baglam(akis));
    EXPECT_TRUE(u.kontroller().empty());
    EXPECT_FALSE(u.varsayilaniCalistir());
    struct Y {
        double ilerleme;
        const char* en;
        double genislik;
    };
    for (const Y& y :
         {Y{0, "0%", 8}, Y{0.004, "0%", 8}, Y{0.006, "1%", 8}, Y{0.5, "50%", 150}, Y{1, "100%", 300}}) {
        u.goster({std::nullopt, QStringLiteral("Uploading photos"), false, y.ilerleme, 0});
        EXPECT_EQ(u.yuzdeMetni(), QString::fromLatin1(y.en)) << y.ilerleme;
        EXPECT_DOUBLE_EQ(u.dolgu()->bounds().width(), y.genislik) << y.ilerleme;
    }
    EXPECT_EQ(UretimAdimi::yuzdeDegeri(0.005), 1); // halves away from zero
    EXPECT_EQ(u.asamaMetni(), QStringLiteral("Uploading photos"));
    EXPECT_EQ(u.asamaRengi(), Renk::yazi());
    u.goster({std::nullopt, QStringLiteral("Uploading photos"), true, 0.42, 3});
    EXPECT_EQ(u.asamaMetni(), QStringLiteral("Connection lost, retrying"));
    EXPECT_EQ(u.asamaRengi(), Renk::uyari());
    EXPECT_EQ(u.skorMetni(), QStringLiteral("Snowballs caught: 3"));
    ciz(u, QStringLiteral("uretim-koptu"));
    // The bar grows over 2.3 s with an ease-in-out.
    u.goster({std::nullopt, QStringLiteral("Making the animation"), false, 0.9, 3});
    ilerle(1.15);
    const double orta = u.dolgu()->presentationValue(u"bounds").toRect().width();
    EXPECT_GT(orta, 0.42 * 300 + 20);
    EXPECT_LT(orta, 0.9 * 300 - 20);
    EXPECT_EQ(u.asamaMetni(), QStringLiteral("Making the animation"));

    // The window's score reaches the chip through its signal.
    pencere->setSkor(7);
    EXPECT_EQ(u.skorMetni(), QStringLiteral("Snowballs caught: 7"));
    // A wider count springs the chip to its new width; the chip never changes its scale.
    ilerle(1);
    const double w7 = u.skorCipi()->bounds().width();
    pencere->setSkor(10);
    const double w10 = u.skorCipi()->bounds().width();
    ASSERT_GT(w10, w7 + 4);
    ilerle(0.03);
    EXPECT_DOUBLE_EQ(u.skorCipi()->presentationValue(u"transform.scale").toNumber(), 1);
    const double arada = u.skorCipi()->presentationValue(u"bounds").toRect().width();
    EXPECT_GT(arada, w7 - 0.5);
    EXPECT_LT(arada, w10 - 1);
    ilerle(2);
    EXPECT_NEAR(u.skorCipi()->presentationValue(u"bounds").toRect().width(), w10, 1e-3);

    Dil::sec(QStringLiteral("tr"));
    UretimAdimi t(baglam(akis));
    t.goster({std::nullopt, QStringLiteral("Yükleniyor"), false, 0.5, 2});
    EXPECT_EQ(t.yuzdeMetni(), QStringLiteral("%50"));
    EXPECT_EQ(t.skorMetni(), QStringLiteral("Yakalanan kar topu: 2"));
}

TEST_F(AdimGorunumuTest, UretimSayilariSayarakDegisir) {
    // A new percentage rolls in the way the count went while the old one leaves; with reduce motion the two
    // only crossfade. The score rolls inside its chip the same way.
    for (bool az : {false, true}) {
        GirisAkisi akis;
        UretimAdimi u(baglam(akis, az));
        u.goster({std::nullopt, QStringLiteral("Uploading photos"), false, 0.2, 1});
        ilerle(1);
        const LayerPtr eski = u.yuzdeYazisi();
        u.goster({std::nullopt, QStringLiteral("Uploading photos"), false, 0.3, 1});
        const LayerPtr yeni = u.yuzdeYazisi();
        ASSERT_NE(yeni, eski);
        ASSERT_NE(yeni->animation(QStringLiteral("giris")), nullptr) << az;
        EXPECT_EQ(yeni->animation(QStringLiteral("giris.y")) != nullptr, !az);
        EXPECT_NE(eski->animation(QStringLiteral("cikis")), nullptr) << az;
        EXPECT_EQ(eski->superlayer() != nullptr, true) << "the old value leaves before it goes";
        ilerle(0.15);
        if (!az) {
            // Growing: the new value comes from below, the old one goes up.
            EXPECT_LT(yeni->presentationValue(u"transform.translation.y").toNumber(), 0);
            EXPECT_GT(eski->presentationValue(u"transform.translation.y").toNumber(), 0);
        }
        ilerle(0.3);
        EXPECT_EQ(eski->superlayer(), nullptr);
        EXPECT_DOUBLE_EQ(yeni->presentationValue(u"transform.translation.y").toNumber(), 0);

        // Falling: the other way round.
        const LayerPtr once = u.yuzdeYazisi();
        u.goster({std::nullopt, QStringLiteral("Uploading photos"), false, 0.1, 1});
        ilerle(0.15);
        if (!az) {
            EXPECT_GT(u.yuzdeYazisi()->presentationValue(u"transform.translation.y").toNumber(), 0);
            EXPECT_LT(once->presentationValue(u"transform.translation.y").toNumber(), 0);
        }

        // The score: the chip holds the leaving and the arriving count for a moment.
        pencere->setSkor(2);
        ilerle(1);
        pencere->setSkor(3);
        int yazilar = 0;
        for (const LayerPtr& k : u.skorCipi()->sublayers())
            if (k->animation(QStringLiteral("giris")) || k->animation(QStringLiteral("cikis"))) ++yazilar;
        EXPECT_EQ(yazilar, 2) << az;
        ilerle(1);
        pencere->setSkor(0);
    }
}

TEST_F(AdimGorunumuTest, UretimHataKartiVeIkiDugme) {
    GirisAkisi akis;
    UretimAdimi u(baglam(akis));
    // Without a server address the flow fails at once with its message.
    akis.uretimiSurdur();
    ASSERT_TRUE(akis.uretim().durdu());
    EXPECT_TRUE(u.hataKartiVar());
    EXPECT_EQ(u.hataMetni(), QStringLiteral("No server address is set. Launch the app with TAMSEL_API."));
    ASSERT_NE(u.yenidenDugmesi(), nullptr);
    ASSERT_NE(u.degistirDugmesi(), nullptr);
    EXPECT_EQ(u.yenidenDugmesi()->baslik(), QStringLiteral("Try again"));
    EXPECT_EQ(u.degistirDugmesi()->baslik(), QStringLiteral("Change photos"));
    EXPECT_EQ(u.kontroller().size(), 2u);
    ilerle(1);
    EXPECT_EQ(u.ilerlemeSutunu(), nullptr); // progress and score are gone
    EXPECT_EQ(u.skorCipi(), nullptr);
    const QImage r = ciz(u, QStringLiteral("uretim-hata"));
    EXPECT_TRUE(bantDolu(r, 140, 580, 80)); // the card above the bottom row

    // Return runs "Try again" (the flow fails again the same way); "Change photos" leaves the step.
    EXPECT_TRUE(u.varsayilaniCalistir());
    EXPECT_TRUE(akis.uretim().durdu());
    u.degistirDugmesi()->tetikle();
    EXPECT_EQ(akis.adim(), GirisAkisi::Adim::fotograf);
    EXPECT_FALSE(u.hataKartiVar());
    ASSERT_NE(u.ilerlemeSutunu(), nullptr);
    // The column follows the change with a 0.25 s ease-in-out.
    const auto* gelis =
        dynamic_cast<const BasicAnimation*>(u.ilerlemeSutunu()->animation(QStringLiteral("giris")));
    ASSERT_NE(gelis, nullptr);
    EXPECT_DOUBLE_EQ(gelis->duration, 0.25);
    EXPECT_EQ(gelis->timingFunction, TimingFunction::easeInEaseOut());

    // A long message wraps inside the 440-wide card.
    u.goster({QString(400, QLatin1Char('w')).replace(QStringLiteral("wwwwwwww"), QStringLiteral("wwwwwww ")),
              QString(), false, 0, 0});
    EXPECT_TRUE(u.hataKartiVar());
}

// What a screen reader reads of a step: each of its texts as one element, with the layer it is drawn in.
TEST_F(AdimGorunumuTest, StepTextsAreReadByAssistiveTechnology) {
    auto okunan = [](const AdimGorunumu& a) {
        QStringList adlar;
        for (const ErisimEtiketi& e : a.erisimEtiketleri()) {
            EXPECT_TRUE(e.katman) << e.ad.toStdString();
            adlar << e.ad;
        }
        return adlar;
    };
    const QString baslik = QStringLiteral("Add your pet's photos"),
                  govde = QStringLiteral("1–3 photos. Whole body, good light, just them."),
                  gizlilik = QStringLiteral(
                      "Photos are used only to create your pet, then deleted from the server.");
    GirisAkisi akis;
    akis.fotografaGec();
    Fotograf f(baglam(akis));
    f.goster(1, QStringLiteral("This file couldn't be opened as a photo."));
    EXPECT_EQ(okunan(f), (QStringList{baslik, govde, gizlilik, QStringLiteral("1 of 3 photos added"),
                                      QStringLiteral("or click the folder"),
                                      QStringLiteral("This file couldn't be opened as a photo.")}));
    EXPECT_EQ(f.erisimEtiketleri().front().rol, QAccessible::Heading);
    // With three photos the hint line is blank and the warning gone: neither is read.
    f.goster(3, std::nullopt);
    EXPECT_EQ(okunan(f), (QStringList{baslik, govde, gizlilik, QStringLiteral("3 of 3 photos added")}));

    // The making step: the stage, the percentage and the score while running; the error after a failure.
    UretimAdimi u(baglam(akis));
    const QStringList uretimBasi{
        QStringLiteral("Creating your pet"),
        QStringLiteral(
            "About 2–3 minutes. Let's play while we wait: click the little screen to throw a snowball.")};
    u.goster({std::nullopt, QStringLiteral("Sending photos"), false, 0.42, 3});
    EXPECT_EQ(okunan(u), uretimBasi + QStringList({QStringLiteral("Sending photos"), QStringLiteral("42%"),
                                                   QStringLiteral("Snowballs caught: 3")}));
    u.goster({QStringLiteral("Your pet couldn't be created."), QString(), false, 0.42, 3});
    EXPECT_EQ(okunan(u), uretimBasi + QStringList({QStringLiteral("Your pet couldn't be created.")}));

    // In the current language.
    Dil::sec(QStringLiteral("ar"));
    Fotograf ar(baglam(akis));
    EXPECT_EQ(okunan(ar).front(), QStringLiteral("أضف صور حيوانك الأليف"));
}

TEST_F(AdimGorunumuTest, GelisBekliyorAdVeda) {
    {
        // Before the landing: only the text, no field and no button.
        GirisAkisi akis;
        Gelis g(baglam(akis));
        EXPECT_EQ(g.hal(), Gelis::Hal::bekliyor);
        EXPECT_TRUE(g.kontroller().empty());
        EXPECT_EQ(g.adAlani(), nullptr);
        EXPECT_EQ(g.baslik()->baslikYazisi().metin(), QStringLiteral("Ready, on the way"));
        ciz(g, QStringLiteral("gelis-bekliyor"));
    }
    hazirHayvan();
    GirisAkisi akis;
    akis.basla();
    ASSERT_EQ(akis.adim(), GirisAkisi::Adim::gelis);
    ASSERT_TRUE(akis.hayvanIndi());
    Gelis g(baglam(akis));
    ASSERT_EQ(g.hal(), Gelis::Hal::ad);
    QLineEdit* alan = g.adAlani();
    ASSERT_NE(alan, nullptr);
    EXPECT_EQ(alan->parentWidget(), &kart());
    EXPECT_EQ(alan->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(alan->accessibleName(), QStringLiteral("Name")); // what a screen reader names the field
    // Card point (x, y) is widget point (x, 480 − y).
    const QRectF c = g.alanKatmani()->frame();
    EXPECT_NEAR(alan->geometry().center().x(), c.center().x(), 2);
    EXPECT_NEAR(alan->geometry().center().y(), 480 - c.center().y(), 2);
    ASSERT_EQ(g.kontroller().size(), 3u); // Done, later, and the field's capsule
    EXPECT_FALSE(g.anaDugme()->etkin());
    ciz(g, QStringLiteral("gelis-ad"));

    // The field takes the focus 0.45 s after the naming screen came in.
    kart().show();
    ASSERT_TRUE(testsupport::bekle([&] { return kart().isVisible(); }));
    EXPECT_TRUE(testsupport::bekle([&] { return g.adOdakta(); }));
    EXPECT_TRUE(alan->isVisible());
    // Focused and empty, the field still shows its placeholder "Name", not only the text cursor.
    ASSERT_TRUE(alan->hasFocus());
    EXPECT_GT(boyaliSutunlar(alan->grab().toImage()), 30);
    // A click on the capsule's round end (outside the text field) focuses the field.
    alan->clearFocus();
    ilerle(1);
    ASSERT_TRUE(g.alanKontrolu()->icerir(QPointF(c.left() + 6, c.center().y())));
    EXPECT_FALSE(g.alanKontrolu()->icerir(QPointF(c.left() + 1, c.top() - 1)));
    g.alanKontrolu()->tetikle();
    EXPECT_TRUE(testsupport::bekle([&] { return g.adOdakta(); }));

    // White space only: Done stays disabled, Return in the field submits and the flow ignores it.
    yaz(alan, QStringLiteral("   "));
    EXPECT_EQ(akis.ad(), QStringLiteral("   "));
    EXPECT_FALSE(g.anaDugme()->etkin());
    tus(alan, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(akis.tamamlandi());
    EXPECT_EQ(g.hal(), Gelis::Hal::ad);

    alan->clear();
    yaz(alan, QStringLiteral("Mia"));
    EXPECT_TRUE(g.anaDugme()->etkin());
    // Return reaches the field and then the card's default: the name is saved once, and the farewell's
    // default (closing the window) does not run on that same press.
    int bitti = 0, kapat = 0;
    akis.bitti = [&](const std::optional<QString>&) { ++bitti; };
    pencere->kapat = [&] { ++kapat; };
    tus(alan, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(g.varsayilaniCalistir());
    EXPECT_EQ(bitti, 1);
    EXPECT_EQ(kapat, 0);
    ASSERT_EQ(g.hal(), Gelis::Hal::veda);
    EXPECT_EQ(g.adAlani(), nullptr);
    EXPECT_EQ(g.baslik()->baslikYazisi().metin(), QStringLiteral("Welcome, Mia"));
    ciz(g, QStringLiteral("gelis-veda"));
    ASSERT_EQ(g.kontroller().size(), 1u);
    EXPECT_EQ(g.anaDugme()->baslik(), QStringLiteral("Start playing"));
    EXPECT_TRUE(g.varsayilaniCalistir());
    EXPECT_EQ(kapat, 1);
}

TEST_F(AdimGorunumuTest, GelisAdAlaniKapsulleBelirir) {
    // The name field is a platform widget: it must fade in with its drawn capsule, not pop in over it.
    hazirHayvan();
    GirisAkisi akis;
    akis.basla();
    Gelis g(baglam(akis));
    ASSERT_EQ(g.hal(), Gelis::Hal::ad);
    LayerHost host;
    host.resize(720, 436);
    host.rootLayer()->addSublayer(g.kok());
    QLineEdit* alan = g.adAlani();
    ASSERT_NE(alan, nullptr);
    kart().show();
    g.ekranaGeldi();
    ASSERT_TRUE(testsupport::bekle([&] { return alan->isVisible(); }));
    const auto opaklik = [&] {
        const auto* e = qobject_cast<QGraphicsOpacityEffect*>(alan->graphicsEffect());
        return e ? e->opacity() : 1.0;
    };
    EXPECT_LT(opaklik(), 0.05); // shown as the capsule begins to come in: nothing of it on screen yet
    ilerle(0.35);
    const double arada = opaklik();
    EXPECT_GT(arada, 0.05);
    EXPECT_LT(arada, 0.999);
    EXPECT_NEAR(arada, presentedOpacity(*g.alanKatmani()), 0.02);
    ilerle(3);
    EXPECT_EQ(alan->graphicsEffect(), nullptr); // at rest the field is drawn plainly again
    g.kok()->removeFromSuperlayer();
}

TEST_F(AdimGorunumuTest, GelisErteleVeSagdanSola) {
    hazirHayvan();
    Dil::sec(QStringLiteral("ar"));
    GirisAkisi akis;
    akis.basla();
    Gelis g(baglam(akis));
    ASSERT_EQ(g.hal(), Gelis::Hal::ad);
    EXPECT_TRUE(g.sagdanSola());
    // Mirrored bottom row: the primary button at the left edge, the text button to its right.
    const QRectF ana = g.anaDugme()->katman()->frame();
    const QRectF ertele = g.erteleDugmesi()->katman()->frame();
    EXPECT_DOUBLE_EQ(ana.left(), 24);
    EXPECT_GT(ertele.left(), ana.right());
    ciz(g, QStringLiteral("gelis-ad-ar"));
    Dil::sec(QStringLiteral("en"));

    g.erteleDugmesi()->tetikle();
    EXPECT_TRUE(akis.tamamlandi());
    EXPECT_FALSE(akis.durum().ad.has_value());
    ASSERT_EQ(g.hal(), Gelis::Hal::veda);
}

TEST_F(AdimGorunumuTest, AzHareketleGirislerKaymaz) {
    GirisAkisi akis;
    akis.fotografaGec();
    Fotograf f(baglam(akis, true));
    f.ekranaGeldi();
    ilerle(0.01);
    const LayerPtr& baslik = f.baslik().baslikYazisi().katman();
    EXPECT_DOUBLE_EQ(baslik->presentationValue(u"transform.translation.y").toNumber(), 0);
    ilerle(0.5);
    EXPECT_DOUBLE_EQ(baslik->presentationValue(u"opacity").toNumber(), 1);
}

TEST_F(AdimGorunumuTest, FotografAkisiIzler) {
    // Real photos through the flow: the view follows the count and the flow's limit warning by itself.
    QTemporaryDir kaynak;
    QStringList dosyalar;
    for (int i = 0; i < 4; ++i) {
        const QString yol = kaynak.filePath(QStringLiteral("%1.jpg").arg(i));
        ASSERT_TRUE(
            testsupport::dosyaYaz(yol, testsupport::jpegBaytlari(testsupport::dortluResim(400, 300))));
        dosyalar << yol;
    }
    GirisAkisi akis;
    akis.fotografaGec();
    Fotograf f(baglam(akis));
    akis.fotoEkle(dosyalar);
    ASSERT_TRUE(
        testsupport::bekle([&] { return akis.fotograflar().size() == 3 && akis.uyari().has_value(); }));
    testsupport::waitMs(200);
    EXPECT_EQ(f.sayiMetni(), QStringLiteral("3 of 3 photos added"));
    EXPECT_EQ(f.ipucuMetni(), QStringLiteral(" "));
    ASSERT_NE(f.uyariNotu(), nullptr);
    EXPECT_EQ(f.uyariNotu()->yazi().metin(), *akis.uyari());
    EXPECT_TRUE(f.devamDugmesi().etkin());
    akis.fotoSil(akis.fotograflar().front().id);
    EXPECT_EQ(f.sayiMetni(), QStringLiteral("2 of 3 photos added"));
    EXPECT_EQ(f.ipucuMetni(), QStringLiteral("or click the folder"));
}
