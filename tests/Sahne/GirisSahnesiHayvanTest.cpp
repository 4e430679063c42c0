// The scene's animals: the welcome parade, the seated animals with their kind chips and reactions, and
// the arrival step's landing and farewell. Driven through the scene's public entry points (snapshots,
// pointer input, callbacks) and checked on its layer tree; engine time comes from a manual clock, the
// scene's own delays and timers run on the Qt event loop.

#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/layers/Layers.h"
#include "Sahne/GirisSahnesi.h"
#include "Sahne/GirisVarliklari.h"
#include "Temel/Dil.h"
#include "Temel/YaziTipi.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/GirisVarlikFixture.h"
#include "support/QtApp.h"
#include "support/SahneKatmani.h"
#include "support/VeriKlasoru.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace platform::layers;
using testsupport::sahneKatmani;
using Adim = GirisAkisi::Adim;

namespace {

// Actors in a layer that are not on their way out (a leaving actor's model opacity is 0).
std::vector<LayerPtr> sahnedekiler(const LayerPtr& tutan) {
    std::vector<LayerPtr> v;
    for (const LayerPtr& l : tutan->sublayers())
        if (l->opacity() > 0) v.push_back(l);
    return v;
}

// An actor's body holder (the last child of its root) and the sprite inside it; an empty stand-in layer
// when the actor lacks it, so a broken actor fails the checks instead of crashing the test.
LayerPtr beden(const LayerPtr& kok) {
    return kok->sublayers().empty() ? Layer::make() : kok->sublayers().back();
}
LayerPtr govde(const LayerPtr& kok) {
    const LayerPtr b = beden(kok);
    return b->sublayers().empty() ? Layer::make() : b->sublayers().front();
}

// Which of the named sequences the sprite shows now.
QString hangiDizi(const LayerPtr& kok, const QStringList& adlar) {
    const LayerPtr g = govde(kok);
    const QImage goster = g->presentation().contents;
    for (const QString& ad : adlar) {
        const auto d = GirisVarliklari::yukle(ad);
        if (d && d->kareler.contains(goster)) return ad;
    }
    return {};
}

double olcekX(const LayerPtr& l) {
    return l->transform().sx;
}

bool resimVar(const char* ad) {
    return !platform::symbolImage(QString::fromLatin1(ad), 36, Qt::white).isNull();
}

SahneDurumu durum(Adim adim, const char* tur = "cat", bool indi = false, bool tamam = false) {
    SahneDurumu d;
    d.adim = adim;
    d.tur = QString::fromLatin1(tur);
    d.hayvanIndi = indi;
    d.tamamlandi = tamam;
    return d;
}

class SahneHayvanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::ayarDosyasiHazirla();
        qputenv("TAMSEL_LANG", "en");
        testsupport::ensureQtApp();
        Dil::sifirla();
        // The asset folder is worked out once per process, so it has to be in place before any scene.
        static QTemporaryDir varlik;
        const QString kok = testsupport::girisVarlikKlasoruYaz(varlik.filePath(QStringLiteral("giris")));
        qputenv("TAMSEL_GIRIS_VARLIK", kok.toUtf8());
    }

    void SetUp() override {
        saat.set(1000);
        LayerEngine::shared().setClock(&saat);
        platform::setReduceMotionOverride(false);
    }
    void TearDown() override {
        LayerEngine::shared().setClock(nullptr);
        platform::setReduceMotionOverride(std::nullopt);
    }

    // Engine time forward, then a frame (and one more for the completions it posts).
    void ilerle(double saniye) {
        saat.advance(saniye);
        LayerEngine::shared().tick();
        LayerEngine::shared().tick();
    }

    // A visible view holding the scene: walkers only set off while the window is shown.
    std::unique_ptr<LayerHost> goster(GirisSahnesi& s) {
        auto host = std::make_unique<LayerHost>();
        host->resize(720, 480);
        host->rootLayer()->addSublayer(s.katman());
        host->show();
        return host;
    }

    // Seats the photo step and waits for both animals.
    void fotoAdimi(GirisSahnesi& s, const char* tur) {
        s.guncelle(durum(Adim::fotograf, tur), {});
        ASSERT_TRUE(testsupport::bekle(
            [&] { return sahnedekiler(sahneKatmani(s, "onOyuncular")).size() == 2; }, 10000));
    }

    platform::ManualClock saat{1000};
};

const QStringList kYurumeler{QStringLiteral("sapkali-yuru"), QStringLiteral("golden-yuru")};

TEST_F(SahneHayvanTest, ParadeSendsWalkersInCastOrderAtTheWalkingSpeed) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi s;
    auto host = goster(s);
    const LayerPtr arka = sahneKatmani(s, "arkaOyuncular");
    ASSERT_TRUE(arka);

    s.guncelle(durum(Adim::karsilama), {});
    ASSERT_TRUE(testsupport::bekle([&] { return arka->sublayers().size() == 1; }));
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] sahne: geçit başladı (2 oyuncu)")), 1);

    const LayerPtr yuruyen = arka->sublayers().front();
    EXPECT_EQ(hangiDizi(yuruyen, kYurumeler), QStringLiteral("sapkali-yuru")); // the cat leads

    const auto dizi = GirisVarliklari::yukle(QStringLiteral("sapkali-yuru"));
    ASSERT_TRUE(dizi && dizi->zeminHizi);
    const double baslaX = -8 - (1 - dizi->merkez) * dizi->boyut.width();
    EXPECT_EQ(yuruyen->position(), QPointF(602 - 58, 96));
    EXPECT_NEAR(yuruyen->presentation().position.x(), baslaX, 1e-6);
    EXPECT_DOUBLE_EQ(yuruyen->presentation().position.y(), 96);
    ilerle(2);
    EXPECT_NEAR(yuruyen->presentation().position.x(), baslaX + 120, 1e-6); // 60 points per second

    // The frames run as much faster as the walk outpaces the clip's own ground speed.
    const LayerPtr g = govde(yuruyen);
    ASSERT_TRUE(g->animation(QStringLiteral("kareler")));
    EXPECT_NEAR(g->speed() * g->animation(QStringLiteral("kareler"))->speed, 60 / *dizi->zeminHizi, 1e-4);

    // Back on the welcome step later, the order goes on where it stopped: the dog is next.
    s.guncelle(durum(Adim::fotograf), {});
    s.guncelle(durum(Adim::karsilama), {});
    ilerle(0.3); // the old walker has faded out
    ASSERT_TRUE(testsupport::bekle([&] { return sahnedekiler(arka).size() == 1; }));
    EXPECT_EQ(hangiDizi(sahnedekiler(arka).front(), kYurumeler), QStringLiteral("golden-yuru"));
}

TEST_F(SahneHayvanTest, AWalkerAtTheFolderDivesInTheFolderGulpsAndAPawPops) {
    GirisSahnesi s;
    auto host = goster(s);
    const LayerPtr arka = sahneKatmani(s, "arkaOyuncular");
    const LayerPtr efekt = sahneKatmani(s, "efekt");
    s.guncelle(durum(Adim::karsilama), {});
    ASSERT_TRUE(testsupport::bekle([&] { return arka->sublayers().size() == 1; }));
    const LayerPtr yuruyen = arka->sublayers().front();
    const Animation* yuru = yuruyen->animation(QStringLiteral("yuru"));
    ASSERT_TRUE(yuru);

    // Petted on its way, a walker is logged by its clip's name.
    ilerle(2);
    {
        testsupport::CiktiYakala selam;
        s.mouseDown(yuruyen->presentation().position + QPointF(0, 20));
        EXPECT_EQ(selam.say(QStringLiteral("[giriş] sahne: sapkali-yuru sevildi")), 1)
            << selam.satirlar().join('\n').toStdString();
    }
    ilerle(yuru->duration - 2 + 0.01);
    ASSERT_TRUE(yuruyen->animation(QStringLiteral("dal")));
    EXPECT_EQ(yuruyen->position(), QPointF(602, 106));
    EXPECT_EQ(yuruyen->opacity(), 0);
    EXPECT_EQ(govde(yuruyen)->speed(), 0); // it holds the frame it showed
    EXPECT_TRUE(sahneKatmani(s, "klasorArka")->animation(QStringLiteral("yut")));

    // A click on a diving walker does nothing: it is busy.
    testsupport::CiktiYakala cikti;
    s.mouseDown(yuruyen->presentation().position + QPointF(0, 8));
    EXPECT_FALSE(cikti.satirlar().join('\n').contains(QStringLiteral("sevildi")));

    if (resimVar("pawprint.fill")) {
        ASSERT_TRUE(testsupport::bekle([&] { return efekt->sublayers().size() == 1; }));
        EXPECT_EQ(efekt->sublayers().front()->position(), QPointF(602, 96 + 150 * 0.618 + 14));
    }
    ilerle(0.6);
    EXPECT_EQ(yuruyen->superlayer(), nullptr);
}

TEST_F(SahneHayvanTest, AHiddenWindowSendsNobodyAndKeepsTheTurn) {
    GirisSahnesi s;
    auto host = goster(s);
    host->hide();
    const LayerPtr arka = sahneKatmani(s, "arkaOyuncular");
    s.guncelle(durum(Adim::karsilama), {});
    testsupport::waitMs(900);
    EXPECT_TRUE(arka->sublayers().empty());
    host->show();
    ASSERT_TRUE(testsupport::bekle([&] { return arka->sublayers().size() == 1; })); // the next tick
    EXPECT_EQ(hangiDizi(arka->sublayers().front(), kYurumeler), QStringLiteral("sapkali-yuru"));
}

TEST_F(SahneHayvanTest, LeavingTheWelcomeStepWhileLoadingShowsNothing) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi s;
    auto host = goster(s);
    s.guncelle(durum(Adim::karsilama), {});
    s.guncelle(durum(Adim::uretim), {});
    testsupport::waitMs(1200);
    EXPECT_TRUE(sahneKatmani(s, "arkaOyuncular")->sublayers().empty());
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] sahne: geçit başladı (2 oyuncu)")), 0);
}

TEST_F(SahneHayvanTest, PhotoStepSeatsBothAnimalsWithChipsPaintedForTheKind) {
    GirisSahnesi s;
    ASSERT_NO_FATAL_FAILURE(fotoAdimi(s, "dog"));
    const auto hayvanlar = sahnedekiler(sahneKatmani(s, "onOyuncular"));
    const LayerPtr kedi = hayvanlar[0], kopek = hayvanlar[1];

    struct Beklenen {
        LayerPtr kok;
        QPointF yer;
        bool sola;
        double opaklik, olcek, gecikme;
    };
    for (const Beklenen& b :
         {Beklenen{kedi, {148, 96}, false, 0.42, 0.86, 0.12}, Beklenen{kopek, {574, 96}, true, 1, 1, 0.24}}) {
        SCOPED_TRACE(b.yer.x());
        EXPECT_EQ(b.kok->position(), b.yer);
        EXPECT_EQ(olcekX(govde(b.kok)) < 0, b.sola);
        EXPECT_DOUBLE_EQ(b.kok->opacity(), b.opaklik);
        EXPECT_DOUBLE_EQ(olcekX(b.kok), b.olcek);
        const Animation* gorun = b.kok->animation(QStringLiteral("opacity"));
        ASSERT_TRUE(gorun);
        EXPECT_NEAR(gorun->beginTime - b.kok->currentTime(), b.gecikme, 1e-6);
        EXPECT_EQ(b.kok->presentation().opacity, 0); // invisible until its turn
        EXPECT_NEAR(b.kok->presentation().transform.sx, 0.8 * b.olcek, 1e-6);
        EXPECT_TRUE(b.kok->animation(QStringLiteral("transform")));
    }
    EXPECT_EQ(hangiDizi(kedi, {QStringLiteral("sapkali-otur")}), QStringLiteral("sapkali-otur"));
    EXPECT_EQ(hangiDizi(kopek, {QStringLiteral("golden-otur")}), QStringLiteral("golden-otur"));

    const LayerPtr etiketler = sahneKatmani(s, "etiketler");
    ASSERT_EQ(etiketler->sublayers().size(), 2u);
    struct Hap {
        const char* tur;
        double x;
        const char* yazi;
        double zeminAlfa, kenarAlfa;
    };
    for (const Hap& h : {Hap{"cat", 148, "Cat", 0.14, 0.4}, Hap{"dog", 574, "Dog", 0.97, 0}}) {
        SCOPED_TRACE(h.tur);
        LayerPtr hap;
        for (const LayerPtr& l : etiketler->sublayers())
            if (l->name == QStringLiteral("hap-") + QLatin1String(h.tur)) hap = l;
        ASSERT_TRUE(hap);
        EXPECT_EQ(hap->position(), QPointF(h.x, 73));
        EXPECT_EQ(hap->bounds().height(), 26);
        EXPECT_EQ(hap->cornerRadius(), 13);
        const LayerPtr yazi = hap->sublayers().front();
        EXPECT_EQ(yazi->name, QString::fromLatin1(h.yazi));
        // The text is 12.5 points, semibold: the chip is its width, rounded up, plus 28.
        EXPECT_DOUBLE_EQ(hap->bounds().width(),
                         std::ceil(YaziTipi(12.5, QFont::DemiBold).genislik(yazi->name)) + 28);
        EXPECT_NE(hap->bounds().width(), std::ceil(YaziTipi(13, QFont::DemiBold).genislik(yazi->name)) + 28);
        EXPECT_NEAR(hap->backgroundColor().alphaF(), h.zeminAlfa, 0.01);
        EXPECT_NEAR(hap->value(u"borderColor").toColor().alphaF(), h.kenarAlfa, 0.01);
        const Animation* gorun = hap->animation(QStringLiteral("opacity"));
        ASSERT_TRUE(gorun);
        EXPECT_NEAR(gorun->beginTime - hap->currentTime(), 0.3, 1e-6);
    }

    // A language switch rebuilds the chips at the same places in the new language.
    Dil::sec(QStringLiteral("tr"));
    s.dilDegisti();
    QStringList yazilar;
    for (const LayerPtr& l : etiketler->sublayers()) {
        yazilar << l->sublayers().front()->name;
        EXPECT_TRUE(l->position() == QPointF(148, 73) || l->position() == QPointF(574, 73));
    }
    yazilar.sort();
    EXPECT_EQ(yazilar, (QStringList{QStringLiteral("Kedi"), QStringLiteral("Köpek")}));
    Dil::sec(QStringLiteral("en"));
}

TEST_F(SahneHayvanTest, AKindChangeBrightensTheChosenAnimalWhichHopsAndSendsHearts) {
    GirisSahnesi s;
    ASSERT_NO_FATAL_FAILURE(fotoAdimi(s, "dog"));
    ilerle(2); // entrances over
    const auto hayvanlar = sahnedekiler(sahneKatmani(s, "onOyuncular"));
    const LayerPtr kedi = hayvanlar[0], kopek = hayvanlar[1];
    const LayerPtr efekt = sahneKatmani(s, "efekt");

    s.guncelle(durum(Adim::fotograf, "cat"), {});
    EXPECT_DOUBLE_EQ(kedi->opacity(), 1);
    EXPECT_DOUBLE_EQ(olcekX(kedi), 1);
    EXPECT_NEAR(kedi->presentation().transform.sx, 0.86, 1e-6); // the spring starts where it was
    EXPECT_TRUE(beden(kedi)->animation(QStringLiteral("hop")));
    EXPECT_DOUBLE_EQ(kopek->opacity(), 0.42);
    EXPECT_DOUBLE_EQ(olcekX(kopek), 0.86);
    EXPECT_FALSE(beden(kopek)->animation(QStringLiteral("hop")));
    if (resimVar("heart.fill")) {
        ASSERT_EQ(efekt->sublayers().size(), 2u);
        for (const LayerPtr& kalp : efekt->sublayers()) // from the middle of the cat's top, 6 points down
            EXPECT_EQ(kalp->position(), QPointF(148, 96 + 24 - 6));
    }

    for (const LayerPtr& hap : sahneKatmani(s, "etiketler")->sublayers()) {
        const bool secili = hap->name == QStringLiteral("hap-cat");
        EXPECT_NEAR(hap->backgroundColor().alphaF(), secili ? 0.97 : 0.14, 0.01);
        const Animation* boya = hap->animation(QStringLiteral("backgroundColor"));
        ASSERT_TRUE(boya);
        EXPECT_DOUBLE_EQ(boya->duration, 0.2);
        // The text's colour changes with the chip, over the same 0.2 s: ink on the chosen chip, white on
        // the other, and half-way in between after 0.1 s.
        const LayerPtr yazi = hap->sublayers().front();
        const Animation* yaziBoya = yazi->animation(QStringLiteral("backgroundColor"));
        ASSERT_TRUE(yaziBoya);
        EXPECT_DOUBLE_EQ(yaziBoya->duration, 0.2);
        const QColor hedef =
            secili ? QColor::fromRgbF(0.165f, 0.106f, 0.18f) : QColor::fromRgbF(1, 1, 1, 0.95f);
        EXPECT_EQ(yazi->backgroundColor().rgba(), hedef.rgba());
    }
    ilerle(0.1);
    for (const LayerPtr& hap : sahneKatmani(s, "etiketler")->sublayers()) {
        const QColor ara = hap->sublayers().front()->presentation().backgroundColor;
        EXPECT_GT(ara.red(), 0.165 * 255 + 20) << hap->name.toStdString();
        EXPECT_LT(ara.red(), 255 - 20) << hap->name.toStdString();
    }
    // The hop is about 20 points high; the hearts fly away and are removed.
    double enYuksek = 0;
    for (int i = 0; i < 50; ++i) {
        ilerle(0.01);
        enYuksek = std::max(enYuksek, beden(kedi)->presentation().transform.ty);
    }
    EXPECT_NEAR(enYuksek, 20, 0.5);
    ilerle(2);
    EXPECT_TRUE(efekt->sublayers().empty());
}

TEST_F(SahneHayvanTest, ClicksPetTheChosenAnimalAndChooseTheOtherKind) {
    GirisSahnesi s;
    QStringList secilen;
    s.turSecildi = [&](const QString& tur) { secilen << tur; };
    ASSERT_NO_FATAL_FAILURE(fotoAdimi(s, "dog"));
    ilerle(2);
    const auto hayvanlar = sahnedekiler(sahneKatmani(s, "onOyuncular"));
    const LayerPtr kedi = hayvanlar[0], kopek = hayvanlar[1];

    // The dimmed cat, then its chip: each chooses "cat"; the scene itself changes nothing.
    EXPECT_TRUE(s.mouseDown(QPointF(148, 106)));
    EXPECT_TRUE(s.mouseDown(QPointF(148, 73)));
    EXPECT_EQ(secilen, (QStringList{QStringLiteral("cat"), QStringLiteral("cat")}));
    EXPECT_FALSE(beden(kedi)->animation(QStringLiteral("hop")));
    EXPECT_DOUBLE_EQ(kedi->opacity(), 0.42);

    // The chosen dog is petted: a hop, and no kind choice.
    EXPECT_TRUE(s.mouseDown(QPointF(574, 106)));
    EXPECT_EQ(secilen.size(), 2);
    EXPECT_TRUE(beden(kopek)->animation(QStringLiteral("hop")));
}

// The photo step offers the keyboard and assistive technology the folder, each photo with its remove button
// and the two kind chips, in reading order, each drawn where it stands; pressing one does what a click on
// it does. A control keeps its object while it is listed; other steps offer nothing.
TEST_F(SahneHayvanTest, PhotoStepOffersFolderPhotosAndKindChipsAsControls) {
    GirisSahnesi s;
    int klasor = 0;
    QStringList silinen, secilen;
    s.klasorTiklandi = [&] { ++klasor; };
    s.fotoSilindi = [&](const QString& id) { silinen << id; };
    s.turSecildi = [&](const QString& tur) { secilen << tur; };
    ASSERT_NO_FATAL_FAILURE(fotoAdimi(s, "dog"));
    QImage resim(64, 64, QImage::Format_ARGB32_Premultiplied);
    resim.fill(QColor(90, 120, 200));
    s.guncelle(durum(Adim::fotograf, "dog"), {{QStringLiteral("a"), resim}, {QStringLiteral("b"), resim}});
    ilerle(2);

    const auto ogeler = s.erisimOgeleri();
    struct Beklenen {
        const char* ad;
        QAccessible::Role rol;
        bool kontrol;
        std::optional<bool> secili;
    };
    const Beklenen beklenen[] = {
        {"Choose photos", QAccessible::Button, true, std::nullopt},
        {"Photo 1", QAccessible::Graphic, false, std::nullopt},
        {"Remove photo 1", QAccessible::Button, true, std::nullopt},
        {"Photo 2", QAccessible::Graphic, false, std::nullopt},
        {"Remove photo 2", QAccessible::Button, true, std::nullopt},
        {"Cat", QAccessible::RadioButton, true, false},
        {"Dog", QAccessible::RadioButton, true, true},
    };
    ASSERT_EQ(ogeler.size(), std::size(beklenen));
    for (size_t i = 0; i < ogeler.size(); ++i) {
        const Beklenen& b = beklenen[i];
        SCOPED_TRACE(b.ad);
        const auto& o = ogeler[i];
        ASSERT_EQ(o.kontrol != nullptr, b.kontrol);
        EXPECT_EQ(o.kontrol ? o.kontrol->erisimAdi() : o.etiket.ad, QString::fromUtf8(b.ad));
        EXPECT_EQ(o.kontrol ? o.kontrol->erisimRolu() : o.etiket.rol, b.rol);
        EXPECT_TRUE(o.kontrol ? bool(o.kontrol->erisimKatmani()) : bool(o.etiket.katman));
        if (o.kontrol) {
            EXPECT_EQ(o.kontrol->erisimSecili(), b.secili);
        }
    }
    // Where they are drawn: the remove badge on its card, the chips under their animals.
    EXPECT_EQ(ogeler[2].kontrol->erisimKatmani()->superlayer(), ogeler[1].etiket.katman.get());
    EXPECT_EQ(ogeler[2].kontrol->erisimKatmani()->bounds().size(), QSizeF(18, 18));
    EXPECT_DOUBLE_EQ(ogeler[5].kontrol->erisimKatmani()->position().x(), 148);
    EXPECT_DOUBLE_EQ(ogeler[6].kontrol->erisimKatmani()->position().x(), 574);
    EXPECT_EQ(s.erisimOgeleri()[6].kontrol, ogeler[6].kontrol);

    ogeler[0].kontrol->tetikle();
    ogeler[4].kontrol->tetikle();
    ogeler[5].kontrol->tetikle();
    EXPECT_EQ(klasor, 1);
    EXPECT_EQ(silinen, QStringList{QStringLiteral("b")});
    EXPECT_EQ(secilen, QStringList{QStringLiteral("cat")});

    s.guncelle(durum(Adim::uretim), {});
    EXPECT_TRUE(s.erisimOgeleri().empty());
}

TEST_F(SahneHayvanTest, HoverReactsOncePerAnimalWithinOnePointThreeSeconds) {
    GirisSahnesi s;
    ASSERT_NO_FATAL_FAILURE(fotoAdimi(s, "cat"));
    ilerle(2);
    const auto hayvanlar = sahnedekiler(sahneKatmani(s, "onOyuncular"));
    const LayerPtr kedi = hayvanlar[0], kopek = hayvanlar[1];
    const QPointF uzerinde[] = {{148, 106}, {574, 106}};
    auto hopluyor = [](const LayerPtr& k) { return beden(k)->animation(QStringLiteral("hop")) != nullptr; };

    s.mouseMoved(uzerinde[0]);
    EXPECT_TRUE(hopluyor(kedi));
    ilerle(0.6); // the hop is over
    s.mouseMoved(uzerinde[1]);
    EXPECT_TRUE(hopluyor(kopek));
    s.mouseMoved(uzerinde[0]); // back on the cat 0.6 s after its reaction: nothing
    EXPECT_FALSE(hopluyor(kedi));
    s.mouseMoved(QPointF(360, 440));
    ilerle(0.8); // 1.4 s since the cat reacted
    s.mouseMoved(uzerinde[0]);
    EXPECT_TRUE(hopluyor(kedi));
    ilerle(0.6);
    s.mouseMoved(uzerinde[0] + QPointF(1, 1)); // still over the same cat: no new reaction
    EXPECT_FALSE(hopluyor(kedi));
}

TEST_F(SahneHayvanTest, LandingAndFarewellRunOnceEach) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi s;
    const LayerPtr efekt = sahneKatmani(s, "efekt");
    const LayerPtr on = sahneKatmani(s, "onOyuncular");
    const LayerPtr arkaKlasor = sahneKatmani(s, "klasorArka");
    const double onUst = 96 + 1.1 * 150 * 0.618;

    s.guncelle(durum(Adim::gelis), {});
    EXPECT_TRUE(arkaKlasor->animation(QStringLiteral("titre")));

    s.guncelle(durum(Adim::gelis, "cat", true), {});
    EXPECT_FALSE(arkaKlasor->animation(QStringLiteral("titre")));
    EXPECT_FALSE(sahneKatmani(s, "klasorOn")->animation(QStringLiteral("titre")));
    EXPECT_TRUE(arkaKlasor->animation(QStringLiteral("yut")));
    if (resimVar("pawprint.fill")) {
        ASSERT_EQ(efekt->sublayers().size(), 7u);
        for (const LayerPtr& pati : efekt->sublayers())
            EXPECT_EQ(pati->position(), QPointF(360, onUst + 10));
    }
    ilerle(2);
    s.guncelle(durum(Adim::gelis, "cat", true), {}); // the same snapshot: nothing
    EXPECT_TRUE(efekt->sublayers().empty());

    s.guncelle(durum(Adim::gelis, "cat", true, true), {});
    ASSERT_TRUE(testsupport::bekle([&] { return on->sublayers().size() == 2; }));
    const LayerPtr kedi = on->sublayers()[0], kopek = on->sublayers()[1];
    EXPECT_EQ(kedi->position(), QPointF(196, 96));
    EXPECT_EQ(kopek->position(), QPointF(526, 96));
    EXPECT_GT(olcekX(govde(kedi)), 0);
    EXPECT_LT(olcekX(govde(kopek)), 0);
    for (const LayerPtr& k : {kedi, kopek}) {
        EXPECT_DOUBLE_EQ(k->opacity(), 1);
        EXPECT_DOUBLE_EQ(olcekX(k), 1);
    }
    EXPECT_TRUE(sahneKatmani(s, "etiketler")->sublayers().empty());
    if (resimVar("heart.fill")) {
        EXPECT_TRUE(efekt->sublayers().empty()); // 0.7 s after the seating
        ASSERT_TRUE(testsupport::bekle([&] { return efekt->sublayers().size() == 5; }));
        for (const LayerPtr& kalp : efekt->sublayers())
            EXPECT_EQ(kalp->position(), QPointF(360, onUst + 16));
    }

    // A second farewell seats nobody.
    s.guncelle(durum(Adim::gelis, "cat", true, false), {});
    s.guncelle(durum(Adim::gelis, "cat", true, true), {});
    testsupport::waitMs(300);
    EXPECT_EQ(on->sublayers().size(), 2u);

    // A farewell animal has no label: a click pets it.
    ilerle(2);
    s.mouseDown(QPointF(196, 106));
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] sahne: sapkali-otur sevildi")), 1);
    EXPECT_TRUE(beden(kedi)->animation(QStringLiteral("hop")));
}

TEST_F(SahneHayvanTest, AStepChangeCancelsTheFarewellHearts) {
    GirisSahnesi s;
    const LayerPtr efekt = sahneKatmani(s, "efekt");
    const LayerPtr on = sahneKatmani(s, "onOyuncular");
    s.guncelle(durum(Adim::gelis, "cat", true, true), {}); // the step opens on a finished onboarding
    EXPECT_FALSE(sahneKatmani(s, "klasorArka")->animation(QStringLiteral("titre")));
    ASSERT_TRUE(testsupport::bekle([&] { return on->sublayers().size() == 2; }));
    s.guncelle(durum(Adim::karsilama, "cat", true, true), {});
    ilerle(0.3); // the farewell pair has left
    EXPECT_TRUE(on->sublayers().empty());
    testsupport::waitMs(1000);
    EXPECT_TRUE(efekt->sublayers().empty());
}

TEST_F(SahneHayvanTest, ReduceMotionStandsStillAndShowsNoBursts) {
    platform::setReduceMotionOverride(true);
    testsupport::CiktiYakala cikti;
    GirisSahnesi s;
    auto host = goster(s);
    const LayerPtr arka = sahneKatmani(s, "arkaOyuncular");
    const LayerPtr efekt = sahneKatmani(s, "efekt");

    // The parade: a dog at 300 and a cat at 470, facing right, still; no timer.
    s.guncelle(durum(Adim::karsilama), {});
    ASSERT_TRUE(testsupport::bekle([&] { return arka->sublayers().size() == 2; }));
    testsupport::waitMs(1000);
    ASSERT_EQ(arka->sublayers().size(), 2u);
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] sahne: geçit başladı (2 oyuncu)")), 0);
    const LayerPtr kopek = arka->sublayers()[0], kedi = arka->sublayers()[1];
    EXPECT_EQ(kopek->position(), QPointF(300, 96));
    EXPECT_EQ(kedi->position(), QPointF(470, 96));
    EXPECT_EQ(hangiDizi(kopek, kYurumeler), QStringLiteral("golden-yuru"));
    EXPECT_EQ(hangiDizi(kedi, kYurumeler), QStringLiteral("sapkali-yuru"));
    for (const LayerPtr& k : {kopek, kedi}) {
        EXPECT_EQ(govde(k)->speed(), 0);
        EXPECT_GT(olcekX(govde(k)), 0);
        EXPECT_FALSE(k->animation(QStringLiteral("yuru")));
    }

    // Seated animals fade in without springs; a kind change and a hover neither hop nor burst.
    ASSERT_NO_FATAL_FAILURE(fotoAdimi(s, "dog"));
    const auto oturanlar = sahnedekiler(sahneKatmani(s, "onOyuncular"));
    for (const LayerPtr& k : oturanlar) {
        EXPECT_TRUE(k->animation(QStringLiteral("opacity")));
        EXPECT_FALSE(k->animation(QStringLiteral("transform")));
        EXPECT_DOUBLE_EQ(k->presentation().transform.sx, olcekX(k));
    }
    ilerle(2);
    s.guncelle(durum(Adim::fotograf, "cat"), {});
    s.mouseMoved(QPointF(574, 106));
    EXPECT_FALSE(beden(oturanlar[0])->animation(QStringLiteral("hop")));
    EXPECT_FALSE(beden(oturanlar[1])->animation(QStringLiteral("hop")));
    EXPECT_TRUE(oturanlar[0]->animation(QStringLiteral("opacity"))); // fades still run
    EXPECT_TRUE(efekt->sublayers().empty());

    // Landing: no gulp, no paw prints.
    s.guncelle(durum(Adim::gelis), {});
    s.guncelle(durum(Adim::gelis, "cat", true), {});
    EXPECT_FALSE(sahneKatmani(s, "klasorArka")->animation(QStringLiteral("yut")));
    EXPECT_TRUE(efekt->sublayers().empty());
}

} // namespace
