/*
 * Drives Oyuncu with a hand-moved clock and checks which frame it shows, how its layers are
 * stacked and what rectangle cerceve() reports. Most tests build a sequence with dizi(), step time
 * with ileri() and read the result back from the presented layers. The clock has to be in the
 * shared LayerEngine before an Oyuncu is built, which SetUp sees to, or the timings would not be
 * repeatable.
 */
#include "Sahne/Oyuncu.h"

#include "Platform/MediaClock.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace platform::layers;

namespace {

// A sequence whose frames carry their index in the red channel.
OyuncuDizisi dizi(int kare, double kareHizi, bool ileriGeri = false, double merkez = 0.5,
                  QSizeF boyut = {100, 90}) {
    OyuncuDizisi d;
    for (int i = 0; i < kare; ++i) {
        QImage im(4, 4, QImage::Format_ARGB32_Premultiplied);
        // Steps of 10 leave room for indices 0 to 25 before red passes 255; frame 7 is stored as
        // 70 and read back as 70 / 10 = 7.
        im.fill(QColor(10 * i, 0, 0));
        d.kareler.append(im);
    }
    d.kareHizi = kareHizi;
    d.ileriGeri = ileriGeri;
    d.merkez = merkez;
    d.boyut = boyut;
    return d;
}

class OyuncuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        LayerEngine::shared().setClock(&saat);
    }
    // The engine is shared by the whole process, so it has to let go of saat before the fixture
    // and its clock are destroyed.
    void TearDown() override { LayerEngine::shared().setClock(nullptr); }

    // The frame shown now (its index), -1 for none.
    static int gosterilen(const Oyuncu& o) {
        const QImage im = o.govde->presentation().contents;
        return im.isNull() ? -1 : qRed(im.pixel(0, 0)) / 10;
    }
    void ileri(double dt) {
        saat.advance(dt);
        LayerEngine::shared().tick();
    }

    platform::ManualClock saat{1000};
};

} // namespace

TEST_F(OyuncuTest, HitFrameAccountsForFacingAndFeetPosition) {
    struct Durum {
        double yon, merkez;
        QPointF konum;
        QRectF beklenen;
    };
    // The feet stay on konum.x and merkez is mirrored with the body: facing 1 the left edge is 200
    // - 0.3 * 100 = 170, facing -1 it is 200 - 0.7 * 100 = 130.
    const Durum durumlar[] = {
        {-1, 0.3, {200, 96}, {130, 96, 100, 90}},
        {1, 0.3, {200, 96}, {170, 96, 100, 90}},
        {1, 0.5, {0, 0}, {-50, 0, 100, 90}},
        {-1, 0.5, {10, 20}, {-40, 20, 100, 90}},
    };
    for (const Durum& d : durumlar) {
        Oyuncu o("sapkali-yuru", dizi(8, 24, false, d.merkez), d.yon, 1, false);
        o.kok->setPosition(d.konum);
        EXPECT_EQ(o.cerceve(), d.beklenen) << "facing " << d.yon << ", feet at " << d.merkez;
    }
}

TEST_F(OyuncuTest, LayersHoldShadowBehindMirroredBody) {
    Oyuncu sol("golden-otur", dizi(3, 12, true, 0.3), -1, 1, false);
    ASSERT_EQ(sol.kok->sublayers().size(), 2u);
    EXPECT_EQ(sol.kok->sublayers()[0], sol.golge);
    EXPECT_EQ(sol.kok->sublayers()[1], sol.beden);
    ASSERT_EQ(sol.beden->sublayers().size(), 1u);
    EXPECT_EQ(sol.beden->sublayers()[0], sol.govde);
    EXPECT_EQ(sol.govde->bounds(), QRectF(0, 0, 100, 90));
    EXPECT_EQ(sol.govde->anchorPoint(), QPointF(0.3, 0));
    EXPECT_EQ(sol.govde->transform().sx, -1);
    EXPECT_EQ(sol.golge->bounds(), QRectF(0, 0, 56, 9));
    EXPECT_GT(sol.golge->presentation().shadowOpacity, 0);
    EXPECT_FALSE(sol.mesgul);
    EXPECT_FALSE(sol.etiket);
    Oyuncu sag("golden-otur", dizi(3, 12, true, 0.3), 1, 1, false);
    EXPECT_EQ(sag.govde->transform().sx, 1);
}

TEST_F(OyuncuTest, FramesLoopInOrderAtTheGivenSpeed) {
    // 8 frames at 24 per second, speed 2: one pass takes 1/6 s, each frame 1/48 s.
    Oyuncu o("sapkali-yuru", dizi(8, 24), 1, 2, false);
    const double kare = 1.0 / 48;
    // Starting half a frame in puts each sample mid-frame, where rounding in the 1/48 s steps
    // cannot tip it into a neighbour.
    ileri(kare / 2);
    for (int gecis = 0; gecis < 2; ++gecis)
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(gosterilen(o), i) << "pass " << gecis;
            ileri(kare);
        }
    // Ping-pong: 4 frames play 0 1 2 3 2 1, then again from 0.
    Oyuncu p("golden-otur", dizi(4, 10, true), 1, 1, false);
    std::vector<int> gorulen;
    ileri(0.05);
    for (int i = 0; i < 8; ++i) {
        gorulen.push_back(gosterilen(p));
        ileri(0.1);
    }
    EXPECT_EQ(gorulen, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
}

TEST_F(OyuncuTest, RandomStartOnlyWhenAsked) {
    for (int i = 0; i < 5; ++i) {
        Oyuncu o("sapkali-yuru", dizi(8, 24), 1, 1, false);
        EXPECT_EQ(gosterilen(o), 0);
        const Animation* a = o.govde->animation("kareler");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->timeOffset, 0);
    }
    bool farkli = false;
    double ilk = -1;
    for (int i = 0; i < 20; ++i) {
        Oyuncu o("sapkali-yuru", dizi(8, 24), 1, 1, true);
        const double t = o.govde->animation("kareler")->timeOffset;
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 8 / 24.0);
        // -1 means no offset drawn yet, which works because drawn ones are at least 0. One later
        // draw that differs from the first is enough.
        if (ilk < 0) ilk = t;
        farkli = farkli || t != ilk;
    }
    EXPECT_TRUE(farkli);
}

TEST_F(OyuncuTest, HitFrameFollowsThePositionOnScreen) {
    Oyuncu o("golden-yuru", dizi(8, 24, false, 0.5), 1, 1, false);
    o.kok->setPosition(QPointF(300, 40));
    // The layer's own x is already 300, so the 200 - 50 = 150 expected after 0.5 s can only come
    // from the animated position. At 1.5 s the animation is over and the layer's 300 counts again.
    o.kok->addAnimation(BasicAnimation("position", QPointF(100, 40), QPointF(300, 40), 1.0), "yuru");
    ileri(0.5);
    EXPECT_NEAR(o.cerceve().x(), 200 - 50, 1e-6);
    EXPECT_EQ(o.cerceve().y(), 40);
    ileri(1.0);
    EXPECT_NEAR(o.cerceve().x(), 300 - 50, 1e-6);
}

TEST_F(OyuncuTest, EmptySequenceBuildsWithoutFrames) {
    // A random start is asked for too, so choosing the offset is also tried with a pass that has
    // no frames.
    Oyuncu o("yok", OyuncuDizisi{}, 1, 1, true);
    EXPECT_EQ(o.govde->animation("kareler"), nullptr);
    EXPECT_TRUE(o.govde->contents().isNull());
}
