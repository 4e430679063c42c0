#include "Evcil/PetView.h"

#include "Platform/MediaClock.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Rendering needs OpenGL: under Xvfb the xcb platform gives Mesa's; the offscreen platform may not.
void startApp() {
    if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    testsupport::ensureQtApp();
}

std::unique_ptr<PetView> makeView() {
    startApp();
    QString error;
    auto view = PetView::create(QSizeF(240, 170), &error);
    // Without a display there may be no OpenGL at all; with one (Xvfb) there must be.
    if (!view && qEnvironmentVariableIsSet("DISPLAY"))
        ADD_FAILURE() << "no renderer: " << error.toStdString();
    return view;
}

#define REQUIRE_VIEW(v)                                                                                      \
    auto v = makeView();                                                                                     \
    if (!v) GTEST_SKIP() << "no OpenGL renderer without a display"

struct Stats {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    long opaque = 0, orange = 0, dark = 0;
    double sumX = 0;
    double centroidX() const { return opaque ? sumX / double(opaque) : 0; }
};

Stats measure(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Stats s;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 128) continue;
            ++s.opaque;
            s.sumX += x;
            s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
            s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (r > 150 && r - b > 90 && r > g && g > b) ++s.orange;
            if (r < 60 && g < 60 && b < 60) ++s.dark;
        }
    }
    return s;
}

bool cornersClear(const QImage& img) {
    for (QPoint c : {QPoint(0, 0), QPoint(img.width() - 12, 0), QPoint(0, img.height() - 12),
                     QPoint(img.width() - 12, img.height() - 12)})
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (qAlpha(img.pixel(c.x() + x, c.y() + y)) != 0) return false;
    return true;
}

QImage snap(PetView& view, const QString& path) {
    view.snapshot(path);
    return QImage(path);
}

QImage solid(QColor c) {
    QImage img(8, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Distinct frames, so that the shown one can be told apart by identity.
std::vector<SpriteFrame> frames(int n) {
    std::vector<SpriteFrame> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(solid(QColor(i, 0, 0)));
    return out;
}

int shownIndex(const PetView& view, const std::vector<SpriteFrame>& fs) {
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].cacheKey() == view.shownSprite.cacheKey()) return int(i);
    return -1;
}

} // namespace

// Every pose rendered as a bake would, facing right: a centred orange cat with transparent corners
// standing on the frame's foot line (y 250 of 340).
TEST(PetViewRender, PosesLookLikeTheCat) {
    REQUIRE_VIEW(view);
    QTemporaryDir tmp;
    const QString dir = qEnvironmentVariable("CAT_POSES_DIR", tmp.path());
    QDir().mkpath(dir);
    QImage sheet(480 * 4, 340 * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(90, 100, 120));
    int cell = 0;
    for (PetPose p : allPetPoses) {
        SCOPED_TRACE(rawValue(p).toStdString());
        view->rig.yaw = catYawRight;
        view->rig.update(p, 1.0f, 0, 0.8f, 0.3f, 1.0f);
        const QImage img = snap(*view, dir + "/" + rawValue(p) + ".png");
        ASSERT_EQ(img.size(), QSize(480, 340));
        QPainter(&sheet).drawImage((cell % 4) * 480, (cell / 4) * 340, img);
        ++cell;
        const Stats s = measure(img);
        EXPECT_TRUE(cornersClear(img));
        EXPECT_GT(s.opaque, 9000);
        EXPECT_LT(s.opaque, 25000);
        EXPECT_NEAR((s.minX + s.maxX) / 2.0, 240, 40);
        EXPECT_GT(s.minY, 50); // the whole cat fits, with room above
        EXPECT_GT(double(s.orange) / double(s.opaque), 0.5) << "fur is not the dominant colour";
        if (isAirborne(p) && p != PetPose::held)
            EXPECT_LT(s.maxY, 245); // paws off the line
        else
            EXPECT_NEAR(s.maxY, 250, 10) << "feet off the foot line";
        if (p == PetPose::idle || p == PetPose::walk) {
            EXPECT_GT(s.dark, 30) << "eyes open";
        }
        if (p == PetPose::sleep) {
            EXPECT_LT(s.dark, 15) << "eyes shut";
        }
    }
    if (qEnvironmentVariableIsSet("CAT_POSES_DIR")) sheet.save(dir + "/sheet.png");
    // Facing left puts the head, and so the bulk of the cat, on the other side.
    view->rig.update(PetPose::idle, 1, 0, 0, 0, 1.0f);
    view->rig.yaw = catYawRight;
    const Stats right = measure(snap(*view, dir + "/duruyor-sag.png"));
    view->rig.yaw = catYawLeft;
    view->rig.update(PetPose::idle, 1, 0, 0, 0, 1.0f);
    const Stats left = measure(snap(*view, dir + "/duruyor-sol.png"));
    EXPECT_GT(right.centroidX(), left.centroidX() + 20);
    EXPECT_NEAR(left.maxY, 250, 10);
}

TEST(PetViewRender, LiveFrameSpriteModeAndSnapshot) {
    REQUIRE_VIEW(view);
    EXPECT_EQ(view->drawableSize(), (QSize(240, 170) * view->backingScale()));
    view->rig.update(PetPose::idle, 0, 1.0f / 60, 0, 0);
    view->render(1.0 / 60);
    ASSERT_FALSE(view->renderedFrame().isNull());
    EXPECT_EQ(view->renderedFrame().size(), view->drawableSize());
    EXPECT_EQ(view->renderedFrame().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_GT(measure(view->renderedFrame()).opaque, 1000);
    EXPECT_TRUE(cornersClear(view->renderedFrame()));
    if (qEnvironmentVariableIsSet("CAT_POSES_DIR"))
        view->renderedFrame().save(qEnvironmentVariable("CAT_POSES_DIR") + "/canli.png");
    EXPECT_FALSE(view->errorLogged);

    // In sprite mode the cat's root is off: a snapshot is fully transparent.
    view->setSpritesVisible(true);
    EXPECT_FALSE(view->rig.root->enabled);
    QTemporaryDir tmp;
    const QImage empty = snap(*view, tmp.path() + "/empty.png");
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(measure(empty).opaque, 0);
    EXPECT_EQ(qAlpha(empty.pixel(240, 170)), 0);
    view->setSpritesVisible(false);
    EXPECT_TRUE(view->rig.root->enabled);
    // A render that fails is logged once; later failures are silent.
    view->setFixedSize(0, 0);
    testing::internal::CaptureStdout();
    view->render(0);
    view->render(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[velu] çizim hatası: empty picture size\n");
    EXPECT_TRUE(view->errorLogged);
    view->setFixedSize(240, 170);
    view->render(0);
    EXPECT_EQ(view->drawableSize(), (QSize(240, 170) * view->backingScale()));
    // A path that cannot be written is given up quietly.
    testing::internal::CaptureStdout();
    view->snapshot("/nonexistent-dir/x.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(PetViewRender, RendererReleasedForSpritesIsMadeAgainForLiveDrawing) {
    REQUIRE_VIEW(view);
    view->rig.update(PetPose::idle, 0, 1.0f / 60, 0, 0);
    view->render(1.0 / 60);
    ASSERT_FALSE(view->renderedFrame().isNull());

    view->setSpritesVisible(true);
    view->releaseRenderer();
    EXPECT_EQ(view->renderer(), nullptr);
    EXPECT_TRUE(view->renderedFrame().isNull());
    // Frames that go on while sprites are shown do not bring it back.
    view->render(1.0 / 60);
    view->render(1.0 / 60);
    EXPECT_EQ(view->renderer(), nullptr);

    // Drawing live again makes a renderer set up like the first: same scene, same cat.
    view->setSpritesVisible(false);
    ASSERT_NE(view->renderer(), nullptr);
    view->rig.update(PetPose::idle, 0, 1.0f / 60, 0, 0);
    view->render(1.0 / 60);
    ASSERT_FALSE(view->renderedFrame().isNull());
    EXPECT_GT(measure(view->renderedFrame()).opaque, 1000);
    EXPECT_TRUE(cornersClear(view->renderedFrame()));
    EXPECT_FALSE(view->errorLogged);
    // A snapshot needs the renderer as well.
    view->releaseRenderer();
    QTemporaryDir tmp;
    EXPECT_FALSE(snap(*view, tmp.path() + "/again.png").isNull());
    EXPECT_NE(view->renderer(), nullptr);
}

TEST(PetViewRender, BakeFillsEveryPoseInBothFacings) {
    REQUIRE_VIEW(view);
    const double seconds = view->bakeSprites();
    EXPECT_GT(seconds, 0);
    EXPECT_EQ(view->sprites.size(), 16);
    const int counts[] = {16, 24, 16, 16, 10, 1, 1, 1}; // walk idle sit sleep happy fall jump held
    const PetPose order[] = {PetPose::walk,  PetPose::idle, PetPose::sit,  PetPose::sleep,
                             PetPose::happy, PetPose::fall, PetPose::jump, PetPose::held};
    int total = 0;
    for (int facing : {1, -1})
        for (int i = 0; i < 8; ++i) {
            const auto& set = view->sprites.value({order[i], facing});
            EXPECT_EQ(int(set.frames.size()), counts[i]) << rawValue(order[i]).toStdString() << " " << facing;
            EXPECT_FALSE(set.pingPong);
            total += int(set.frames.size());
        }
    EXPECT_EQ(total, 170);
    EXPECT_DOUBLE_EQ(view->sprites.value({PetPose::idle, 1}).loopSeconds, 5);
    EXPECT_DOUBLE_EQ(view->sprites.value({PetPose::walk, 1}).loopSeconds, 0);
    EXPECT_DOUBLE_EQ(view->sprites.value({PetPose::happy, -1}).loopSeconds, 0.6);
    // Frames are kept cropped to what they draw: well under a third of the full canvases.
    EXPECT_GT(view->spriteMemoryBytes, 0);
    EXPECT_LT(view->spriteMemoryBytes, qint64(170) * 480 * 340 * 4 * 35 / 100);
    EXPECT_FALSE(view->mirrorLeft);
    EXPECT_TRUE(view->spriteLayerReady);
    // The last baked frame (held, facing left) stays posed.
    EXPECT_FLOAT_EQ(view->rig.yaw, catYawLeft);
    EXPECT_FLOAT_EQ(view->rig.cur.tailBase, 1.0f);
    // Frames differ along an animation, and facings differ.
    const auto& walk = view->sprites.value({PetPose::walk, 1}).frames;
    EXPECT_NE(walk[0], walk[4]);
    EXPECT_NE(view->sprites.value({PetPose::sit, 1}).frames[0],
              view->sprites.value({PetPose::sit, -1}).frames[0]);
    // The left-facing set is picked for facing -1 without mirroring.
    view->showSprite(PetPose::sit, -1, 0, 0);
    EXPECT_EQ(view->shownSprite.cacheKey(), view->sprites.value({PetPose::sit, -1}).frames[0].cacheKey());
    EXPECT_EQ(view->shownFacing, 1);
}

TEST(PetViewRender, StalledRendererTimesOutEveryFrame) {
    REQUIRE_VIEW(view);
    view->renderer()->setStalledForTesting(true);
    view->bakeWaitSeconds = 0.001;
    testing::internal::CaptureStdout();
    const double seconds = view->bakeSprites();
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_GT(seconds, 0);
    EXPECT_EQ(out.count(QStringLiteral("[velu] pişirme zaman aşımı\n")), 170);
    EXPECT_EQ(view->sprites.size(), 16);
    for (const auto& set : view->sprites)
        EXPECT_TRUE(set.frames.empty());
    EXPECT_EQ(view->spriteMemoryBytes, 0);
}

TEST(PetViewSprites, FrameChoice) {
    REQUIRE_VIEW(view);
    const auto ten = frames(10), four = frames(4), one = frames(1);
    view->sprites.insert({PetPose::idle, 1}, {ten, 5, true});
    view->sprites.insert({PetPose::walk, 1}, {ten, 0, false});
    view->sprites.insert({PetPose::jump, 1}, {four, 0, false});
    view->sprites.insert({PetPose::sleep, 1}, {one, 3, false});
    view->sprites.insert({PetPose::happy, 1}, {four, 2, false});
    view->extraSets.insert("run", {four, 1, false});

    // Ping-pong over 10 frames in 5 s: 0 1 ... 9 8 ... 1.
    for (auto [clock, want] :
         std::vector<std::pair<double, int>>{{0, 0}, {0.5, 1}, {2.5, 9}, {4.5, 2}, {9.5, 2}}) {
        view->showSprite(PetPose::idle, 1, 0, clock);
        EXPECT_EQ(shownIndex(*view, ten), want) << clock;
    }
    // Wrapping loop: 4 frames in 2 s.
    view->showSprite(PetPose::happy, 1, 0, 1.6);
    EXPECT_EQ(shownIndex(*view, four), 3);
    // One frame: always that frame.
    for (double clock : {0.0, 1.3, 2.9}) {
        view->showSprite(PetPose::sleep, 1, 0, clock);
        EXPECT_EQ(shownIndex(*view, one), 0);
    }
    // Walking follows the phase, not the clock.
    const float pi = std::numbers::pi_v<float>;
    view->showSprite(PetPose::walk, 1, 0, 3.7);
    EXPECT_EQ(shownIndex(*view, ten), 0);
    view->showSprite(PetPose::walk, 1, pi, 0);
    EXPECT_EQ(shownIndex(*view, ten), 5);
    view->showSprite(PetPose::walk, 1, 0.1f + 2 * pi, 0);
    const int wrapped = shownIndex(*view, ten);
    view->showSprite(PetPose::walk, 1, 0.1f, 0);
    EXPECT_EQ(shownIndex(*view, ten), wrapped);
    view->showSprite(PetPose::walk, 1, 4.0f, 0, QString("run")); // a move shown with the walk pose
    EXPECT_EQ(shownIndex(*view, four), 2);
    // A move the view lacks shows the pose's own set.
    view->showSprite(PetPose::walk, 1, 0, 0, QString("swat"));
    EXPECT_EQ(shownIndex(*view, ten), 0);
    // Pose progress picks the frame: 1.0 the last, 0.999 of 4 frame 3, negative frame 0.
    for (auto [progress, want] :
         std::vector<std::pair<double, int>>{{1.0, 3}, {0.999, 3}, {-0.5, 0}, {0.5, 2}}) {
        view->poseProgress = progress;
        view->showSprite(PetPose::jump, 1, 0, 0);
        EXPECT_EQ(shownIndex(*view, four), want) << progress;
    }
    view->poseProgress.reset();
    // A pose without a set leaves the shown frame alone.
    view->showSprite(PetPose::fall, 1, 0, 0);
    EXPECT_EQ(shownIndex(*view, four), 2);
}

TEST(PetViewSprites, MirroringAndTurns) {
    REQUIRE_VIEW(view);
    const auto fs = frames(3), turn = frames(5);
    view->sprites.insert({PetPose::idle, 1}, {fs, 0, false});
    view->turnFrames = turn;
    // Without mirroring, facing -1 looks for its own set.
    view->showSprite(PetPose::idle, -1, 0, 0);
    EXPECT_TRUE(view->shownSprite.isNull());
    view->mirrorLeft = true;
    view->showSprite(PetPose::idle, -1, 0, 0);
    EXPECT_EQ(shownIndex(*view, fs), 0);
    EXPECT_EQ(view->shownFacing, -1);
    view->showSprite(PetPose::idle, -7, 0, 0);
    EXPECT_EQ(view->shownFacing, -1);
    view->showSprite(PetPose::idle, 0, 0, 0); // zero counts as +1
    EXPECT_EQ(view->shownFacing, 1);
    // Turn frames are mirrored by the facing the turn starts from.
    view->showTurn(0.5, -1);
    EXPECT_EQ(shownIndex(*view, turn), 2);
    EXPECT_EQ(view->shownFacing, -1);
    view->showTurn(1.3, 1);
    EXPECT_EQ(shownIndex(*view, turn), 4);
    EXPECT_EQ(view->shownFacing, 1);

    // Painting: a mirrored frame lands on the other side of the view.
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/sit");
    QImage frame(480, 340, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter(&frame).fillRect(QRect(0, 0, 100, 340), Qt::red);
    ASSERT_TRUE(frame.save(tmp.path() + "/sit/000.png"));
    ASSERT_EQ(view->loadFrames(tmp.path(), {}), 1);
    view->setSpritesVisible(true);
    QImage canvas(480, 340, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    for (int facing : {1, -1}) {
        view->showSprite(PetPose::sit, facing, 0, 0);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        view->paintPet(p);
        p.end();
        EXPECT_EQ(qAlpha(canvas.pixel(20, 170)), facing > 0 ? 255 : 0);
        EXPECT_EQ(qAlpha(canvas.pixel(460, 170)), facing > 0 ? 0 : 255);
        // The window's shape where clear pixels cannot show through: what is painted, in points.
        EXPECT_EQ(view->coveredRegion(), facing > 0 ? QRegion(0, 0, 50, 170) : QRegion(190, 0, 50, 170));
    }
    // Hidden sprites paint nothing.
    view->setSpritesVisible(false);
    view->showSprite(PetPose::sit, 1, 0, 0);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    view->paintPet(p);
    p.end();
    EXPECT_EQ(qAlpha(canvas.pixel(20, 170)), 0);
    EXPECT_FALSE(view->coveredRegion().contains(QPoint(10, 85))); // the live cat stands in the middle
}

// A new sprite frame repaints where the old and the new frame draw, not the whole window.
TEST(PetViewSprites, RepaintsOnlyWhereTheFramesDraw) {
    REQUIRE_VIEW(view);
    auto block = [](QRect r) {
        QImage img(480, 340, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter(&img).fillRect(r, Qt::red);
        return SpriteFrame(img);
    };
    QHash<PetView::SpriteKey, PetView::SpriteSet> sets;
    sets.insert({PetPose::sleep, 1},
                {{block(QRect(200, 200, 40, 40)), block(QRect(220, 210, 40, 40))}, 2, false});
    view->takeBakedSprites(sets, 0);
    view->setSpritesVisible(true);

    struct PaintTap : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
                ++paints;
            }
            return false;
        }
    } tap;
    view->installEventFilter(&tap);
    auto settle = [&] {
        const int before = tap.paints;
        for (int i = 0; i < 200 && tap.paints == before; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
    };
    view->show();
    view->showSprite(PetPose::sleep, 1, 0, 0);
    settle();
    ASSERT_GT(tap.paints, 0);

    tap.painted = QRegion();
    view->showSprite(PetPose::sleep, 1, 0, 1.5); // the second frame
    settle();
    // Both blocks, in points, lie inside what was painted: nothing of the old frame is left behind.
    EXPECT_TRUE(tap.painted.contains(QRect(100, 100, 20, 20)));
    EXPECT_TRUE(tap.painted.contains(QRect(110, 105, 20, 20)));
    EXPECT_LT(tap.painted.boundingRect().width() * tap.painted.boundingRect().height(), 40 * 35);
    EXPECT_FALSE(tap.painted.contains(QPoint(5, 5)));

    // The same frame again paints nothing.
    tap.painted = QRegion();
    view->showSprite(PetPose::sleep, 1, 0, 1.6);
    QApplication::processEvents();
    EXPECT_TRUE(tap.painted.isEmpty());
    view->removeEventFilter(&tap);
}

// Launch work put off until the pet is drawn runs once, after the view's first paint, and never before.
TEST(PetViewSprites, FirstPaintHandsOnOnce) {
    REQUIRE_VIEW(view);
    int runs = 0;
    view->onFirstPaint = [&runs] { ++runs; };
    QApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before the view was painted";
    view->show();
    for (int i = 0; i < 200 && runs == 0; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(runs, 1);
    view->repaint();
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(PetViewSprites, Portrait) {
    REQUIRE_VIEW(view);
    EXPECT_TRUE(view->portrait().isNull());
    QImage frame(480, 340, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter(&frame).fillRect(QRect(100, 50, 101, 61), QColor(200, 120, 60)); // box 100 x 60
    view->sprites.insert({PetPose::idle, 1}, {{SpriteFrame(frame)}, 0, false});
    QImage p = view->portrait();
    EXPECT_EQ(p.size(), QSize(108, 108));
    EXPECT_EQ(p.pixel(54, 54), frame.pixel(150, 80));
    // Clipped at the frame's edge; sit is preferred to idle.
    QImage edge(480, 340, QImage::Format_ARGB32_Premultiplied);
    edge.fill(Qt::transparent);
    QPainter(&edge).fillRect(QRect(0, 0, 41, 21), Qt::white);
    view->sprites.insert({PetPose::sit, 1}, {{SpriteFrame(edge)}, 0, false});
    p = view->portrait();
    // side 48 from ((0 + 40 - 48) / 2, (0 + 20 - 48) / 2) = (-4, -14): clipped to 44 x 34.
    EXPECT_EQ(p.size(), QSize(44, 34));
    // Nothing opaque: none.
    QImage clear(480, 340, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    view->sprites.insert({PetPose::sit, 1}, {{SpriteFrame(clear)}, 0, false});
    EXPECT_TRUE(view->portrait().isNull());
}

// The scene's ambient light: warm white at the top, blue-grey in the middle, dark brown at the bottom, one
// colour per row, each channel cut (not rounded) to an integer.
TEST(PetViewRender, EnvironmentGradientRows) {
    const QImage env = PetView::makeEnvironmentImage();
    ASSERT_EQ(env.size(), QSize(64, 32));
    const std::pair<int, QRgb> rows[] = {{0, qRgb(255, 242, 224)},
                                         {15, qRgb(185, 190, 209)},
                                         {16, qRgb(180, 184, 204)},
                                         {31, qRgb(81, 71, 66)}};
    for (const auto& [row, colour] : rows)
        for (int x : {0, 63})
            EXPECT_EQ(env.pixel(x, row), colour) << "row " << row;
}

TEST(PetViewInput, EventsGoToTheController) {
    REQUIRE_VIEW(view);
    platform::ManualClock clock(100);
    view->setClock(&clock);
    double lastPet = 0;
    int pets = 0, downs = 0, drags = 0, ups = 0;
    view->lastPet = [&] { return lastPet; };
    view->onPetted = [&] {
        ++pets;
        lastPet = clock.now();
    };
    auto scroll = [&] {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
        EXPECT_TRUE(e.isAccepted());
    };
    scroll();
    clock.advance(0.5);
    scroll(); // within 0.8 s: no second petting
    EXPECT_EQ(pets, 1);
    clock.advance(0.5);
    scroll();
    EXPECT_EQ(pets, 2);

    auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton); // no callbacks set: dropped
    view->onMouseDown = [&](QMouseEvent*) { ++downs; };
    view->onMouseDragged = [&](QMouseEvent*) { ++drags; };
    view->onMouseUp = [&](QMouseEvent*) { ++ups; };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseMove, Qt::LeftButton);
    mouse(QEvent::MouseMove, Qt::NoButton); // hovering is not dragging
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(ups, 1);
}

namespace {

void writePngs(const QString& dir, int n, QColor c = Qt::red, const QString& ext = ".png") {
    QDir().mkpath(dir);
    for (int i = 0; i < n; ++i) {
        QImage img(480, 340, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        img.save(dir + QString::asprintf("/%03d", i) + ext, "PNG");
    }
}

} // namespace

TEST(PetViewFrames, LoadingAndSubstitutes) {
    REQUIRE_VIEW(view);
    QTemporaryDir tmp;
    const QString root = tmp.path();

    // Only sleep or happy frames: nothing loads and nothing changes.
    writePngs(root + "/a/sleep", 2);
    writePngs(root + "/a/happy", 2);
    view->sprites.insert({PetPose::idle, 1}, {frames(2), 1, false});
    EXPECT_EQ(view->loadFrames(root + "/a", {}), 0);
    EXPECT_EQ(view->sprites.size(), 1);
    EXPECT_FALSE(view->mirrorLeft);

    // Only walk: loads; every other pose is the first walk frame, still.
    writePngs(root + "/b/walk", 12);
    EXPECT_EQ(view->loadFrames(root + "/b", {}), 12);
    EXPECT_EQ(view->sprites.size(), 8);
    EXPECT_DOUBLE_EQ(view->sprites.value({PetPose::walk, 1}).loopSeconds, 0.5); // 12 frames / 24
    const auto walk0 = view->sprites.value({PetPose::walk, 1}).frames[0].cacheKey();
    for (PetPose p : {PetPose::idle, PetPose::sleep, PetPose::held}) {
        const auto& set = view->sprites.value({p, 1});
        ASSERT_EQ(set.frames.size(), 1u);
        EXPECT_EQ(set.frames[0].cacheKey(), walk0);
        EXPECT_EQ(set.loopSeconds, 0);
    }
    EXPECT_TRUE(view->mirrorLeft);
    EXPECT_EQ(view->spriteMemoryBytes, qint64(12) * 480 * 340 * 4);

    // Name order, any case of the extension, non-images skipped; one-frame sets are still.
    const QString c = root + "/c";
    writePngs(c + "/idle", 1, Qt::blue);
    QDir().rename(c + "/idle/000.png", c + "/idle/001.PNG");
    writePngs(c + "/idle", 1, Qt::green);
    QFile notes(c + "/idle/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a frame");
    notes.close();
    QFile broken(c + "/idle/002.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a png");
    broken.close();
    writePngs(c + "/sit", 4, Qt::yellow);
    writePngs(c + "/held", 1, Qt::white);
    writePngs(c + "/run", 6);
    writePngs(c + "/turn", 3);
    const QJsonObject manifest = QJsonDocument::fromJson(R"({"sit": {"loop": 2.0, "pingpong": true},
        "held": {"loop": 3.0}, "run": {"loop": 0.5, "pingpong": true}, "idle": {"loop": -1}})")
                                     .object();
    EXPECT_EQ(view->loadFrames(c, manifest), 2 + 4 + 1 + 6 + 3);
    const auto& idle = view->sprites.value({PetPose::idle, 1});
    ASSERT_EQ(idle.frames.size(), 2u);
    EXPECT_EQ(idle.frames[0].toImage().pixel(0, 0), QColor(Qt::green).rgb()); // 000.png first
    EXPECT_DOUBLE_EQ(idle.loopSeconds, 2.0 / 24); // a negative loop counts as absent
    EXPECT_EQ(view->sprites.value({PetPose::held, 1}).loopSeconds, 0);
    // A missing sleep plays the sit animation, with its loop and ping-pong.
    const auto& sleep = view->sprites.value({PetPose::sleep, 1});
    EXPECT_EQ(sleep.frames.size(), 4u);
    EXPECT_DOUBLE_EQ(sleep.loopSeconds, 2.0);
    EXPECT_TRUE(sleep.pingPong);
    // Moves keep no ping-pong; the turn frames are read.
    ASSERT_TRUE(view->extraSets.contains("run"));
    EXPECT_FALSE(view->extraSets.value("run").pingPong);
    EXPECT_DOUBLE_EQ(view->extraSets.value("run").loopSeconds, 0.5);
    EXPECT_FALSE(view->extraSets.contains("swat"));
    EXPECT_EQ(view->turnFrames.size(), 3u);
}

// The one fatal failure: when the renderer cannot be made, the application logs why and ends with
// exit code 1. Run in a child process (this binary, re-executed).
TEST(PetViewFatal, ChildProcess) {
    if (!qEnvironmentVariableIsSet("PETVIEW_FATAL_CHILD")) GTEST_SKIP() << "runs only as a child";
    platform::Renderer3D::setShaderSourceOverrideForTesting("#version 330 core\nvoid main() { oops }\n", "");
    startApp();
    QString error;
    auto view = PetView::create(QSizeF(240, 170), &error);
    if (view) std::_Exit(3);
    PetView::quitForRendererFailure(error);
    std::exit(QApplication::exec());
}

TEST(PetViewFatal, RendererFailureEndsTheApplication) {
    startApp();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PETVIEW_FATAL_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PetViewFatal.ChildProcess"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("[velu] RealityRenderer açılamadı: ")) << out.toStdString();
    // With a display the context exists and the broken shader is the reason; without one, the
    // missing context is.
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        EXPECT_TRUE(out.contains("RealityRenderer açılamadı: vertex shader did not compile"));
    }
}
