// The snowball game of the production step: the little screen, its surfaces, the companions, throws,
// chases and catches, the pause, the close and the end. The game is built directly on three plain layers
// (and, for its set-up, through the scene with a small asset folder). Engine time comes from a manual
// clock; the game's own delays run on the Qt event loop in real time.

#include "Sahne/GirisOyunu.h"

#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/layers/Layers.h"
#include "Sahne/GirisSahnesi.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/GirisVarlikFixture.h"
#include "support/QtApp.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>

using namespace platform::layers;
using Adim = GirisAkisi::Adim;

namespace {

const QString kYakalandi1 = QStringLiteral("[giriş] oyun: kar topu yakalandı · 1");

// A walking sequence of four flat-coloured frames, 64 × 48 pixels (32 × 24 points). A ground speed of
// 50 points per second makes the chase pace 50 × 0.42 × 2.3 = 48.3 points per second.
OyuncuDizisi dizi(std::optional<double> zeminHizi = 50) {
    OyuncuDizisi d;
    for (const QColor& c :
         {QColor(200, 80, 40), QColor(40, 200, 80), QColor(40, 80, 200), QColor(200, 200, 40)}) {
        QImage k(64, 48, QImage::Format_ARGB32_Premultiplied);
        k.fill(c);
        d.kareler << k;
    }
    d.kareHizi = 8;
    d.boyut = QSizeF(32, 24);
    d.zeminHizi = zeminHizi;
    d.merkez = 0.5;
    return d;
}

class GirisOyunuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir varlik;
        testsupport::girisVarlikKlasoruYaz(varlik.path());
        qputenv("TAMSEL_GIRIS_VARLIK", varlik.path().toUtf8());
        testsupport::ensureQtApp();
    }
    void SetUp() override {
        platform::setReduceMotionOverride(false);
        LayerEngine::shared().setClock(&clock);
        kok->setFrame(QRectF(0, 0, 720, 480));
        for (const LayerPtr& l : {kat, dostKat, efekt}) {
            l->setFrame(QRectF(0, 0, 720, 480));
            kok->addSublayer(l);
        }
    }
    void TearDown() override {
        LayerEngine::shared().tick();
        LayerEngine::shared().setClock(nullptr);
        platform::setReduceMotionOverride(std::nullopt);
    }
    void adim(double dt) {
        clock.advance(dt);
        LayerEngine::shared().tick();
    }
    std::unique_ptr<GirisOyunu> oyunYap() {
        auto o = std::make_unique<GirisOyunu>(kat, dostKat, efekt);
        o->skorDegisti = [this](int s) { skorlar.push_back(s); };
        return o;
    }
    static double x(const GirisOyunu::DostPtr& c) { return c->kok->presentation().position.x(); }

    platform::ManualClock clock{1000};
    LayerPtr kok = Layer::make();
    LayerPtr kat = Layer::make();
    LayerPtr dostKat = Layer::make();
    LayerPtr efekt = Layer::make();
    std::vector<int> skorlar;
};

TEST_F(GirisOyunuTest, SurfacesAndWhereAClickSendsTheBall) {
    auto oyun = oyunYap();
    const struct {
        double y, x0, x1;
    } tablo[] = {{127, 236, 484}, {230, 106, 246}, {210, 434, 574}, {143.375, 568, 580}};
    ASSERT_EQ(oyun->yuzeyler().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(oyun->yuzeyler()[i].y, tablo[i].y) << i;
        EXPECT_DOUBLE_EQ(oyun->yuzeyler()[i].x0, tablo[i].x0) << i;
        EXPECT_DOUBLE_EQ(oyun->yuzeyler()[i].x1, tablo[i].x1) << i;
    }

    const struct {
        QPointF tik;
        QPointF hedef;
        std::optional<int> yuzey;
    } atislar[] = {
        {{300, 140}, {300, 131}, 0},           // the dock
        {{620, 100}, {620, 94}, std::nullopt}, // nothing hit: the screen's floor
        {{600, 300}, {600, 214}, 2},           // window and folder lip both hit: the higher edge wins
        {{560, 150}, {560, 147.375}, 3},       // only the folder lip
        {{300, 121}, {300, 131}, 0},           // up to 6 points below an edge still hits it
        {{300, 120.9}, {300, 94}, std::nullopt},
        {{510, 127}, {510, 131}, 0}, // 26 points beyond the walkable end
        {{510.1, 127}, {510.1, 94}, std::nullopt},
    };
    for (const auto& a : atislar) {
        const GirisOyunu::Atis atis = oyun->atisHedefi(a.tik);
        EXPECT_EQ(atis.yuzey, a.yuzey) << a.tik.x() << "," << a.tik.y();
        EXPECT_NEAR(atis.hedef.x(), a.hedef.x(), 1e-9);
        EXPECT_NEAR(atis.hedef.y(), a.hedef.y(), 1e-9) << a.tik.x() << "," << a.tik.y();
    }
}

TEST_F(GirisOyunuTest, ClicksBelongToTheGameInsideTheScreenAndThrowOnlyWhenAllowed) {
    auto oyun = oyunYap();
    const struct {
        QPointF p;
        bool icinde;
    } noktalar[] = {
        {{41, 91}, true},    {{678.9, 324.9}, true}, {{300, 200}, true},   {{679, 200}, false},
        {{300, 325}, false}, {{40.9, 200}, false},   {{300, 90.9}, false}, {{20, 20}, false},
    };
    // Drawn but not started: inside is swallowed without a throw.
    for (const auto& n : noktalar)
        EXPECT_EQ(oyun->tikla(n.p), n.icinde) << n.p.x() << "," << n.p.y();
    EXPECT_TRUE(efekt->sublayers().empty());

    oyun->basla({dizi()});
    for (const auto& n : noktalar) {
        const size_t once = efekt->sublayers().size();
        EXPECT_EQ(oyun->tikla(n.p), n.icinde);
        EXPECT_EQ(efekt->sublayers().size(), once + (n.icinde ? 1 : 0)) << n.p.x() << "," << n.p.y();
    }

    // Paused: swallowed, no ball.
    const size_t toplar = efekt->sublayers().size();
    oyun->dondur(true);
    EXPECT_TRUE(oyun->tikla(QPointF(300, 140)));
    EXPECT_EQ(efekt->sublayers().size(), toplar);
    oyun->dondur(false);

    // Ended: swallowed, no ball.
    oyun->bitir();
    EXPECT_TRUE(oyun->tikla(QPointF(300, 140)));
    EXPECT_EQ(efekt->sublayers().size(), toplar);
}

TEST_F(GirisOyunuTest, TheNearestIdleCompanionChasesAndACatchScoresOne) {
    testsupport::CiktiYakala cikti;
    auto oyun = oyunYap();
    oyun->basla({dizi(), dizi()});
    ASSERT_EQ(oyun->dostlar().size(), 2u);
    const auto kedi = oyun->dostlar()[0];
    const auto kopek = oyun->dostlar()[1];
    EXPECT_EQ(kedi->kok->position(), QPointF(276, 127));
    EXPECT_EQ(kedi->yon, 1);
    EXPECT_EQ(kopek->kok->position(), QPointF(206, 230));
    EXPECT_EQ(kopek->yon, -1);

    // A ball onto the dock: only the cat stands there, so it runs at the chase pace.
    ASSERT_TRUE(oyun->tikla(QPointF(330, 140)));
    ASSERT_EQ(efekt->sublayers().size(), 1u);
    EXPECT_EQ(efekt->sublayers()[0]->position(), QPointF(330, 131));
    EXPECT_TRUE(kedi->kovaliyor);
    EXPECT_FALSE(kopek->kovaliyor);
    EXPECT_DOUBLE_EQ(kedi->kok->position().x(), 330);
    EXPECT_FLOAT_EQ(float(kedi->kare->speed()), 2.3f);
    adim(0.5);
    EXPECT_NEAR(x(kedi), 276 + 0.5 * 48.3, 1e-6);
    adim(1); // arrived long before the ball lands

    ASSERT_TRUE(testsupport::bekle([&] { return oyun->skor() == 1; }));
    EXPECT_EQ(skorlar, std::vector<int>{1});
    EXPECT_EQ(cikti.say(kYakalandi1), 1);
    EXPECT_NE(kedi->kok->animation(QStringLiteral("hop")), nullptr);
    ASSERT_EQ(efekt->sublayers().size(), 2u); // the ball on its way out and the heart
    if (!platform::symbolImage(QStringLiteral("heart.fill"), 26, Qt::white).isNull()) {
        EXPECT_FALSE(efekt->sublayers()[1]->contents().isNull());
    }
    adim(1);
    EXPECT_TRUE(efekt->sublayers().empty());

    // Back to wandering 0.7 s later.
    ASSERT_TRUE(testsupport::bekle([&] { return !kedi->kovaliyor; }));
    EXPECT_EQ(oyun->skor(), 1);
}

TEST_F(GirisOyunuTest, CaughtWithin23PointsMissedFrom24) {
    // The cat stands at x 276 and is not moved by the clock: the ball lands 23 or 24 points away.
    const struct {
        double tikX;
        bool yakalar;
    } durumlar[] = {{299, true}, {300, false}};
    for (const auto& d : durumlar) {
        testsupport::CiktiYakala cikti;
        skorlar.clear();
        auto oyun = oyunYap();
        oyun->basla({dizi()});
        ASSERT_TRUE(oyun->tikla(QPointF(d.tikX, 140)));
        const auto kedi = oyun->dostlar()[0];
        ASSERT_TRUE(kedi->kovaliyor);
        ASSERT_TRUE(testsupport::bekle([&] { return !kedi->kovaliyor; })) << d.tikX;
        EXPECT_EQ(oyun->skor(), d.yakalar ? 1 : 0) << d.tikX;
        EXPECT_EQ(skorlar.size(), d.yakalar ? 1u : 0u);
        EXPECT_EQ(cikti.say(kYakalandi1), d.yakalar ? 1 : 0);
        oyun->kapat();
        adim(1);
    }
}

TEST_F(GirisOyunuTest, ALaterThrowTakesTheChaserOverAndOnlyItsLandingCounts) {
    auto oyun = oyunYap();
    oyun->basla({dizi()});
    const auto kedi = oyun->dostlar()[0];
    ASSERT_TRUE(oyun->tikla(QPointF(299, 140))); // would be caught at 23 points
    const int ilk = kedi->nesil;
    ASSERT_TRUE(oyun->tikla(QPointF(290, 140)));
    EXPECT_EQ(kedi->nesil, ilk + 1);
    // Both land with the cat still at 276: the first scores nothing, the second scores once.
    ASSERT_TRUE(testsupport::bekle([&] { return !kedi->kovaliyor; }));
    testsupport::waitMs(200);
    EXPECT_EQ(oyun->skor(), 1);
    EXPECT_EQ(skorlar, std::vector<int>{1});
}

TEST_F(GirisOyunuTest, SequencesWithoutUsableSpeedsStillWalkAndShowAFrame) {
    // No ground speed, or one that is not positive, walks at 21 points per second (48.3 chasing); a
    // frame rate of 0 leaves the companion on its first frame instead of an endless zero-length loop.
    const std::optional<double> hizlar[] = {std::nullopt, 0.0, -5.0, std::nan("")};
    for (const auto& hiz : hizlar) {
        OyuncuDizisi d = dizi(hiz);
        d.kareHizi = 0;
        auto oyun = oyunYap();
        oyun->basla({d});
        const auto kedi = oyun->dostlar()[0];
        EXPECT_EQ(kedi->kare->animation(QStringLiteral("kareler")), nullptr);
        EXPECT_FALSE(kedi->kare->contents().isNull());
        ASSERT_TRUE(oyun->tikla(QPointF(400, 140)));
        adim(1);
        EXPECT_NEAR(x(kedi), 276 + 48.3, 1e-6);
        oyun->kapat();
    }
}

TEST_F(GirisOyunuTest, PauseFreezesTheCompanionsAndResumeContinuesWhereTheyStood) {
    auto oyun = oyunYap();
    oyun->basla({dizi(), dizi()});
    const auto kedi = oyun->dostlar()[0];
    ASSERT_TRUE(oyun->tikla(QPointF(400, 140))); // a chase from 276 to 400
    adim(0.45);                                  // the cat's fade-in began 0.1 s ago
    const double x0 = x(kedi);
    const double o0 = kedi->kok->presentation().opacity;
    EXPECT_NEAR(x0, 276 + 0.45 * 48.3, 1e-6);
    EXPECT_NEAR(o0, 0.1 / 0.3, 1e-6);

    oyun->dondur(true);
    EXPECT_TRUE(oyun->donuk());
    EXPECT_EQ(dostKat->speed(), 0);
    EXPECT_EQ(oyun->kar()->presentation().birthRate, 0);
    const double donmaAni = dostKat->timeOffset();
    const size_t toplar = efekt->sublayers().size();
    EXPECT_TRUE(oyun->tikla(QPointF(300, 140)));
    EXPECT_EQ(efekt->sublayers().size(), toplar);

    adim(5);
    EXPECT_DOUBLE_EQ(x(kedi), x0);
    EXPECT_DOUBLE_EQ(kedi->kok->presentation().opacity, o0);
    oyun->dondur(true); // a second pause changes nothing
    EXPECT_DOUBLE_EQ(dostKat->timeOffset(), donmaAni);

    oyun->dondur(false);
    EXPECT_FALSE(oyun->donuk());
    EXPECT_EQ(dostKat->speed(), 1);
    EXPECT_EQ(oyun->kar()->presentation().birthRate, 1);
    EXPECT_NEAR(x(kedi), x0, 1e-9);
    adim(0.5);
    EXPECT_NEAR(x(kedi), x0 + 0.5 * 48.3, 1e-6);
    EXPECT_NEAR(kedi->kok->presentation().opacity, 1, 1e-9);
}

TEST_F(GirisOyunuTest, CloseRemovesTheCompanionsAndNothingOfTheClosedGameActsLater) {
    testsupport::CiktiYakala cikti;
    auto oyun = oyunYap();
    oyun->basla({dizi(), dizi()});
    const auto kedi = oyun->dostlar()[0];
    const auto kopek = oyun->dostlar()[1];
    ASSERT_TRUE(oyun->tikla(QPointF(290, 140)));
    adim(0.5); // the cat reaches the ball's spot

    oyun->kapat();
    EXPECT_FALSE(oyun->calisiyor());
    EXPECT_TRUE(oyun->dostlar().empty());
    EXPECT_TRUE(dostKat->sublayers().empty());
    EXPECT_EQ(kedi->kok->superlayer(), nullptr);
    const int kediNesil = kedi->nesil, kopekNesil = kopek->nesil;

    // Past the landing and both first wander steps (0.7 s and 1.2 s).
    for (int i = 0; i < 8; ++i) {
        testsupport::waitMs(200);
        adim(0.2);
    }
    EXPECT_EQ(oyun->skor(), 0);
    EXPECT_TRUE(skorlar.empty());
    EXPECT_EQ(cikti.say(kYakalandi1), 0);
    EXPECT_EQ(kedi->nesil, kediNesil);
    EXPECT_EQ(kopek->nesil, kopekNesil);
    EXPECT_EQ(kopek->kok->animation(QStringLiteral("yuru")), nullptr);
    EXPECT_EQ(kopek->kok->animation(QStringLiteral("zipla")), nullptr);
    EXPECT_TRUE(kedi->kovaliyor);            // never resumed
    EXPECT_TRUE(efekt->sublayers().empty()); // the ball still landed and went
    EXPECT_TRUE(oyun->tikla(QPointF(300, 140)));
    EXPECT_TRUE(efekt->sublayers().empty());
}

TEST_F(GirisOyunuTest, AGameDroppedWithABallInFlightClearsTheBallAtItsLanding) {
    auto oyun = oyunYap();
    oyun->basla({dizi()});
    ASSERT_TRUE(oyun->tikla(QPointF(300, 140)));
    oyun->kapat();
    oyun.reset();
    ASSERT_EQ(efekt->sublayers().size(), 1u);
    EXPECT_TRUE(testsupport::bekle([&] { return efekt->sublayers().empty(); }));
    EXPECT_TRUE(skorlar.empty());
}

TEST_F(GirisOyunuTest, TheEndSendsTheCompanionsIntoTheFolderOnceOneAfterTheOther) {
    auto oyun = oyunYap();
    oyun->basla({dizi(), dizi()});
    const auto kedi = oyun->dostlar()[0];
    const auto kopek = oyun->dostlar()[1];
    oyun->bitir();
    EXPECT_FALSE(oyun->calisiyor());
    EXPECT_EQ(kedi->nesil, 1);
    EXPECT_EQ(kopek->nesil, 1);
    oyun->bitir();
    EXPECT_EQ(kedi->nesil, 1);
    EXPECT_EQ(kopek->nesil, 1);

    ASSERT_TRUE(testsupport::bekle([&] { return kedi->kok->animation(QStringLiteral("zipla")) != nullptr; }));
    EXPECT_TRUE(kedi->mesgul);
    EXPECT_EQ(kopek->kok->animation(QStringLiteral("zipla")), nullptr); // 0.45 s later
    ASSERT_TRUE(
        testsupport::bekle([&] { return kopek->kok->animation(QStringLiteral("zipla")) != nullptr; }));

    adim(1.1); // both jumps landed on the folder's lip
    for (const auto& c : {kedi, kopek}) {
        EXPECT_EQ(c->yuzey, GirisOyunu::klasorIndisi);
        EXPECT_TRUE(c->mesgul);
        EXPECT_EQ(c->kok->position(), QPointF(574, 143.375));
        EXPECT_NE(c->kok->animation(QStringLiteral("gir")), nullptr);
        EXPECT_EQ(c->kok->opacity(), 0);
    }
    adim(0.15); // halfway into the folder: dropping and fading
    EXPECT_LT(kedi->kok->presentation().position.y(), 143.375);
    EXPECT_GT(kedi->kok->presentation().opacity, 0.0);
    adim(0.2);
    EXPECT_EQ(kedi->kok->presentation().opacity, 0);
    EXPECT_EQ(dostKat->sublayers().size(), 2u); // invisible until the game is closed
}

TEST_F(GirisOyunuTest, ReducedMotionShowsStillCompanionsAndNoSnowAndSwallowsClicks) {
    platform::setReduceMotionOverride(true);
    auto oyun = oyunYap();
    EXPECT_TRUE(oyun->azHareket());
    ASSERT_EQ(oyun->kar()->emitterCells().size(), 1u);
    EXPECT_EQ(oyun->kar()->emitterCells()[0].birthRate, 0);

    for (const LayerPtr& l : kat->sublayers()[1]->sublayers()) // caps at full height at once
        EXPECT_EQ(l->animation(QStringLiteral("birik")), nullptr);

    oyun->basla({dizi(), dizi()});
    EXPECT_TRUE(oyun->tikla(QPointF(300, 140)));
    EXPECT_TRUE(efekt->sublayers().empty());
    testsupport::waitMs(1400); // past both first wander steps
    for (const auto& c : oyun->dostlar()) {
        EXPECT_EQ(c->kare->speed(), 0);
        EXPECT_TRUE(c->kok->animation(QStringLiteral("yuru")) == nullptr &&
                    c->kok->animation(QStringLiteral("zipla")) == nullptr);
        EXPECT_EQ(c->nesil, 0);
    }

    // The end moves them at once and only fades them.
    oyun->bitir();
    ASSERT_TRUE(testsupport::bekle([&] { return oyun->dostlar()[1]->kok->opacity() == 0; }));
    for (const auto& c : oyun->dostlar()) {
        EXPECT_EQ(c->kok->position(), QPointF(574, 143.375));
        EXPECT_EQ(c->kok->animation(QStringLiteral("zipla")), nullptr);
        EXPECT_NE(c->kok->animation(QStringLiteral("gir")), nullptr);
        EXPECT_EQ(c->kare->speed(), 0);
    }
}

TEST_F(GirisOyunuTest, TheLittleScreenIsDrawnWithGrowingCapsAndItsSky) {
    auto oyun = oyunYap();
    ASSERT_EQ(kat->sublayers().size(), 2u); // the still bezel and screen, then what moves on the screen
    const LayerPtr ekran = kat->sublayers()[1];
    EXPECT_EQ(ekran->frame(), QRectF(41, 91, 638, 234));

    // The caps: bottom-centred half a point below each edge, growing from 0.5 to 5 over 90 s.
    std::vector<QPointF> kaplar;
    for (const LayerPtr& l : ekran->sublayers())
        if (l->animation(QStringLiteral("birik"))) kaplar.push_back(l->position());
    EXPECT_EQ(kaplar, (std::vector<QPointF>{{319, 35.5}, {135, 138.5}, {463, 118.5}}));
    EXPECT_EQ(ekran->sublayers().back(), oyun->kar());

    // A picture of the little screen: ink bezel, the sky picture from the asset folder, a light dock.
    LayerHost host;
    host.resize(720, 480);
    host.rootLayer()->addSublayer(kat);
    adim(45);
    const QImage resim = host.renderImage(1, QColor(0, 0, 0));
    if (const QByteArray yol = qgetenv("GIRIS_OYUNU_RESIM"); !yol.isEmpty())
        resim.save(QString::fromUtf8(yol));
    auto piksel = [&](double sx, double sy) { return resim.pixelColor(int(sx), int(480 - sy)); };
    const QColor cerceve = piksel(38, 200);
    EXPECT_NEAR(cerceve.redF(), 0.165, 0.03);
    EXPECT_NEAR(cerceve.blueF(), 0.18, 0.03);
    const QColor dock = piksel(240, 100);
    const QColor gok = piksel(360, 260);
    EXPECT_GT(dock.lightnessF(), gok.lightnessF());
    EXPECT_GT(gok.blueF(), gok.redF()); // a winter sky, not the black background
}

// Through the scene: the production step sets the game up with the two walking sequences.
TEST_F(GirisOyunuTest, TheSceneSetsTheGameUpAndPassesTheScoreOn) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi sahne;
    std::vector<int> sahneSkorlari;
    sahne.skorDegisti = [&](int s) { sahneSkorlari.push_back(s); };
    SahneDurumu d;
    d.adim = Adim::uretim;
    sahne.guncelle(d, {});
    GirisOyunu* oyun = sahne.oyun();
    ASSERT_NE(oyun, nullptr);
    EXPECT_EQ(sahneSkorlari, std::vector<int>{0});

    const QString kuruldu = QStringLiteral("[giriş] oyun: küçük ekran kuruldu (2 dost)");
    ASSERT_TRUE(testsupport::bekle([&] { return cikti.say(kuruldu) == 1; }));
    ASSERT_EQ(oyun->dostlar().size(), 2u);
    EXPECT_EQ(oyun->dostlar()[0]->kok->position(), QPointF(276, 127));
    EXPECT_EQ(oyun->dostlar()[1]->kok->position(), QPointF(206, 230));
    EXPECT_TRUE(oyun->calisiyor());

    // A catch reaches the scene's callback.
    ASSERT_TRUE(oyun->tikla(QPointF(290, 140)));
    adim(1);
    if (const QByteArray yol = qgetenv("GIRIS_OYUNU_RESIM"); !yol.isEmpty()) {
        LayerHost host;
        host.resize(720, 480);
        host.rootLayer()->addSublayer(sahne.katman());
        host.renderImage(2, QColor(40, 50, 70)).save(QString::fromUtf8(yol) + QStringLiteral(".sahne.png"));
        sahne.katman()->removeFromSuperlayer();
    }
    ASSERT_TRUE(testsupport::bekle([&] { return sahneSkorlari.size() == 2; }));
    EXPECT_EQ(sahneSkorlari.back(), 1);

    // The making stops: paused; the next step closes the game.
    d.uretimDurdu = true;
    sahne.guncelle(d, {});
    EXPECT_TRUE(oyun->donuk());
    d.adim = Adim::gelis;
    sahne.guncelle(d, {});
    EXPECT_EQ(sahne.oyun(), nullptr);
}

TEST_F(GirisOyunuTest, TheSceneStartsAGamePausedWhenTheMakingHasStopped) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi sahne;
    SahneDurumu d;
    d.adim = Adim::uretim;
    d.uretimDurdu = true;
    sahne.guncelle(d, {});
    ASSERT_TRUE(testsupport::bekle(
        [&] { return cikti.say(QStringLiteral("[giriş] oyun: küçük ekran kuruldu (2 dost)")) == 1; }, 15000));
    ASSERT_NE(sahne.oyun(), nullptr);
    EXPECT_TRUE(sahne.oyun()->donuk());
    ASSERT_EQ(sahne.oyun()->dostlar().size(), 2u);
    const LayerPtr onOyuncular = sahne.oyun()->dostlar()[0]->kok->superlayer()->shared_from_this();
    EXPECT_EQ(onOyuncular->speed(), 0);

    // Closed while paused, then a new game: its companions live in normal time and move.
    d.adim = Adim::karsilama;
    sahne.guncelle(d, {});
    d.adim = Adim::uretim;
    d.uretimDurdu = false;
    sahne.guncelle(d, {});
    ASSERT_TRUE(testsupport::bekle(
        [&] { return cikti.say(QStringLiteral("[giriş] oyun: küçük ekran kuruldu (2 dost)")) == 2; }, 15000));
    GirisOyunu* yeni = sahne.oyun();
    ASSERT_NE(yeni, nullptr);
    EXPECT_FALSE(yeni->donuk());
    EXPECT_EQ(onOyuncular->speed(), 1);
    const auto kedi = yeni->dostlar()[0];
    ASSERT_TRUE(yeni->tikla(QPointF(330, 140)));
    const double x0 = x(kedi);
    adim(0.2);
    EXPECT_GT(x(kedi), x0);
}

TEST_F(GirisOyunuTest, SequencesArrivingAfterTheSceneMovedOnAreIgnored) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi sahne;
    SahneDurumu d;
    d.adim = Adim::uretim;
    sahne.guncelle(d, {});
    d.adim = Adim::karsilama;
    sahne.guncelle(d, {}); // before the sequences could arrive
    testsupport::waitMs(1500);
    EXPECT_EQ(sahne.oyun(), nullptr);
    for (const QString& satir : cikti.satirlar())
        EXPECT_FALSE(satir.startsWith(QStringLiteral("[giriş] oyun:"))) << satir.toStdString();
}

} // namespace

// The wandering with a fixed random source: a walk goes at least 44 points (else to the far end of its
// edge), a draw below 0.3 jumps, nobody jumps onto the folder's lip while another stands there, a jump flies
// for distance / 700 + 0.34 s (0.46 to 0.78) after a 0.1 s crouch, and the next step follows 0.25 s after
// landing, 0.9 s on the lip, where the next step is always a jump.
TEST_F(GirisOyunuTest, WanderingWithAFixedRandomSource) {
    auto oyun = oyunYap();
    oyun->basla({dizi(), dizi()});
    const auto kedi = oyun->dostlar()[0];
    const auto kopek = oyun->dostlar()[1];
    kopek->mesgul = true; // the dog stays out of it, standing on the lip for now
    kopek->yuzey = GirisOyunu::klasorIndisi;
    std::deque<double> cekilisler = {0.5, 0.1,       // walk; a target 15 points away becomes the far end
                                     0.2, 0.99, 0.5, // jump; the last candidate without the lip: window 2
                                     0.1, 0.9,  0.5, // jump; the lip is free now: the last candidate
                                     0.0, 0.5};      // from the lip: jump (no draw), to the dock
    const auto eski = GirisOyunu::rastgeleKaynagi();
    GirisOyunu::rastgeleKaynagi() = [&] {
        if (cekilisler.empty()) return 0.5;
        const double r = cekilisler.front();
        cekilisler.pop_front();
        return r;
    };
    struct Geri {
        std::function<double()> k;
        ~Geri() { GirisOyunu::rastgeleKaynagi() = k; }
    } geri{eski};

    // First step (0.7 s after the start): the walk from x 276 on the dock to its far end, 484.
    ASSERT_TRUE(testsupport::bekle([&] { return kedi->nesil == 1; }));
    EXPECT_DOUBLE_EQ(kedi->kok->position().x(), 484);
    const Animation* yuru = kedi->kok->animation(QStringLiteral("yuru"));
    ASSERT_TRUE(yuru);
    EXPECT_NEAR(yuru->duration, 208 / (50 * 0.42), 1e-6);

    // The walk's end starts the next step at once: a jump to the right window (not the occupied lip).
    adim(yuru->duration + 0.01);
    EXPECT_EQ(kedi->nesil, 2);
    EXPECT_TRUE(kedi->mesgul);
    EXPECT_EQ(kedi->kok->position(), QPointF(484, 210));
    const Animation* zipla = kedi->kok->animation(QStringLiteral("zipla"));
    ASSERT_TRUE(zipla);
    EXPECT_NEAR(zipla->duration, 0.46 + 0.2, 1e-6); // 83 points: the shortest flight

    // Landed: 0.25 s of rest, then a jump onto the lip, now free.
    kopek->yuzey = 1;
    adim(0.7);
    EXPECT_EQ(kedi->yuzey, 2);
    EXPECT_FALSE(kedi->mesgul);
    QElapsedTimer dinlenme;
    dinlenme.start();
    ASSERT_TRUE(testsupport::bekle([&] { return kedi->nesil == 3; }));
    EXPECT_GE(dinlenme.elapsed(), 240);
    EXPECT_EQ(kedi->kok->position(), QPointF(568, 143.375));
    zipla = kedi->kok->animation(QStringLiteral("zipla"));
    ASSERT_TRUE(zipla);
    EXPECT_NEAR(zipla->duration, std::hypot(84, 210 - 143.375) / 700 + 0.34 + 0.2, 1e-6);

    // On the lip: 0.9 s of rest, then always a jump (no draw for the choice), here to the dock.
    adim(0.8);
    EXPECT_EQ(kedi->yuzey, GirisOyunu::klasorIndisi);
    dinlenme.restart();
    ASSERT_TRUE(testsupport::bekle([&] { return kedi->nesil == 4; }));
    EXPECT_GE(dinlenme.elapsed(), 880);
    EXPECT_TRUE(kedi->mesgul);
    EXPECT_EQ(kedi->kok->position(), QPointF(484, 127));
    EXPECT_TRUE(cekilisler.empty());
}
