/*
 * Drives the intro scene with step snapshots and photo lists and checks where its layers end up,
 * what is on screen on the way, and what clicks and drops lead to. Most tests follow one path:
 * yap() builds the scene, guncelle() sets a target, ilerle() runs frames on a hand-driven clock,
 * then model and presentation values are compared. An accessor reaches the private state. The
 * layer engine is shared by the process, so the fixture must put its clock back. Drop tests also
 * redirect the temporary folder, and downloads wait on the real event loop with a local web
 * server.
 */
#include "Sahne/GirisSahnesi.h"

#include "Akis/FotografIndir.h"
#include "Akis/GirisAkisi.h"
#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/layers/Layers.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/FotoUretici.h"
#include "support/HeifFixture.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace platform::layers;
using Adim = GirisAkisi::Adim;

// Reaches the scene's private state: what the tests set up by hand and what they check.
struct GirisSahnesiTestErisimi {
    // A plain reference: the accessor is valid only while this scene lives, so yap() makes a new
    // one for each scene.
    GirisSahnesi& s;

    int nesil() const { return s.nesil_; }
    bool oyunBitti() const { return s.oyunBitti_; }
    bool klasorKalkik() const { return s.klasorKalkik_; }
    QPointF klasorYeri() const { return {s.klasorX_, s.klasorY_}; }
    double klasorOlcek() const { return s.klasorOlcek_; }
    LayerPtr arka() const { return s.klasorArka_; }
    LayerPtr on() const { return s.klasorOn_; }
    LayerPtr golge() const { return s.klasorGolge_; }
    LayerPtr fotoKatmani() const { return s.fotoKatmani_; }
    LayerPtr rozet() const { return s.rozet_; }
    LayerPtr oyunKatmani() const { return s.oyunKatmani_; }
    std::shared_ptr<ShapeLayer> birakmaAlani() const { return s.birakmaAlani_; }
    std::shared_ptr<EmitterLayer> karArka() const { return s.karArka_; }
    std::shared_ptr<EmitterLayer> karOn() const { return s.karOn_; }
    std::vector<LayerPtr> klasorKatmanlari() const {
        return {s.klasorArka_, s.fotoKatmani_, s.klasorOn_, s.rozet_};
    }
    // An id without a card gives a null pointer, so tests assert the result before using it.
    LayerPtr kart(const QString& id) const { return s.fotoKatmanlari_.value(id); }
    LayerPtr hapZemini(const QString& tur) const { return s.haplar_.value(tur).zemin; }
    int kartSayisi() const { return int(s.fotoKatmanlari_.size()); }
    std::pair<QPointF, double> yuva(int i, int n) const { return s.yuva(i, n); }
    std::optional<QImage> yesiliSil(const QImage& r) const { return s.yesiliSil(r); }
    void yut(double gecikme) { s.klasorYut(gecikme); }
    void kaldir(bool k) { s.klasoruKaldir(k); }

    // A seated animal of `w` × `h` points with its feet at (x, 96), and its chip centred below it.
    OyuncuPtr oturt(const QString& etiket, double x, double w, double h) {
        // Seats the animal by hand, so no sprite files are needed. It is entered in the scene's
        // own list, and its chip under the same label, because the hit test and the kind reaction
        // look there. The frame has two pixels per point: 100 × 80 points make a 200 × 160 image.
        OyuncuDizisi dizi;
        QImage kare(int(w * 2), int(h * 2), QImage::Format_ARGB32_Premultiplied);
        kare.fill(Qt::gray);
        dizi.kareler = {kare};
        dizi.boyut = QSizeF(w, h);
        auto o = std::make_shared<Oyuncu>(etiket + QStringLiteral("-otur"), dizi, 1.0, 1.0f, false);
        o->etiket = etiket;
        o->kok->setPosition(QPointF(x, 96));
        s.onOyuncular_->addSublayer(o->kok);
        s.oyuncular_.push_back(o);
        LayerPtr zemin = Layer::make();
        zemin->setBounds(QRectF(0, 0, 60, 26));
        zemin->setPosition(QPointF(x, 73));
        s.etiketler_->addSublayer(zemin);
        s.haplar_.insert(etiket, GirisSahnesi::Hap{zemin, TextLayer::make()});
        return o;
    }

    // The hit test, as a short text: "kart:<id>", "hayvan:<label>", "klasor" or "-".
    std::string hedef(QPointF p) const {
        const auto h = s.hedef(p);
        if (!h) return "-";
        switch (h->tur) {
        case GirisSahnesi::Hedef::Tur::kart:
            return "kart:" + h->id.toStdString();
        case GirisSahnesi::Hedef::Tur::hayvan:
            // An animal without a label reads "hayvan:?", which no expected text matches.
            return "hayvan:" + h->oyuncu->etiket.value_or("?").toStdString();
        case GirisSahnesi::Hedef::Tur::klasor:
            return "klasor";
        }
        // Reached only by a value outside the three kinds; the switch has no default, so the
        // compiler can warn when a kind is added.
        return "?";
    }
};

namespace {

// Only the step is set; the other fields keep their defaults, so two calls with the same step give
// equal snapshots.
SahneDurumu adimda(Adim adim) {
    SahneDurumu d;
    d.adim = adim;
    return d;
}

QImage duzResim(QColor renk, int w = 64, int h = 64) {
    QImage r(w, h, QImage::Format_ARGB32_Premultiplied);
    r.fill(renk);
    return r;
}

// A w × h picture on a pure green ground with a brown w2 × h2 "animal" in the middle.
QImage yesilResim(int w, int h, int w2, int h2) {
    QImage r = duzResim(QColor(0, 255, 0), w, h);
    QPainter p(&r);
    p.fillRect(QRect((w - w2) / 2, (h - h2) / 2, w2, h2), QColor(150, 90, 40));
    return r;
}

// Each call paints new images: the same ids come with equal pixels but in separate QImage objects.
std::vector<SahneFotosu> fotolar(std::initializer_list<const char*> idler) {
    std::vector<SahneFotosu> v;
    for (const char* id : idler)
        v.push_back({QString::fromLatin1(id), duzResim(QColor(90, 120, 200))});
    return v;
}

// Reads the presentation, which is what the screen shows in the middle of an animation. position()
// on the layer is the model, which already holds the target; many checks below depend on this
// difference.
QPointF nokta(const LayerPtr& l, const char* yol = "position") {
    return l->presentationValue(QString::fromLatin1(yol)).toPoint();
}

// The engine is one object for the whole process, so the clock and the Reduce Motion override set
// here would leak into later tests if TearDown did not undo them.
class GirisSahnesiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        platform::setReduceMotionOverride(false);
        LayerEngine::shared().setClock(&saat);
    }
    void TearDown() override {
        // The order matters: the scene goes first, one tick lets the engine deal with its removal
        // while the manual clock is still set, and then the engine lets go of the clock, which is
        // a member and dies with the fixture.
        sahne.reset();
        LayerEngine::shared().tick();
        LayerEngine::shared().setClock(nullptr);
        platform::setReduceMotionOverride(std::nullopt);
    }
    GirisSahnesi& yap(bool azHareket = false) {
        // The override comes before the constructor, so the scene is under the chosen setting from
        // its first moment. A second call in one test destroys the earlier scene, and references
        // to it become invalid.
        platform::setReduceMotionOverride(azHareket);
        sahne = std::make_unique<GirisSahnesi>();
        erisim.emplace(GirisSahnesiTestErisimi{*sahne});
        return *sahne;
    }
    // Splits the time into equal frames of at most 16 ms that add up to sn, so it does not
    // overshoot. ilerle(0.1) gives ceil(6.25) = 7 frames of about 14.3 ms; ilerle(0) still runs
    // one frame.
    void ilerle(double sn) {
        // Frames at about 60 Hz, as the display timer would run them.
        const int adim = std::max(1, int(std::ceil(sn / 0.016)));
        for (int i = 0; i < adim; ++i) {
            saat.advance(sn / adim);
            LayerEngine::shared().tick();
        }
    }
    GirisSahnesiTestErisimi& e() { return *erisim; }

    // Declared before the scene, so it is destroyed after it.
    platform::ManualClock saat{5000};
    std::unique_ptr<GirisSahnesi> sahne;
    std::optional<GirisSahnesiTestErisimi> erisim;
};

// ---- Snapshots and step set-up ----

TEST_F(GirisSahnesiTest, RepeatedSnapshotDoesNothingAndReorderedPhotosOnlyRematchTheCards) {
    GirisSahnesi& s = yap();
    const SahneDurumu foto = adimda(Adim::fotograf);
    s.guncelle(foto, fotolar({"a", "b"}));
    // nesil() counts step set-ups. It stays at 1 through the whole test, which tells a mere photo
    // match from a new set-up.
    EXPECT_EQ(e().nesil(), 1);
    ilerle(2);
    const LayerPtr a = e().kart("a"), b = e().kart("b");
    ASSERT_TRUE(a && b);
    // "a" is first of two, hence slot 0 of 2.
    EXPECT_EQ(a->position(), e().yuva(0, 2).first);

    // The same snapshot and photos again: no set-up and no matching (the card keeps a hand-made position).
    a->setPosition(QPointF(1, 1));
    s.guncelle(foto, fotolar({"a", "b"}));
    EXPECT_EQ(e().nesil(), 1);
    EXPECT_EQ(a->position(), QPointF(1, 1));

    // The same photos in another order: the cards swap slots, the step is not set up again.
    s.guncelle(foto, fotolar({"b", "a"}));
    EXPECT_EQ(e().nesil(), 1);
    EXPECT_EQ(e().kart("a"), a);
    EXPECT_EQ(a->position(), e().yuva(1, 2).first);
    EXPECT_EQ(b->position(), e().yuva(0, 2).first);
    // The model position is already the new slot; the running animation shows that the card glides
    // there and does not jump.
    EXPECT_TRUE(a->animation(QStringLiteral("position")) != nullptr);

    // A changed field is a new snapshot; a NaN progress never equals itself.
    SahneDurumu nan = foto;
    // NaN compares unequal even to itself, so this snapshot can never be filtered out as a repeat.
    // The second call below therefore matches the cards again and moves "a" from the hand-made (1,
    // 1) back to slot 1, still without a new set-up.
    nan.ilerleme = std::nan("");
    s.guncelle(nan, fotolar({"b", "a"}));
    ilerle(1);
    a->setPosition(QPointF(1, 1));
    s.guncelle(nan, fotolar({"b", "a"}));
    EXPECT_EQ(e().nesil(), 1);
    EXPECT_EQ(a->position(), e().yuva(1, 2).first);
}

TEST_F(GirisSahnesiTest, FirstSnapshotOfAFinishedArrivalPlacesTheFolderWithoutAnimation) {
    GirisSahnesi& s = yap();
    SahneDurumu d = adimda(Adim::gelis);
    // Landed and completed from the start: there is no earlier folder place to move from, and no
    // reason left to shake.
    d.hayvanIndi = true;
    d.tamamlandi = true;
    s.guncelle(d, {});
    EXPECT_EQ(e().nesil(), 1);
    EXPECT_EQ(e().klasorYeri(), QPointF(360, 96));
    for (const LayerPtr& k : e().klasorKatmanlari()) {
        EXPECT_EQ(k->position(), QPointF(360, 96));
        EXPECT_DOUBLE_EQ(k->transform().sx, 1.1);
        EXPECT_EQ(k->animation(QStringLiteral("position")), nullptr);
        EXPECT_EQ(k->animation(QStringLiteral("transform")), nullptr);
        // Shown place and model agree without a single frame having run.
        EXPECT_EQ(nokta(k), QPointF(360, 96));
    }
    // The shadow is not among the four folder layers above; its y is the folder's plus one, 96 + 1
    // = 97.
    EXPECT_EQ(e().golge()->position(), QPointF(360, 97));
    EXPECT_EQ(e().arka()->animation(QStringLiteral("titre")), nullptr);
}

TEST_F(GirisSahnesiTest, FolderPlaceAndScalePerStepSpringFromWhatIsOnScreen) {
    // One stop of the folder: the step, and the place and scale it must take there.
    struct Durak {
        Adim adim;
        double x, y, olcek;
    };
    GirisSahnesi& s = yap();
    s.guncelle(adimda(Adim::karsilama), {});
    EXPECT_EQ(e().klasorYeri(), QPointF(602, 96));
    for (const Durak d : {Durak{Adim::fotograf, 360, 96, 1.2}, Durak{Adim::uretim, 574, 95, 0.43},
                          Durak{Adim::gelis, 360, 96, 1.1}, Durak{Adim::karsilama, 602, 96, 1}}) {
        // Taken before the step changes: the shown place, which from the second stop on lies
        // somewhere along an unfinished move.
        const QPointF once = nokta(e().arka());
        s.guncelle(adimda(d.adim), {});
        for (const LayerPtr& k : e().klasorKatmanlari()) {
            EXPECT_EQ(k->position(), QPointF(d.x, d.y));
            EXPECT_DOUBLE_EQ(k->transform().sx, d.olcek);
            EXPECT_DOUBLE_EQ(k->transform().sy, d.olcek);
            // Asserted inside the loop, because without an animation the start check below would
            // compare with a jump.
            ASSERT_NE(k->animation(QStringLiteral("position")), nullptr);
        }
        EXPECT_EQ(e().golge()->position(), QPointF(d.x, d.y + 1));
        // The move starts where the folder is shown, without a jump.
        LayerEngine::shared().tick();
        EXPECT_NEAR(QLineF(nokta(e().arka()), once).length(), 0, 1e-6);
        ilerle(0.15); // the next step interrupts this move half way
    }
    // Long enough for the last spring to settle; the final stop is the welcome place again.
    ilerle(3);
    EXPECT_EQ(nokta(e().arka()), QPointF(602, 96));
}

// The shake is an extra animation under its own key, so it runs beside the move to the step's
// place. The back and the front panel carry it, the photo layer between them does not.
TEST_F(GirisSahnesiTest, ShakeOnlyWhileThePetHasNotLandedAndEveryStepSetUpStopsIt) {
    GirisSahnesi& s = yap();
    s.guncelle(adimda(Adim::gelis), {});
    EXPECT_NE(e().arka()->animation(QStringLiteral("titre")), nullptr);
    EXPECT_NE(e().on()->animation(QStringLiteral("titre")), nullptr);
    EXPECT_EQ(e().fotoKatmani()->animation(QStringLiteral("titre")), nullptr);
    ilerle(0.15); // 0.15 s into the 1.5 s cycle: between −0.045 at 0.12 s and 0.045 at 0.3 s
    // The time is one sixth of the way from 0.12 s to 0.3 s: −0.045 + 0.09 × (0.03 / 0.18) =
    // −0.03.
    EXPECT_NEAR(e().arka()->presentationValue(u"transform.rotation.z").toNumber(), -0.03, 1e-3);
    s.guncelle(adimda(Adim::karsilama), {});
    EXPECT_EQ(e().arka()->animation(QStringLiteral("titre")), nullptr);
    EXPECT_EQ(e().on()->animation(QStringLiteral("titre")), nullptr);
}

TEST_F(GirisSahnesiTest, GulpWaitsForItsDelayAndSquashesRelativeToTheFolderScale) {
    GirisSahnesi& s = yap();
    // The making step has the smallest folder, scale 0.43. A gulp that used absolute scales would
    // make it jump in size.
    s.guncelle(adimda(Adim::uretim), {});
    e().yut(0.4);
    e().yut(0.4); // a second gulp replaces the first
    // Still 0.1 s short of the delay, so the folder must show its plain scale.
    ilerle(0.3);
    EXPECT_DOUBLE_EQ(e().on()->presentation().transform.sx, 0.43);
    // Reaches 22 % of the 0.42 s gulp after its 0.4 s delay. There the folder is wider and
    // flatter: 0.43 × 1.05 = 0.4515 across and 0.43 × 0.92 = 0.3956 in height.
    ilerle(0.1 + 0.42 * 0.22);
    const LayerTransform t = e().on()->presentation().transform;
    EXPECT_NEAR(t.sx, 0.4515, 1e-3);
    EXPECT_NEAR(t.sy, 0.3956, 1e-3);
    EXPECT_EQ(e().on()->transform(), LayerTransform::scale(0.43, 0.43, 1)); // model untouched
    // The gulp ends 0.4 + 0.42 = 0.82 s after the call; at about 0.99 s its animation must be
    // gone.
    ilerle(0.5);
    EXPECT_EQ(e().on()->animation(QStringLiteral("yut")), nullptr);
}

TEST_F(GirisSahnesiTest, RaiseIsIdempotentAndTiltsTheFolderUpNineAndLightsTheDropArea) {
    GirisSahnesi& s = yap();
    s.guncelle(adimda(Adim::fotograf), {});
    e().kaldir(false); // not raised: nothing
    EXPECT_EQ(e().arka()->animation(QStringLiteral("position")), nullptr);
    e().kaldir(true);
    const auto* ilk = e().arka()->animation(QStringLiteral("position"));
    ASSERT_NE(ilk, nullptr);
    e().kaldir(true);
    // The same animation object is still there: the second raise did not start the move again,
    // which would make the folder stutter during a drag.
    EXPECT_EQ(e().arka()->animation(QStringLiteral("position")), ilk);
    for (const LayerPtr& k : e().klasorKatmanlari()) {
        // The raise is added to the step's place, 96 + 9 = 105, and multiplied into the step's
        // scale, 1.2 × 1.09 = 1.308.
        EXPECT_EQ(k->position(), QPointF(360, 105));
        EXPECT_NEAR(k->transform().sx, 1.2 * 1.09, 1e-12);
        EXPECT_DOUBLE_EQ(k->transform().rz, -0.05);
    }
    // The shadow stays where it was; it does not rise with the folder.
    EXPECT_EQ(e().golge()->position(), QPointF(360, 97));
    // The dashed outline is 2.4 wide while the folder is raised and goes back to 1.6 when it is
    // lowered.
    EXPECT_DOUBLE_EQ(e().birakmaAlani()->model().lineWidth, 2.4);
    ilerle(1.5);
    EXPECT_EQ(nokta(e().on()), QPointF(360, 105));
    e().kaldir(false);
    EXPECT_DOUBLE_EQ(e().birakmaAlani()->model().lineWidth, 1.6);
    // Lowering takes the folder back to the place of the current step, not to a stored offset.
    EXPECT_EQ(e().on()->position(), QPointF(360, 96));
}

TEST_F(GirisSahnesiTest, ReduceMotionNoSnowNoShakeOrGulpAndMovesJump) {
    {
        yap(false);
        ilerle(0.1);
        // Only 0.1 s has passed, too little for snow to build up from nothing.
        EXPECT_GT(e().karArka()->liveParticleCount(), 20); // opened with snow already spread
        EXPECT_GT(e().karOn()->liveParticleCount(), 0);
    }
    // Replaces the first scene, so the counts below belong to the new one alone.
    GirisSahnesi& s = yap(true);
    ilerle(0.1);
    EXPECT_EQ(e().karArka()->liveParticleCount(), 0);
    EXPECT_EQ(e().karOn()->liveParticleCount(), 0);
    // A second step follows at once because the first snapshot places the folder without animation
    // anyway; only the change to the arrival could have sprung.
    s.guncelle(adimda(Adim::karsilama), {});
    s.guncelle(adimda(Adim::gelis), {});
    EXPECT_EQ(e().arka()->animation(QStringLiteral("titre")), nullptr);
    EXPECT_EQ(e().arka()->animation(QStringLiteral("position")), nullptr);
    EXPECT_EQ(nokta(e().arka()), QPointF(360, 96));
    e().yut(0);
    // With reduced motion the gulp is dropped altogether, even when asked for without a delay.
    EXPECT_EQ(e().arka()->animation(QStringLiteral("yut")), nullptr);

    // Cards appear at their slots without a flight; a removed card jumps up 34 points and still fades.
    s.guncelle(adimda(Adim::fotograf), fotolar({"a", "b"}));
    const LayerPtr b = e().kart("b");
    EXPECT_EQ(b->animationKeys(), QStringList());
    // "b" is slot 1 of 2, and it is shown there before any frame has run.
    EXPECT_EQ(nokta(b), QPointF(117, 120.88));
    s.guncelle(adimda(Adim::fotograf), fotolar({"a"}));
    // The shown y is 120.88 + 34 = 154.88 at once. The fade stays, since it is no movement, and it
    // keeps the removal from being abrupt.
    EXPECT_DOUBLE_EQ(nokta(b).y(), 120.88 + 34);
    EXPECT_NE(b->animation(QStringLiteral("opacity")), nullptr);
    // The card that remains jumps to the only slot of a one-card row.
    EXPECT_EQ(nokta(e().kart("a")), QPointF(91, 122.7));
}

// The card repaints whole for every frame the scene's motion asks: its snow, walkers and game ask 30 a
// second, not the display's 60.
TEST_F(GirisSahnesiTest, SceneMotionOnScreenAsksThirtyFramesASecond) {
    // The scene must sit in a shown host, because the interval under test is that of motion on
    // screen.
    LayerHost kart;
    kart.resize(720, 480);
    kart.show();
    GirisSahnesi& s = yap();
    kart.rootLayer()->addSublayer(s.katman());
    LayerEngine& motor = LayerEngine::shared();
    for (const Adim adim : {Adim::karsilama, Adim::fotograf, Adim::uretim}) {
        SCOPED_TRACE(int(adim));
        s.guncelle(adimda(adim), {});
        ilerle(1);
        ASSERT_TRUE(motor.isTicking());
        // The interval is in milliseconds: 33 ms is about 30 frames a second, while 60 would need
        // 16.
        EXPECT_EQ(motor.frameInterval(), 33);
    }
    kart.hide();
}

// Finishing is a latch: progress 1 sets it, a lower progress leaves it set, and the next step
// set-up clears it.
TEST_F(GirisSahnesiTest, ProgressOneFinishesTheGameOnceUntilTheNextSetUp) {
    GirisSahnesi& s = yap();
    SahneDurumu d = adimda(Adim::uretim);
    s.guncelle(d, {});
    EXPECT_FALSE(e().oyunBitti());
    d.ilerleme = 1;
    s.guncelle(d, {});
    EXPECT_TRUE(e().oyunBitti());
    d.ilerleme = 0.5;
    s.guncelle(d, {});
    EXPECT_TRUE(e().oyunBitti()); // not reset: a second 1 does not finish again
    s.guncelle(adimda(Adim::gelis), {});
    EXPECT_FALSE(e().oyunBitti());
    // Outside the making step there is no game to hand out.
    EXPECT_EQ(s.oyun(), nullptr);
}

TEST_F(GirisSahnesiTest, LeavingTheMakingStepFadesTheGameLayerAndClearsItOnlyAfterwards) {
    GirisSahnesi& s = yap();
    s.guncelle(adimda(Adim::uretim), {});
    ilerle(0.5);
    // Set by hand, so that the fade has a full opacity to start from.
    e().oyunKatmani()->setOpacity(1);
    // An empty marker layer: whether it still has a parent tells when the game layer is cleared.
    const LayerPtr eski = Layer::make();
    e().oyunKatmani()->addSublayer(eski);

    s.guncelle(adimda(Adim::karsilama), {});
    // The model is 0 at once; the fade itself shows only in the presentation, checked next.
    EXPECT_EQ(e().oyunKatmani()->opacity(), 0);
    ilerle(0.1);
    EXPECT_GT(e().oyunKatmani()->presentation().opacity, 0.2);
    // While the layer is still visible its content must stay, or the game would vanish in the
    // middle of the fade.
    EXPECT_EQ(eski->superlayer(), e().oyunKatmani().get());
    // 0.3 s in all since the step change: the fade is over and its completion has emptied the
    // layer.
    ilerle(0.2);
    EXPECT_EQ(eski->superlayer(), nullptr);

    // Back in the making step before the fade ends: the late completion must not clear the new game.
    s.guncelle(adimda(Adim::uretim), {});
    ilerle(0.5);
    e().oyunKatmani()->setOpacity(1);
    s.guncelle(adimda(Adim::karsilama), {});
    // Short enough that the fade is still running when the making step returns.
    ilerle(0.05);
    s.guncelle(adimda(Adim::uretim), {});
    // Added after the return, so it plays the part of the new game's content. The 0.5 s below runs
    // past the moment the old fade would have ended, and a completion that cleared without
    // checking would take this layer with it.
    const LayerPtr yeni = Layer::make();
    e().oyunKatmani()->addSublayer(yeni);
    ilerle(0.5);
    EXPECT_EQ(yeni->superlayer(), e().oyunKatmani().get());
}

TEST_F(GirisSahnesiTest, KindChangeOnThePhotoStepReactsOnceAndLanguageChangeRebuildsChipsInPlace) {
    GirisSahnesi& s = yap();
    SahneDurumu d = adimda(Adim::fotograf);
    s.guncelle(d, {});
    // The dog is seated before the kind is set, so the change finds an animal to react.
    const OyuncuPtr kopek = e().oturt(QStringLiteral("dog"), 574, 100, 80);
    const LayerPtr eskiHap = e().hapZemini(QStringLiteral("dog"));
    // An odd opacity, so that the return to 1 can be seen as the scene's doing.
    kopek->kok->setOpacity(0.42);

    d.tur = QStringLiteral("dog");
    s.guncelle(d, fotolar({"a"}));
    EXPECT_EQ(kopek->kok->opacity(), 1);
    // The hop sits on the body layer, not on the root layer that holds the animal's place.
    EXPECT_NE(kopek->beden->animation(QStringLiteral("hop")), nullptr);

    // A later update of the photos alone is no kind change: no second hop.
    kopek->beden->removeAnimation(QStringLiteral("hop"));
    s.guncelle(d, fotolar({"a", "b"}));
    EXPECT_EQ(kopek->beden->animation(QStringLiteral("hop")), nullptr);

    // The chip text depends on the language, so the chip is built anew: another layer, the old one
    // detached, the same x. The hit test must then find the new layer, not the detached one.
    s.dilDegisti();
    const LayerPtr yeniHap = e().hapZemini(QStringLiteral("dog"));
    ASSERT_TRUE(yeniHap);
    EXPECT_NE(yeniHap, eskiHap);
    EXPECT_EQ(eskiHap->superlayer(), nullptr);
    EXPECT_DOUBLE_EQ(yeniHap->position().x(), 574);
    EXPECT_EQ(e().hedef({574, 73}), "hayvan:dog");
}

// ---- Photo cards ----

TEST_F(GirisSahnesiTest, CardSlotsFollowTheTable) {
    yap();
    // Card index, number of cards, then the expected centre in the folder layer and the tilt. The
    // last row of the table asks for the fourth of four cards and gets the same place as the third
    // of three.
    struct Yuva {
        int i, n;
        double x, y, aci;
    };
    for (const Yuva c :
         {Yuva{0, 1, 91, 122.7, -0.06}, Yuva{0, 2, 67, 121.02, -0.12}, Yuva{1, 2, 117, 120.88, 0.1},
          Yuva{0, 3, 55, 120.18, -0.15}, Yuva{1, 3, 90, 122.63, 0.03}, Yuva{2, 3, 125, 120.32, 0.15},
          Yuva{3, 4, 125, 120.32, 0.15}}) {
        const auto [p, aci] = e().yuva(c.i, c.n);
        // The coordinates are sums of decimal fractions, so they are compared within a tiny
        // tolerance; the tilt is compared as it stands.
        EXPECT_NEAR(p.x(), c.x, 1e-9) << c.i << "/" << c.n;
        EXPECT_NEAR(p.y(), c.y, 1e-9) << c.i << "/" << c.n;
        EXPECT_DOUBLE_EQ(aci, c.aci);
    }
}

TEST_F(GirisSahnesiTest, CardsFlyInGlideAndFloatAwayAndTheBadgeFollowsTheCount) {
    GirisSahnesi& s = yap();
    const SahneDurumu foto = adimda(Adim::fotograf);
    s.guncelle(foto, {});
    ilerle(0.3);
    // The model opacity is 1 from the start; the 0.35 s wait exists only in the animation, so at
    // 0.3 s the badge is still invisible on screen.
    EXPECT_EQ(e().rozet()->opacity(), 1);
    EXPECT_LT(e().rozet()->presentation().opacity, 0.01); // the badge waits 0.35 s with no photos
    ilerle(0.4);

    // A dropped photo starts its flight at the drop point.
    QMimeData veri;
    // The file need not exist: the callback does nothing here, and the card comes from the photo
    // list given next. The drop only leaves its point behind as the start of the flight.
    veri.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
    s.fotoBirakildi = [](const QList<QUrl>&) {};
    ASSERT_TRUE(s.performDragOperation(veri, QPointF(300, 300)));
    s.guncelle(foto, fotolar({"a"}));
    const LayerPtr a = e().kart("a");
    ASSERT_TRUE(a);
    LayerEngine::shared().tick();
    // The drop point is in scene coordinates while cards live in the photo layer, which is moved
    // and scaled with the folder, so it has to be converted before comparing.
    const QPointF basta = e().fotoKatmani()->convertPoint(QPointF(300, 300), s.katman().get());
    EXPECT_NEAR(QLineF(nokta(a), basta).length(), 0, 0.5);
    // The flight starts at one and a half times the size, while the model already holds the slot
    // and tilt the card will land on.
    EXPECT_NEAR(a->presentation().transform.sx, 1.5, 1e-6);
    EXPECT_EQ(a->position(), QPointF(91, 122.7));
    EXPECT_DOUBLE_EQ(a->transform().rz, -0.06);
    ilerle(1);
    EXPECT_EQ(nokta(a), QPointF(91, 122.7));

    // Two more, added through the dialog: they start above the folder; three photos hide the badge.
    s.guncelle(foto, fotolar({"a", "b", "c"}));
    // The folder gulps once, as the last of the new cards lands: the later gulp replaces the earlier one.
    const Animation* yut = e().arka()->animation(QStringLiteral("yut"));
    ASSERT_NE(yut, nullptr);
    // The gulp is timed to the last landing: two stagger steps of 0.05 s plus 0.36 s of flight
    // make 0.46 s from now.
    EXPECT_NEAR(yut->beginTime - e().arka()->currentTime(), 2 * 0.05 + 0.36, 1e-9);
    LayerEngine::shared().tick();
    // x 75 is the folder's middle line in the photo layer's coordinates, and y 220 lies well above
    // the slots at about 120.
    EXPECT_NEAR(QLineF(nokta(e().kart("b")), QPointF(75, 220)).length(), 0, 0.5);
    EXPECT_EQ(e().rozet()->opacity(), 0);
    ilerle(1.5);

    // Removing the middle one: the others glide to the two-card slots, the removed one floats up and goes.
    const LayerPtr b = e().kart("b");
    // With "b" gone, "c" moves from slot 2 of 3 to slot 1 of 2, while "b" heads for y 122.63 + 34
    // = 156.63. The scene forgets "b" at once, yet its layer stays attached until the fade ends,
    // between 0.1 s and 0.3 s from here.
    s.guncelle(foto, fotolar({"a", "c"}));
    EXPECT_EQ(e().kartSayisi(), 2);
    EXPECT_EQ(e().kart("c")->position(), QPointF(117, 120.88));
    EXPECT_NE(e().kart("c")->animation(QStringLiteral("position")), nullptr);
    EXPECT_DOUBLE_EQ(b->position().y(), 122.63 + 34);
    // Two photos are fewer than three, so the badge comes back.
    EXPECT_EQ(e().rozet()->opacity(), 1);
    ilerle(0.1);
    EXPECT_EQ(b->superlayer(), e().fotoKatmani().get());
    ilerle(0.2);
    EXPECT_EQ(b->superlayer(), nullptr);

    // Any other step: every card leaves.
    s.guncelle(adimda(Adim::uretim), fotolar({"a", "c"}));
    EXPECT_EQ(e().kartSayisi(), 0);
    ilerle(0.5);
    EXPECT_TRUE(e().fotoKatmani()->sublayers().empty());
}

TEST_F(GirisSahnesiTest, GreenKeyCutsOutTheAnimalAndLeavesOtherPicturesAlone) {
    yap();
    // An animal 30 pixels wide on a green screen: keyed and cropped with a 4-pixel margin.
    const auto kesik = e().yesiliSil(yesilResim(100, 80, 30, 20));
    ASSERT_TRUE(kesik.has_value());
    EXPECT_EQ(kesik->size(), QSize(29 + 8, 19 + 8)); // box from first to last kept column/row, plus margins
    // The corner lies in the margin, on former green ground, and must be fully transparent.
    EXPECT_EQ(qAlpha(kesik->pixel(0, 0)), 0);
    const QColor hayvan = kesik->pixelColor(kesik->width() / 2, kesik->height() / 2);
    EXPECT_EQ(hayvan.alpha(), 255);
    EXPECT_EQ(hayvan.red(), 150);
    EXPECT_EQ(hayvan.green(), 90); // not greener than red: no spill change

    // A wide animal: the margin is a twelfth of its width.
    const auto genis = e().yesiliSil(yesilResim(200, 100, 121, 40));
    ASSERT_TRUE(genis.has_value());
    // First to last column is 120, a twelfth of that is 10, and the margin is added on both sides:
    // 140.
    EXPECT_EQ(genis->width(), 120 + 2 * 10);

    // Spill: a greenish pixel that stays has its green pulled down.
    QImage yesilimsi = yesilResim(40, 40, 20, 20);
    // Inside the brown block, which covers 10 to 29 in both directions, so this pixel changes
    // neither the box nor the margin.
    yesilimsi.setPixelColor(20, 20, QColor(100, 150, 60));
    const auto dokulme = e().yesiliSil(yesilimsi);
    ASSERT_TRUE(dokulme.has_value());
    // t = (150 − 100 − 35) / 60 = 0.25 keeps 0.75 of it; green 100 + ⌊50 × 0.15⌋ = 107, premultiplied.
    const uchar* px = dokulme->constScanLine(20 - 10 + 4) + 4 * (20 - 10 + 4);
    EXPECT_EQ(dokulme->format(), QImage::Format_RGBA8888_Premultiplied);
    // The bytes are in the order red, green, blue, alpha, each colour multiplied by 0.75: 100
    // gives 75, 107 gives 80, 60 gives 45, and the alpha is 0.75 × 255 = 191.
    EXPECT_EQ(int(px[0]), 75);
    EXPECT_EQ(int(px[1]), 80);
    EXPECT_EQ(int(px[2]), 45);
    EXPECT_EQ(int(px[3]), 191);

    // Not green-screen pictures.
    EXPECT_FALSE(e().yesiliSil(yesilResim(8, 40, 4, 4)).has_value());             // too narrow
    EXPECT_FALSE(e().yesiliSil(duzResim(QColor(200, 120, 80))).has_value());      // no green
    EXPECT_FALSE(e().yesiliSil(duzResim(QColor(0, 255, 0), 40, 40)).has_value()); // nothing kept
    // A strip of green is not yet a green screen: at 15 % of the area the picture must be left as
    // it is, or a photo with a lawn would lose parts.
    QImage az = duzResim(QColor(200, 120, 80), 100, 100);
    QPainter(&az).fillRect(QRect(0, 0, 100, 15), QColor(0, 255, 0)); // 15 % green
    EXPECT_FALSE(e().yesiliSil(az).has_value());
}

// ---- Input ----

TEST_F(GirisSahnesiTest, HitTestFindsCardsAnimalsChipsAndTheFolder) {
    GirisSahnesi& s = yap();
    s.guncelle(adimda(Adim::fotograf), fotolar({"a"}));
    // Lets the card finish its flight, so that it is hit at its slot.
    ilerle(1);
    // Feet at y 96 and a size of 100 × 80 put the cat's frame at x 98 to 198 and y 96 to 176. The
    // point (100, 140) is thus inside the frame but within the trimmed edge.
    const OyuncuPtr kedi = e().oturt(QStringLiteral("cat"), 148, 100, 80);
    // The card's centre (91, 122.7) in the folder layer is (379.2, 221.64) in the scene (scale 1.2 about
    // (360, 96)); the front panel's edge less 2 is at y 205.24.
    struct Durum {
        QPointF p;
        const char* beklenen;
    };
    for (const Durum d : {Durum{{379, 240}, "kart:a"},     // card above the folder's edge
                          Durum{{379, 200}, "klasor"},     // the card's part inside the folder
                          Durum{{148, 140}, "hayvan:cat"}, // the animal's body
                          Durum{{100, 140}, "-"},          // beside the animal: 14 points trimmed
                          Durum{{148, 73}, "hayvan:cat"},  // its chip
                          Durum{{250, 100}, "klasor"},     // the drop box, beside the folder
                          Durum{{50, 400}, "-"}}) {        // empty background
        EXPECT_EQ(e().hedef(d.p), d.beklenen) << d.p.x() << "," << d.p.y();
    }
    // A busy animal cannot be hit on its body.
    kedi->mesgul = true;
    EXPECT_EQ(e().hedef({148, 140}), "-");
    EXPECT_EQ(e().hedef({148, 73}), "hayvan:cat"); // the chip still names its animal

    // Clicks: the card removes its photo, the folder opens the picker, the background drags the window.
    QStringList silinen;
    int klasor = 0;
    // The click only reports the id; the card stays until a photo list without it arrives.
    s.fotoSilindi = [&](const QString& id) { silinen << id; };
    s.klasorTiklandi = [&] { ++klasor; };
    // true means the scene has used the click; false leaves it to the window, which can then be
    // dragged.
    EXPECT_TRUE(s.mouseDown({379, 240}));
    EXPECT_TRUE(s.mouseDown({379, 200}));
    EXPECT_FALSE(s.mouseDown({50, 400}));
    EXPECT_EQ(silinen, QStringList{QStringLiteral("a")});
    EXPECT_EQ(klasor, 1);
    // A click on the folder also makes it gulp.
    EXPECT_NE(e().arka()->animation(QStringLiteral("yut")), nullptr);

    // Outside the photo step neither the folder nor the drop box is a target.
    s.guncelle(adimda(Adim::karsilama), {});
    // The same point was the drop box in the photo step, so the target depends on the step and not
    // on the place alone.
    EXPECT_EQ(e().hedef({250, 100}), "-");
    EXPECT_FALSE(s.mouseDown({250, 100}));
}

TEST_F(GirisSahnesiTest, CursorOverTheLittleScreenAndOverTargets) {
    GirisSahnesi& s = yap();
    std::vector<Qt::CursorShape> imlecler;
    // Records every request in order. Comparing the whole list below also shows that the step
    // change between the moves asks for no cursor of its own.
    s.imlecIstendi = [&](Qt::CursorShape c) { imlecler.push_back(c); };
    s.guncelle(adimda(Adim::uretim), {});
    s.mouseMoved({100, 100});
    s.mouseMoved({20, 100});
    s.guncelle(adimda(Adim::fotograf), {});
    // The folder is a target again in the photo step, so the hand returns; leaving the scene must
    // bring the arrow back.
    s.mouseMoved({360, 150});
    s.mouseExited();
    EXPECT_EQ(imlecler, (std::vector<Qt::CursorShape>{Qt::PointingHandCursor, Qt::ArrowCursor,
                                                      Qt::PointingHandCursor, Qt::ArrowCursor}));
}

// The temporary folder of the process is moved into one owned by the test, so the folders that
// drops create can be counted and disappear with it. Each callback call is kept as one entry,
// which lets tests tell one call with three files from three calls.
class GirisSahnesiBirakmaTest : public GirisSahnesiTest {
protected:
    void SetUp() override {
        GirisSahnesiTest::SetUp();
        ASSERT_TRUE(gecici.isValid());
        // Saved before it is overwritten; a null array means the variable was not set at all,
        // which TearDown must restore by unsetting it, not by setting it empty.
        eskiTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", gecici.path().toLocal8Bit());
        GirisSahnesi& s = yap();
        s.fotoBirakildi = [this](const QList<QUrl>& u) { cagrilar.push_back(u); };
        s.guncelle(adimda(Adim::fotograf), {});
    }
    void TearDown() override {
        if (eskiTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", eskiTmp);
        // Last, because it destroys the scene and gives the engine its own clock back.
        GirisSahnesiTest::TearDown();
    }
    QStringList birakmaKlasorleri() const {
        return QDir(gecici.path()).entryList({QStringLiteral("tamsel-birakilan-*")}, QDir::Dirs);
    }

    QTemporaryDir gecici;
    QByteArray eskiTmp;
    std::vector<QList<QUrl>> cagrilar;
};

TEST_F(GirisSahnesiBirakmaTest, LocalFilesArriveInOneCallOthersAreIgnored) {
    GirisSahnesi& s = *sahne;
    QMimeData veri;
    const QList<QUrl> yerel{QUrl::fromLocalFile(QStringLiteral("/x/1.jpg")),
                            QUrl::fromLocalFile(QStringLiteral("/x/2.png")),
                            QUrl::fromLocalFile(QStringLiteral("/x/3.heic"))};
    // QUrl counts a file: address with a host name as a local file too, so the share must be told
    // apart by its host. The https address is passed over as well, since local files are present.
    veri.setUrls({yerel[0], QUrl(QStringLiteral("https://example.invalid/a.jpg")), yerel[1],
                  QUrl(QStringLiteral("file://fileserver.invalid/share/b.jpg")), yerel[2]});
    EXPECT_TRUE(s.draggingEntered(veri));
    EXPECT_TRUE(e().klasorKalkik());
    EXPECT_TRUE(s.draggingUpdated());
    // A drop ends the drag, so the folder must come down without a draggingExited().
    EXPECT_TRUE(s.performDragOperation(veri, {300, 200}));
    EXPECT_FALSE(e().klasorKalkik());
    ASSERT_EQ(cagrilar.size(), 1u);
    // The files keep the order of the drag.
    EXPECT_EQ(cagrilar[0], yerel);

    // Only addresses of other schemes and text: nothing usable.
    QMimeData uzak;
    uzak.setUrls({QUrl(QStringLiteral("ftp://example.invalid/a.jpg")),
                  QUrl(QStringLiteral("data:image/png;base64,AA"))});
    uzak.setText(QStringLiteral("merhaba"));
    EXPECT_FALSE(s.performDragOperation(uzak, {300, 200}));
    EXPECT_EQ(cagrilar.size(), 1u);
    // A refused drop must not leave an empty folder behind.
    EXPECT_TRUE(birakmaKlasorleri().isEmpty());
}

TEST_F(GirisSahnesiBirakmaTest, ImageDataBecomesATiffInAFreshPrivateFolder) {
    GirisSahnesi& s = *sahne;
    QMimeData veri;
    veri.setImageData(duzResim(QColor(10, 200, 30), 40, 30));
    const bool tiffVar = QImageWriter::supportedImageFormats().contains("tiff");
    // The answer has to match what this Qt can write: without a TIFF writer the drop is refused,
    // not accepted and lost.
    ASSERT_EQ(s.performDragOperation(veri, {300, 200}), tiffVar);
    if (!tiffVar) GTEST_SKIP() << "no TIFF writer: the drop is refused";
    ASSERT_TRUE(s.performDragOperation(veri, {300, 200}));

    ASSERT_EQ(cagrilar.size(), 2u);
    // Both drops use the same file name, so a shared folder would let the second overwrite the
    // first.
    const QStringList klasorler = birakmaKlasorleri();
    ASSERT_EQ(klasorler.size(), 2); // one folder per drop
    for (const QList<QUrl>& c : cagrilar) {
        ASSERT_EQ(c.size(), 1);
        const QFileInfo dosya(c[0].toLocalFile());
        EXPECT_EQ(dosya.fileName(), QStringLiteral("resim.tiff"));
        EXPECT_TRUE(klasorler.contains(dosya.dir().dirName()));
        // The mask covers the read, write and execute bits of the group and of others; for a
        // private folder all of them are off.
        EXPECT_EQ(QFileInfo(dosya.path()).permissions() & 0x0077, 0) << "not private";
        QImageReader okuyucu(dosya.filePath());
        EXPECT_EQ(okuyucu.format(), "tiff");
        EXPECT_EQ(okuyucu.read().size(), QSize(40, 30));
    }
}

TEST_F(GirisSahnesiBirakmaTest, OneBitAndPaletteImageDataKeepTheirColours) {
    if (!QImageWriter::supportedImageFormats().contains("tiff")) GTEST_SKIP() << "no TIFF writer";
    // A 1-bit picture whose two colours are neither black nor white, and a palette picture.
    QImage ikiRenk(16, 8, QImage::Format_Mono);
    ikiRenk.setColorTable({qRgb(200, 30, 40), qRgb(20, 60, 220)});
    ikiRenk.fill(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            ikiRenk.setPixel(x, y, 1);
    QImage palet(16, 8, QImage::Format_Indexed8);
    palet.setColorTable({qRgb(250, 200, 10), qRgb(10, 180, 90), qRgb(120, 0, 160)});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            palet.setPixel(x, y, uint(x / 6));

    for (const QImage& resim : {ikiRenk, palet}) {
        QMimeData veri;
        veri.setImageData(resim);
        // Emptied for each picture, so that the count of one below belongs to this drop.
        cagrilar.clear();
        ASSERT_TRUE(sahne->performDragOperation(veri, {300, 200}));
        ASSERT_EQ(cagrilar.size(), 1u);
        const QImage okunan = QImage(cagrilar[0][0].toLocalFile()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(okunan.size(), resim.size());
        // Columns 7 and 8 lie on both sides of the two-colour border, and 0, 7 and 13 reach all
        // three palette colours. RGB32 stores a full alpha byte, hence the mask on the expected
        // side.
        for (const QPoint p : {QPoint(0, 0), QPoint(7, 3), QPoint(8, 3), QPoint(13, 7)})
            EXPECT_EQ(okunan.pixel(p), resim.pixel(p) | 0xFF000000u) << p.x() << "," << p.y();
    }
}

TEST_F(GirisSahnesiBirakmaTest, OnlyFilesPicturesAndWebAddressesAreOfferedACopy) {
    GirisSahnesi& s = *sahne;
    QMimeData yazi, uzak, web, resim;
    yazi.setText(QStringLiteral("merhaba"));
    uzak.setUrls({QUrl(QStringLiteral("ftp://example.invalid/a.jpg"))});
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/a.jpg"))});
    resim.setImageData(duzResim(QColor(10, 200, 30), 20, 20));
    // A web address is accepted on entry although its content is not known yet; ftp and plain text
    // are turned down at once.
    const std::pair<const QMimeData*, bool> durumlar[] = {
        {&yazi, false}, {&uzak, false}, {&web, true}, {&resim, true}};
    for (const auto& [veri, alinir] : durumlar) {
        EXPECT_EQ(s.draggingEntered(*veri), alinir);
        EXPECT_EQ(e().klasorKalkik(), alinir) << "the folder rises only for a usable drag";
        // Called after refused drags too: lowering a folder that was never raised must do no harm.
        s.draggingExited();
        EXPECT_FALSE(e().klasorKalkik());
    }
}

namespace {

// A web server on 127.0.0.1 that answers each path with fixed bytes and a content type.
class YerelWeb {
public:
    explicit YerelWeb(std::map<QByteArray, std::pair<QByteArray, QByteArray>> yollar)
        : yollar_(std::move(yollar)) {
        // No port is given, so the system picks a free one and parallel test runs do not collide;
        // adres() puts it into the address.
        EXPECT_TRUE(sunucu_.listen(QHostAddress::LocalHost));
        QObject::connect(&sunucu_, &QTcpServer::newConnection, &sunucu_, [this] {
            while (QTcpSocket* b = sunucu_.nextPendingConnection()) {
                QObject::connect(b, &QTcpSocket::readyRead, b, [this, b] {
                    // A request may arrive in several pieces, so the bytes are collected per
                    // connection and answered only once the blank line that ends the headers is
                    // there.
                    gelen_[b] += b->readAll();
                    if (!gelen_[b].contains("\r\n\r\n")) return;
                    // The second word of the request line is the path: "GET /a.png HTTP/1.1" gives
                    // "/a.png".
                    const QByteArray yol = gelen_[b].split(' ').value(1);
                    const auto it = yollar_.find(yol);
                    const QByteArray durum = it == yollar_.end() ? "404 Not Found" : "200 OK";
                    // An unknown path gets an empty type and body along with the 404.
                    const auto [tur, govde] =
                        it == yollar_.end() ? std::pair<QByteArray, QByteArray>() : it->second;
                    b->write("HTTP/1.1 " + durum + "\r\nContent-Type: " + tur + "\r\nContent-Length: " +
                             QByteArray::number(govde.size()) + "\r\nConnection: close\r\n\r\n" + govde);
                    // Closes only after the pending bytes are written, so the answer is not cut
                    // short.
                    b->disconnectFromHost();
                });
            }
        });
    }
    QUrl adres(const char* yol) const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1%2").arg(sunucu_.serverPort()).arg(QLatin1String(yol)));
    }

private:
    QTcpServer sunucu_;
    // Path to content type and body, in that order.
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> yollar_;
    std::map<QTcpSocket*, QByteArray> gelen_;
};

// Encodes a plain picture of g × y pixels in memory, so the server has real PNG bytes to send.
QByteArray pngBaytlari(int g, int y) {
    QByteArray b;
    QBuffer t(&b);
    t.open(QIODevice::WriteOnly);
    duzResim(QColor(200, 120, 40), g, y).save(&t, "PNG");
    return b;
}

} // namespace

TEST_F(GirisSahnesiBirakmaTest, AWebImageAddressIsFetchedAndANonImageIsRefusedWithThePhotoMessage) {
    const QString veriKlasoru = testsupport::veriKlasoruHazirla();
    GirisAkisi akis;
    GirisSahnesi& s = *sahne;
    // Joins the scene to the flow by hand: a refused download must end up as the flow's message
    // about the photo.
    s.fotoAlinamadi = [&akis](const QString& ad) { akis.fotoAcilamadi(ad); };
    YerelWeb web({{"/foto/kedi.png", {"image/png", pngBaytlari(200, 150)}},
                  {"/sayfa.jpg", {"text/html", "<html><body>bir sayfa</body></html>"}}});

    QMimeData resim;
    // Set as raw text/uri-list data, the form in which a drag carries addresses: encoded, one to a
    // line, ending in CR LF.
    resim.setData(QStringLiteral("text/uri-list"), web.adres("/foto/kedi.png").toEncoded() + "\r\n");
    EXPECT_TRUE(s.draggingEntered(resim));
    // The drop is accepted before the download is done; the file reaches the callback later,
    // through the event loop.
    ASSERT_TRUE(s.performDragOperation(resim, {300, 200}));
    ASSERT_TRUE(testsupport::bekle([&] { return !cagrilar.empty(); }));
    ASSERT_EQ(cagrilar[0].size(), 1);
    const QFileInfo dosya(cagrilar[0][0].toLocalFile());
    // The file is named after the last part of the address.
    EXPECT_EQ(dosya.fileName(), QStringLiteral("kedi.png"));
    EXPECT_TRUE(dosya.path().contains(QStringLiteral("tamsel-birakilan-")));
    EXPECT_EQ(QImageReader(dosya.filePath()).size(), QSize(200, 150));

    testsupport::CiktiYakala out;
    QMimeData sayfa;
    // The name ends in .jpg but the server sends HTML, so neither the ending nor the accepted drop
    // may decide that this is a picture.
    sayfa.setData(QStringLiteral("text/uri-list"), web.adres("/sayfa.jpg").toEncoded() + "\r\n");
    // Still true: at this moment nobody knows what the address holds, so the refusal can only come
    // later, as the message.
    ASSERT_TRUE(s.performDragOperation(sayfa, {300, 200}));
    ASSERT_TRUE(testsupport::bekle([&] { return akis.uyari().has_value(); }));
    EXPECT_EQ(*akis.uyari(), QStringLiteral("This file couldn't be opened as a photo."));
    EXPECT_EQ(out.say(QStringLiteral("[giriş] fotoğraf açılamadı: sayfa.jpg")), 1);
    EXPECT_EQ(cagrilar.size(), 1u) << "nothing of the page is handed on";
    for (const QString& k : birakmaKlasorleri())
        EXPECT_FALSE(QFileInfo::exists(gecici.path() + "/" + k + "/sayfa.jpg")) << "a non-image is not kept";
}

TEST(FotografIndirici, OnlyHttpAndAPictureWithinTheCapAreKept) {
    testsupport::ensureQtApp();
    QTemporaryDir klasor;
    // A phone photo is known by its container; one that claims a picture no camera makes is refused.
    ASSERT_TRUE(testsupport::writeHeic(testsupport::dortluResim(64, 48), klasor.filePath("k.heic")));
    QFile heic(klasor.filePath("k.heic"));
    ASSERT_TRUE(heic.open(QIODevice::ReadOnly));
    const QByteArray telefon = heic.readAll();
    // Both HEIC answers carry the same photo; one has its header changed to claim 16000 × 16000,
    // which is 256 million pixels to make room for when decoding.
    YerelWeb web({{"/a.png", {"image/png", pngBaytlari(300, 300)}},
                  {"/t.heic", {"image/heic", telefon}},
                  {"/dev.heic", {"image/heic", testsupport::withDeclaredSize(telefon, 16000, 16000)}}});
    FotografIndirici indirici;
    std::vector<std::optional<QString>> sonuclar;
    // Turns the callback into a return value: it notes how many results there are, starts the
    // download and runs the event loop until one more has come. An empty result means the address
    // was refused or the content not kept.
    auto al = [&](const QUrl& adres) {
        const size_t once = sonuclar.size();
        indirici.indir(adres, klasor.path(), [&](std::optional<QString> d) { sonuclar.push_back(d); });
        EXPECT_TRUE(testsupport::bekle([&] { return sonuclar.size() > once; }));
        return sonuclar.back();
    };
    EXPECT_TRUE(al(web.adres("/a.png")));
    EXPECT_TRUE(al(web.adres("/t.heic")));
    EXPECT_FALSE(al(web.adres("/dev.heic")));
    EXPECT_FALSE(al(web.adres("/yok.png"))) << "404";
    EXPECT_FALSE(al(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(al(QUrl(QStringLiteral("ftp://127.0.0.1/a.png"))));
    // The same address succeeded above, so the lower cap is what makes it fail now. The earlier
    // file is removed first, or its presence would hide whether a partial one was left behind.
    indirici.enCokBayt = 1000;
    QFile::remove(klasor.filePath("a.png"));
    EXPECT_FALSE(al(web.adres("/a.png"))) << "over the size cap";
    EXPECT_FALSE(QFile::exists(klasor.filePath("a.png")));
    // Hard cases for a file name: %2F decodes to a slash and would lead out of the folder, the
    // second address has no name at all, and the third is only dots. Each must still give a name
    // that is not empty, has no slash and does not begin with a dot.
    for (const char* adres :
         {"https://x.invalid/a/..%2F..%2Fb%20c.jpg?x=1", "https://x.invalid/", "https://x.invalid/.."}) {
        const QString ad = FotografIndirici::dosyaAdi(QUrl(QString::fromLatin1(adres)));
        EXPECT_FALSE(ad.isEmpty() || ad.contains(QLatin1Char('/')) || ad.startsWith(QLatin1Char('.')))
            << adres;
    }
}

TEST_F(GirisSahnesiBirakmaTest, OtherStepsRefuseTheDrag) {
    GirisSahnesi& s = *sahne;
    QMimeData veri;
    veri.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/1.jpg"))});
    // SetUp leaves the scene in the photo step, so each round is a real step change.
    for (Adim adim : {Adim::karsilama, Adim::uretim, Adim::gelis}) {
        s.guncelle(adimda(adim), {});
        EXPECT_FALSE(s.draggingEntered(veri));
        EXPECT_FALSE(e().klasorKalkik());
        // The move over the scene and the drop are checked as well, even though the entry was
        // refused: each call must look at the step for itself.
        EXPECT_FALSE(s.draggingUpdated());
        EXPECT_FALSE(s.performDragOperation(veri, {300, 200}));
    }
    EXPECT_TRUE(cagrilar.empty());
}

// ---- Picture ----

TEST_F(GirisSahnesiTest, PhotoStepWithCardsRenders) {
    GirisSahnesi& s = yap();
    LayerHost host;
    host.resize(720, 480);
    host.rootLayer()->addSublayer(s.katman());
    std::vector<SahneFotosu> f = fotolar({"a", "b"});
    // Gives the second card a green ground, so the key is tested through the whole path to the
    // screen.
    f[1].resim = yesilResim(120, 120, 50, 70);
    s.guncelle(adimda(Adim::fotograf), f);
    // The cards must have landed, as the sample points below are computed from their slots.
    ilerle(2);
    const QImage resim = host.renderImage(1, QColor(40, 60, 90));
    ASSERT_EQ(resim.size(), QSize(720, 480));
    // With the variable set, the picture is also saved for a look by eye; the checks do not depend
    // on it.
    if (const QByteArray yol = qgetenv("GIRIS_SAHNESI_RESMI"); !yol.isEmpty())
        resim.save(QString::fromLocal8Bit(yol));

    // Scene coordinates count y from the bottom and image rows from the top: y 130 is row 350.
    const auto renk = [&](double x, double y) { return resim.pixelColor(int(x), int(480 - y)); };
    // The folder's front panel, in the middle below the cards: warm orange.
    const QColor on = renk(360, 130);
    // Loose bounds, since the panel is shaded and its exact colour is not the point.
    EXPECT_GT(on.red(), 200);
    EXPECT_LT(on.blue(), 160);
    // The first card (plain blue photo) above the folder's edge, at (67, 121.02) of the folder layer.
    const QColor kart = renk(360 + (67 - 75) * 1.2, 96 + (132 - 18) * 1.2);
    EXPECT_GT(kart.blue(), 170);
    EXPECT_LT(kart.red(), 120);
    // The keyed card shows the cream ground, not green.
    const QColor krem = renk(360 + (117 + 15 - 75) * 1.2, 96 + (132 - 18) * 1.2);
    EXPECT_LT(krem.green(), krem.red() + 10);
    // The dashed drop area shows on the photo step; the background stays elsewhere.
    EXPECT_EQ(renk(700, 460), QColor(40, 60, 90));
}

} // namespace
