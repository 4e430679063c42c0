#include "Evcil/OverlayWalk.h"
#include "Evcil/PetController.h"
#include "Evcil/PetView.h"
#include "Platform/layers/Layers.h"
#include "Platform/windows/OverlayPanel.h"
#include "support/CiktiYakala.h"
#include "support/PetRig.h"
#include "support/QtApp.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::layers::LayerEngine;
using testsupport::PetRig;

namespace {

const QString kIso = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");

struct BenchTest : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        LayerEngine::shared().setClock(&rig.media);
        pet().bench = true;
        pet().snapDir.reset();
    }
    void TearDown() override {
        pet().overlayWalk.reset();
        LayerEngine::shared().tick();
        LayerEngine::shared().setClock(nullptr);
    }
    PetController& pet() { return *rig.pet; }
    // Frames at 60 a second, with the layer engine stepping along.
    void run(double seconds) {
        const int n = int(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) {
            rig.frames(1);
            LayerEngine::shared().tick();
        }
    }
    // The log lines of the benchmark.
    static QStringList benchLines(const testsupport::CiktiYakala& out) {
        return out.satirlar().filter(QStringLiteral("[ölçüm]"));
    }

    PetRig rig;
};

TEST_F(BenchTest, WaitsForTheLandingAndTwoSecondsOfClock) {
    // Falling with plenty of clock behind it: no phase before the pet stands.
    rig.refresh();
    pet().pos = QPointF(960, 1000);
    pet().setState(PetPose::fall, 99, 99);
    pet().clock = 5;
    rig.frames(5);
    EXPECT_EQ(pet().benchPhase, -1);
    ASSERT_TRUE(rig.untilLanded());
    rig.frames(1);
    EXPECT_EQ(pet().benchPhase, 0);

    // Landed but young: it waits until the clock passes 2 s.
    PetRig young;
    young.pet->bench = true;
    young.standOnFloor(PetPose::idle);
    young.frames(120); // the bench looks at the clock before the frame adds its step: 1.983 s
    EXPECT_EQ(young.pet->benchPhase, -1);
    young.frames(2);
    EXPECT_EQ(young.pet->benchPhase, 0);
}

TEST_F(BenchTest, RunsTheSixPhasesInOrderAndFinishes) {
    testsupport::CiktiYakala out;
    rig.standOnFloor(PetPose::idle);
    run(2.1);
    ASSERT_EQ(pet().benchPhase, 0);
    EXPECT_EQ(pet().state, PetPose::sleep);
    EXPECT_EQ(pet().stateDuration, 9999);

    const std::vector<PetController::BenchPhase> plan = pet().phases;
    ASSERT_EQ(plan.size(), 6u);
    for (size_t i = 0; i < plan.size(); ++i) {
        const PetController::BenchPhase& p = plan[i];
        ASSERT_EQ(pet().benchPhase, int(i));
        EXPECT_EQ(pet().useSprites, p.sprites) << p.name.toStdString();
        EXPECT_EQ(pet().fixed60, p.fixed60) << p.name.toStdString();
        EXPECT_EQ(pet().state, p.pose) << p.name.toStdString();
        EXPECT_EQ(bool(pet().overlayWalk), p.overlay) << p.name.toStdString();
        if (p.overlay) {
            // The pet stands still while the walker goes by, and the frames are still counted.
            const double clock = pet().clock;
            const QPointF pos = pet().pos;
            run(8);
            EXPECT_EQ(pet().clock, clock);
            EXPECT_EQ(pet().pos, pos);
            EXPECT_GE(pet().phaseFrames, 8 * 60 - 1);
            EXPECT_TRUE(pet().overlayWalk->panel->isOnScreen());
            run(8.05);
        } else if (p.pose == PetPose::walk) {
            // Walks the whole phase, turning at the ends instead of jumping off.
            run(16.05);
        } else {
            run(16.05);
        }
    }
    EXPECT_EQ(pet().benchPhase, 6);
    EXPECT_FALSE(pet().overlayWalk);

    const QStringList lines = benchLines(out);
    ASSERT_EQ(lines.size(), 13) << lines.join('\n').toStdString();
    for (size_t i = 0; i < plan.size(); ++i) {
        const QString& name = plan[i].name;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[ölçüm\\] ") + name + QStringLiteral(" başladı ") +
                                       kIso + QStringLiteral("$"))
                        .match(lines[int(2 * i)])
                        .hasMatch())
            << lines[int(2 * i)].toStdString();
        // 60 frames a second of injected time; the manual clock stands still inside a frame.
        const QRegularExpression report(
            QStringLiteral("^\\[ölçüm\\] ") + name + QStringLiteral(" bitti ") + kIso +
            QStringLiteral(" · 60\\.0 kare/sn · mantık 0\\.000 · pencere taşıma 0\\.000 · iskelet 0\\.000 · "
                           "çizim 0\\.000 ms/kare · pencere izleme 0\\.0 ms/sn \\(hızlı sorgu 0\\.0/sn\\) · "
                           "destek: zemin$"));
        EXPECT_TRUE(report.match(lines[int(2 * i + 1)]).hasMatch()) << lines[int(2 * i + 1)].toStdString();
    }
    EXPECT_EQ(lines.last(), QStringLiteral("[ölçüm] tamamlandı"));

    // Nothing more happens after the last phase.
    run(20);
    EXPECT_EQ(benchLines(out).size(), 13);
}

TEST_F(BenchTest, ReportDividesByFramesAndElapsedTime) {
    struct Case {
        int frames;
        std::optional<quint32> support;
        const char* expected;
    } cases[] = {
        {800, std::nullopt,
         " · 50.0 kare/sn · mantık 1.200 · pencere taşıma 0.600 · iskelet 0.120 · çizim 2.400 ms/kare · "
         "pencere izleme 2.0 ms/sn (hızlı sorgu 2.0/sn) · destek: zemin"},
        {800, 7u,
         " · 50.0 kare/sn · mantık 1.200 · pencere taşıma 0.600 · iskelet 0.120 · çizim 2.400 ms/kare · "
         "pencere izleme 2.0 ms/sn (hızlı sorgu 2.0/sn) · destek: pencere"},
        // A phase without a single frame counts as one, rather than dividing by zero.
        {0, std::nullopt,
         " · 0.1 kare/sn · mantık 960.000 · pencere taşıma 480.000 · iskelet 96.000 · çizim 1920.000 ms/kare "
         "· "
         "pencere izleme 2.0 ms/sn (hızlı sorgu 2.0/sn) · destek: zemin"},
    };
    for (const Case& c : cases) {
        PetRig r;
        PetController& p = *r.pet;
        p.bench = true;
        p.snapDir.reset();
        p.benchPhase = 4;
        p.benchStart = 100;
        p.phaseFrames = c.frames;
        p.tTick = 0.96;
        p.tPlace = 0.48;
        p.tRig = 0.096;
        p.tRender = 1.92;
        p.tWorld = 0.032;
        p.quickCount = 32;
        p.supportID = c.support;
        testsupport::CiktiYakala out;
        p.advanceBench(115.99); // not yet
        EXPECT_EQ(p.benchPhase, 4);
        p.advanceBench(116);
        const QStringList lines = benchLines(out);
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[ölçüm\\] S-uyuyor bitti ") + kIso +
                                       QRegularExpression::escape(QString::fromUtf8(c.expected)) +
                                       QStringLiteral("$"))
                        .match(lines[0])
                        .hasMatch())
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[ölçüm] Z-taban-son başladı ")));
        // The next phase starts from zero.
        EXPECT_EQ(p.benchPhase, 5);
        EXPECT_EQ(p.benchStart, 116);
        EXPECT_EQ(p.phaseFrames, 0);
        EXPECT_EQ(p.quickCount, 0);
        EXPECT_EQ(p.tTick + p.tPlace + p.tRig + p.tRender + p.tWorld, 0);
    }
}

TEST_F(BenchTest, SnapshotIsTakenOnceAfterThreeSecondsOnlyWithAFolder) {
    rig.standOnFloor(PetPose::idle);
    pet().startPhase(0, rig.media.now());
    const double start = pet().benchStart;
    pet().advanceBench(start + 3); // "after 3 s" means more than 3 s
    EXPECT_FALSE(pet().benchSnapped);
    pet().advanceBench(start + 3.1);
    EXPECT_FALSE(pet().benchSnapped); // no folder

    QTemporaryDir dir;
    pet().snapDir = dir.path();
    pet().advanceBench(start + 3.2);
    EXPECT_TRUE(pet().benchSnapped);
    pet().startPhase(1, start + 4);
    EXPECT_FALSE(pet().benchSnapped);
}

// With a real view (it needs OpenGL: under Xvfb, not offscreen).
TEST_F(BenchTest, PhasesSwitchTheViewAndTheWalkerTakesItsWalkFrames) {
    if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    QString error;
    std::unique_ptr<PetView> view = PetView::create(QSizeF(240, 170), &error);
    if (!view) {
        if (qEnvironmentVariableIsSet("DISPLAY")) FAIL() << error.toStdString();
        GTEST_SKIP() << "no OpenGL renderer without a display";
    }
    QImage right(480, 340, QImage::Format_ARGB32_Premultiplied), left = right;
    right.fill(Qt::red);
    left.fill(Qt::blue);
    view->sprites.insert(PetView::SpriteKey{PetPose::walk, 1},
                         PetView::SpriteSet{{SpriteFrame(right), SpriteFrame(right)}, 0, false});
    view->sprites.insert(PetView::SpriteKey{PetPose::walk, -1},
                         PetView::SpriteSet{{SpriteFrame(left)}, 0, false});
    view->spriteLayerReady = true;
    pet().view = view.get();
    pet().useSprites = false; // the live cat until the first phase, as after the start
    rig.standOnFloor(PetPose::idle);

    struct Expect {
        bool spritesShown; // the sprite layer is in sight
        bool live;         // the 3D cat is drawn
    } expected[] = {{false, false}, {false, true}, {true, false},
                    {false, false}, {true, false}, {false, false}};
    for (int i = 0; i < 6; ++i) {
        pet().startPhase(i, rig.media.now());
        const bool shown = view->spriteLayerReady && !view->spriteLayerHidden();
        EXPECT_EQ(shown, expected[i].spritesShown) << i;
        EXPECT_EQ(view->rig.root->enabled, expected[i].live) << i;
        EXPECT_EQ(pet().useSprites, !expected[i].live) << i;
        if (i == 3) {
            ASSERT_TRUE(pet().overlayWalk);
            const auto& frames = pet().overlayWalk->frames;
            ASSERT_EQ(frames.at(1).size(), 2u);
            ASSERT_EQ(frames.at(-1).size(), 1u);
            // Frames are kept cropped, so the walker gets the same pictures, not the same images.
            EXPECT_EQ(frames.at(1)[0], right);
            EXPECT_EQ(frames.at(-1)[0], left);
            // The pet's own feet height: the walker stands on the floor as the pet does.
            EXPECT_NEAR(pet().overlayWalk->floorY, 40 - 45.01, 0.01);
        }
    }
    pet().overlayWalk.reset();
    pet().view = nullptr;
}

// The walker on a screen 1440 points wide whose floor lies 40 points above the bottom.
struct WalkTest : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        LayerEngine::shared().setClock(&clock);
    }
    void TearDown() override {
        walker.reset();
        LayerEngine::shared().tick();
        LayerEngine::shared().setClock(nullptr);
    }
    void step(double seconds) {
        const int n = int(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) {
            clock.advance(1.0 / 60);
            LayerEngine::shared().tick();
        }
    }
    double shownX() const { return walker->petLayer->presentation().position.x(); }
    void make(std::map<int, std::vector<QImage>> frames) {
        const platform::ScreenInfo screen{QRectF(0, 0, 1440, 900), QRectF(0, 40, 1440, 836),
                                          QStringLiteral("s")};
        walker = std::make_unique<OverlayWalk>(screen, std::move(frames), QSizeF(240, 170), 45.01);
        walker->running = true;
        walker->petLayer->setPosition(QPointF((walker->minX + walker->maxX) / 2, walker->floorY));
        walker->walkLeg();
    }
    static QImage solid(QColor c) {
        QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        return img;
    }

    platform::ManualClock clock{500};
    std::unique_ptr<OverlayWalk> walker;
};

TEST_F(WalkTest, WalksFromTheMiddleToTheRightEndAndTurnsOnceInAPhase) {
    const QImage r0 = solid(Qt::red), r1 = solid(Qt::green), l0 = solid(Qt::blue);
    make({{1, {r0, r1}}, {-1, {l0}}});
    EXPECT_EQ(walker->minX, 160);
    EXPECT_EQ(walker->maxX, 1280);
    EXPECT_NEAR(walker->floorY, 40 - 45.01, 1e-9); // the feet rest on the floor above the dock
    EXPECT_EQ(walker->petLayer->anchorPoint(), QPointF(0.5, 0));
    EXPECT_EQ(shownX(), 720);
    EXPECT_EQ(walker->legs, 1);
    // Its frames come at 30 a second, whatever the display's rate.
    EXPECT_EQ(LayerEngine::shared().frameInterval(), 33);

    // Right at 46 points a second, stepping through the right-facing frames.
    step(5);
    EXPECT_NEAR(shownX(), 720 + 46 * 5, 0.5);
    EXPECT_EQ(walker->petLayer->presentation().contents.cacheKey(), r0.cacheKey()); // 5 s = 7.16 cycles
    step(0.35);                                                                     // into the second half
    EXPECT_EQ(walker->petLayer->presentation().contents.cacheKey(), r1.cacheKey());

    // 560 / 46 = 12.17 s to the right end, then back to the left.
    step(7);
    EXPECT_EQ(walker->facing, -1);
    EXPECT_EQ(walker->legs, 2);
    EXPECT_EQ(LayerEngine::shared().frameInterval(), 33);
    EXPECT_EQ(walker->petLayer->presentation().contents.cacheKey(), l0.cacheKey());
    step(16 - 12.35);
    EXPECT_EQ(walker->legs, 2); // the leg back takes 1120 / 46 = 24.3 s
    EXPECT_NEAR(shownX(), 1280 - 46 * (16 - 560.0 / 46), 1.0);
    EXPECT_EQ(walker->petLayer->position(), QPointF(160, walker->floorY));

    // Stopped: it stays where it is shown, no leg follows, its panel is gone from the screen.
    walker->panel->orderFront();
    walker->stop();
    step(30);
    EXPECT_EQ(walker->legs, 2);
    EXPECT_TRUE(walker->petLayer->animationKeys().isEmpty());
    EXPECT_FALSE(walker->panel->isOnScreen());
}

TEST_F(WalkTest, WithoutFramesItStillWalksAndADroppedWalkerEndsQuietly) {
    make({});
    step(13);
    EXPECT_EQ(walker->legs, 2);
    EXPECT_TRUE(walker->petLayer->presentation().contents.isNull());
    // Dropped mid-leg: the leg's end finds no walker and does nothing.
    walker.reset();
    step(30);
}

} // namespace
