#include "Kar/SnowView.h"
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using testsupport::SnowRig;
using Flake = SnowController::Flake;
using Level = SnowController::Level;

namespace {

class Flakes : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
    SnowRig rig;

    // A falling flake that stays put for the test's short steps.
    static Flake still(float x, float y, bool near = false) {
        Flake f;
        f.x = x;
        f.y = y;
        f.vy = -0.0001f;
        f.size = 2;
        f.alpha = 0.8f;
        f.near = near;
        return f;
    }
    static Flake falling(float x, float y, float vy, bool near = false) {
        Flake f = still(x, y, near);
        f.vy = vy;
        return f;
    }
};

} // namespace

// The spawner fills up to the level's target (20 % less on battery), never beyond it and never to 2200.
TEST_F(Flakes, SpawnerAimsAtTheLevelsTarget) {
    struct Case {
        Level level;
        bool battery;
        int target;
    };
    for (const Case& c :
         {Case{Level::off, false, 0}, Case{Level::light, false, 320}, Case{Level::heavy, false, 900},
          Case{Level::light, true, 256}, Case{Level::heavy, true, 720}}) {
        SnowRig r;
        r.s().setLevel(c.level);
        r.world.pet->onBattery = c.battery;
        const int start = std::max(c.target - 3, 0);
        r.s().flakes.assign(size_t(start), still(500, 600));
        r.s().spawnDebt = 4;
        r.s().simulate(0.001f);
        EXPECT_EQ(int(r.s().flakes.size()), c.target) << int(c.level) << (c.battery ? " on battery" : "");
        r.s().spawnDebt = 4;
        r.s().simulate(0.001f);
        EXPECT_EQ(int(r.s().flakes.size()), c.target) << "full: nothing more";
        EXPECT_LE(r.s().spawnDebt, 4);
    }
    // Loose flakes do not count toward the target, but the list never reaches past 2200.
    SnowRig r;
    r.s().setLevel(Level::heavy);
    Flake loose = still(500, 600);
    loose.loose = true;
    loose.vy = 0;
    r.s().flakes.assign(2198, loose);
    r.s().spawnDebt = 4;
    r.s().simulate(0.001f);
    EXPECT_EQ(r.s().flakes.size(), 2200u);
    EXPECT_EQ(r.s().looseCount, 2198);
}

TEST_F(Flakes, SpawnRateIsSixtyTwoTargetOverHeightPerSecond) {
    rig.s().setLevel(Level::heavy);
    rig.s().simulate(0.05f);
    // 62 x 900 / 1080 x 0.05 = 2.58: two flakes, 0.58 owed.
    EXPECT_EQ(rig.s().flakes.size(), 2u);
    EXPECT_NEAR(rig.s().spawnDebt, 0.583f, 1e-3);
    const Flake& f = rig.s().flakes[0];
    EXPECT_FALSE(f.near) << "a draw of 0.5 is not below 0.34";
    EXPECT_EQ(f.y, 1084);
    EXPECT_NEAR(f.vy, -(34 + 15 * 2.3f + 5), 1e-3);
    EXPECT_NEAR(f.alpha, 0.55f + 0.4f * (2.3f - 1.2f) / 2.2f, 1e-5);
    rig.s().nearEnabled = true;
    rig.random.push({0.1});
    rig.s().flakes.clear();
    rig.s().spawnDebt = 1;
    rig.s().simulate(0.0001f);
    ASSERT_EQ(rig.s().flakes.size(), 1u);
    EXPECT_TRUE(rig.s().flakes[0].near);
    EXPECT_EQ(rig.s().flakes[0].alpha, 0.74f);
}

TEST_F(Flakes, FallingFlakesSwayInTheWindAndLooseOnesFlyBallistically) {
    Flake f = falling(500, 600, -50);
    f.sway = 10;
    f.freq = 1;
    f.phase = 0.5f;
    Flake l = falling(800, 600, 100);
    l.loose = true;
    l.vx = 200;
    rig.s().flakes = {f, l};
    rig.s().simulate(0.05f);
    const float t = 0.05f;
    const float gust = 5 * std::sin(0.29f * t + 1.7f) + 9 * std::sin(0.11f * t);
    const Flake& a = rig.s().flakes[0];
    EXPECT_NEAR(a.x, 500 + (10 * std::cos(t + 0.5f) + (2 / 3.2f + 0.4f) * gust) * 0.05f, 1e-4);
    EXPECT_NEAR(a.y, 600 - 2.5f, 1e-4);
    EXPECT_EQ(a.vy, -50);
    const Flake& b = rig.s().flakes[1];
    EXPECT_NEAR(b.vy, 100 - 26, 1e-4);
    EXPECT_NEAR(b.vx, 200 * (1 - 0.06f), 1e-3);
    EXPECT_NEAR(b.x, 800 + b.vx * 0.05f, 1e-3);
    EXPECT_NEAR(b.y, 600 + b.vy * 0.05f, 1e-3);
    EXPECT_EQ(rig.s().looseCount, 1);
    // Loose flakes fall no faster than 300 pt/s; flakes leaving the screen are dropped.
    rig.s().flakes = {falling(5, 300, -290), falling(-39, -5, -100), falling(1000, 500, 0)};
    rig.s().flakes[0].loose = true;
    rig.s().flakes[2].loose = true;
    rig.s().flakes[2].vx = -3000;
    rig.s().simulate(0.1f);
    ASSERT_EQ(rig.s().flakes.size(), 2u);
    EXPECT_EQ(rig.s().flakes[0].vy, -300);
}

// The snow runs for weeks: its wind and the flakes' sway still follow the clock frame by frame.
TEST_F(Flakes, SwayStillFollowsTheClockAfterWeeks) {
    rig.s().clock = 3 * 7 * 86400.0 + 0.0625;
    Flake f = falling(500, 600, -50);
    f.sway = 20;
    f.freq = 1.4f;
    f.phase = 0.3f;
    rig.s().flakes = {f};
    double x = 500;
    for (int i = 0; i < 3; ++i) {
        const float dt = 1.0f / 60;
        rig.s().simulate(dt);
        const double t = rig.s().clock;
        const double gust = 5 * std::sin(0.29 * t + 1.7) + 9 * std::sin(0.11 * t);
        x += (20 * std::cos(double(1.4f) * t + double(0.3f)) + (2 / 3.2 + 0.4) * gust) * dt;
        ASSERT_EQ(rig.s().flakes.size(), 1u);
        EXPECT_NEAR(rig.s().flakes[0].x, x, 1e-3) << "frame " << i;
    }
}

TEST_F(Flakes, SettlingOnEdges) {
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.world.addWindow(8, QRectF(600, 400, 300, 200));
    rig.scan();
    auto total = [&](quint32 key) {
        float s = 0;
        for (float h : rig.pile(key).h)
            s += h;
        return s;
    };
    // A far flake settles at once on the window top; one already below it passes through.
    rig.s().flakes = {falling(250, 501, -60), falling(300, 499.5f, -60)};
    rig.s().simulate(0.05f);
    EXPECT_EQ(rig.s().flakes.size(), 1u);
    EXPECT_GT(total(7), 0);
    // At the very end of an edge the taper is 0: the flake settles at the bare edge height.
    rig.s().piles[7].h.assign(rig.s().piles[7].h.size(), 10);
    rig.s().flakes = {falling(100, 501, -60)};
    rig.s().simulate(0.05f);
    EXPECT_TRUE(rig.s().flakes.empty());

    // A near falling flake settles on a window edge only by chance: 0.2 in the open.
    struct Case {
        float x, y;
        double draw;
        bool settles;
        float factor;
    };
    const Case cases[] = {{250, 501, 0.2, true, 1},
                          {250, 501, 0.25, false, 0},
                          {750, 601, 0.25, false, 0},
                          {150, 501, 0.3, true, 5},
                          {150, 501, 0.31, false, 0}};
    // Window 9 lies just above window 7's left part, so a probe over x 150 is covered.
    rig.world.addWindow(9, QRectF(120, 503, 120, 100));
    rig.scan();
    for (const Case& c : cases) {
        for (auto& [k, p] : rig.s().piles)
            std::fill(p.h.begin(), p.h.end(), 0);
        rig.s().flakes = {falling(c.x, c.y, -60, true)};
        rig.random.push({c.draw});
        rig.s().simulate(0.05f);
        EXPECT_EQ(rig.s().flakes.empty(), c.settles) << c.x << " draw " << c.draw;
        const quint32 key = c.x < 500 ? 7 : 8;
        if (c.settles) {
            EXPECT_NEAR(total(key), 2 * 0.42f * c.factor * 0.5f * 4, 1e-3) << c.x;
        }
        rig.random.queue.clear();
    }
    // Near flakes always settle on the floor.
    rig.s().flakes = {falling(1500, 40.5f, -60, true)};
    rig.s().simulate(0.05f);
    EXPECT_TRUE(rig.s().flakes.empty());
}

TEST_F(Flakes, RenderWritesVisibleFlakesAndDrawsUnlessSwitchedOff) {
    rig.world.addWindow(7, QRectF(100, 300, 300, 200));
    rig.s().setLevel(Level::light);
    rig.scan();
    SnowView* view = rig.s().view;
    ASSERT_NE(view, nullptr);
    rig.s().flakes = {still(200, 400), still(200, 400, true), still(600, 400)};
    rig.s().render();
    EXPECT_EQ(view->count, 2) << "the far flake behind the window is hidden";
    EXPECT_EQ(view->buffer[0].x, 200);
    EXPECT_EQ(view->buffer[1].x, 600);
    const int draws = view->draws;
    rig.s().noFlakes = true;
    rig.s().render();
    EXPECT_EQ(view->draws, draws);
    rig.s().noFlakes = false;
    rig.s().headless = true;
    rig.s().render();
    EXPECT_EQ(view->draws, draws);
    // The buffer grows with room for 400 more.
    rig.s().flakes.assign(2401, still(600, 400));
    rig.s().render();
    EXPECT_EQ(view->capacity(), 2801);
    EXPECT_EQ(view->count, 2401);
}

TEST_F(Flakes, PileOutlineIsRebuiltAtMostTwentyOneTimesASecondUnlessUrgent) {
    rig.s().setLevel(Level::light);
    rig.scan();
    rig.fill(0, 5);
    SnowView* view = rig.s().view;
    rig.s().render();
    EXPECT_FALSE(rig.s().pilesDirty);
    EXPECT_FALSE(view->pileLayer->path().isEmpty());
    rig.s().pilesDirty = true;
    rig.world.media.advance(0.02);
    rig.s().render();
    EXPECT_TRUE(rig.s().pilesDirty) << "too soon";
    rig.s().fastNow = true;
    rig.s().render();
    EXPECT_FALSE(rig.s().pilesDirty);
}

// The view paints the flakes as soft white discs under the pile outline and the balls.
TEST_F(Flakes, ViewPaintsFlakesPilesAndBalls) {
    SnowView view(QSizeF(200, 100));
    view.buffer[0] = SnowView::Instance{50, 50, 3, 1};
    view.count = 1;
    view.draw();
    QPainterPath pile;
    pile.addRect(QRectF(100, 0, 100, 10));
    view.pileLayer->setPath(pile);
    view.setBalls({SnowController::BallShape{QPointF(150, 70), 10, 0, 1, 1, 1}});
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto alphaAt = [&](int x, int yUp) { return qAlpha(image.pixel(x, 99 - yUp)); };
    EXPECT_EQ(alphaAt(50, 50), 255) << "flake centre";
    EXPECT_GT(alphaAt(52, 50), 100) << "within the soft rim";
    EXPECT_EQ(alphaAt(55, 50), 0) << "outside size + 0.75";
    EXPECT_GT(alphaAt(150, 5), 240) << "pile";
    EXPECT_GT(alphaAt(150, 70), 240) << "ball";
    EXPECT_EQ(alphaAt(20, 90), 0) << "clear elsewhere";
    EXPECT_EQ(SnowFlakeSprites::discAlpha(0.2f), 1);
    EXPECT_EQ(SnowFlakeSprites::discAlpha(1.0f), 0);
}

// A frame repaints only what changed on the screen-sized view: each flake where it was and where it is,
// the piles whose outline changed and the balls that moved; everything else stays as the X server has it.
TEST_F(Flakes, ViewRepaintsOnlyWhatChanged) {
    SnowView view(QSizeF(1920, 1080));
    // The window's picture as the X server keeps it: each paint clears and repaints the damage alone.
    QImage screen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    auto paint = [&] {
        const QRegion damage = view.pendingDamage();
        QPainter p(&screen);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : damage)
            p.fillRect(r, Qt::transparent);
        p.end();
        // Rendering a region starts at the offset given: the region's top left corner goes there.
        view.render(&screen, damage.boundingRect().topLeft(), damage, QWidget::RenderFlags());
        EXPECT_TRUE(view.pendingDamage().isEmpty());
    };
    auto fresh = [&] {
        QImage full(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        view.render(&full, QPoint(), QRegion(0, 0, 1920, 1080), QWidget::RenderFlags());
        return full;
    };
    auto area = [](const QRegion& r) {
        long a = 0;
        for (const QRect& x : r)
            a += long(x.width()) * x.height();
        return a;
    };
    paint(); // the first paint is whole
    EXPECT_TRUE(view.pendingDamage().isEmpty());

    // Flakes: y up in points, y down in pixels.
    view.buffer[0] = SnowView::Instance{100, 100, 3, 1};
    view.buffer[1] = SnowView::Instance{1500, 700, 2, 1};
    view.count = 2;
    view.draw();
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(100, 980)));
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(1500, 380)));
    EXPECT_FALSE(view.pendingDamage().contains(QPoint(900, 500)));
    EXPECT_LT(area(view.pendingDamage()), 1920L * 1080 / 100);
    paint();
    view.buffer[0].y = 60; // moved 40 points down
    view.count = 1;        // the other one is gone
    view.draw();
    for (QPoint p : {QPoint(100, 980), QPoint(100, 1020), QPoint(1500, 380)})
        EXPECT_TRUE(view.pendingDamage().contains(p)) << p.x() << "," << p.y();
    EXPECT_LT(area(view.pendingDamage()), 1920L * 1080 / 100);
    paint();

    // Piles: only the edge whose outline changed.
    auto pile = [](double x0, double x1, double y, double h) {
        QPainterPath p;
        p.addRect(QRectF(x0, y, x1 - x0, h));
        return p;
    };
    view.setPileOutlines(
        {{{0, false}, pile(0, 1920, 0, 6), QPointF()}, {{7, false}, pile(1000, 1400, 500, 4), QPointF()}});
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(500, 1077)));
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(1200, 578)));
    paint();
    view.setPileOutlines(
        {{{0, false}, pile(0, 1920, 0, 6), QPointF()}, {{7, false}, pile(1000, 1400, 500, 9), QPointF()}});
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(1200, 574)));
    EXPECT_FALSE(view.pendingDamage().contains(QPoint(500, 1077))) << "the floor's pile did not change";
    paint();
    view.setPileOutlines({{{0, false}, pile(0, 1920, 0, 6), QPointF()}});
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(1200, 578))) << "a pile that went away";
    paint();

    // Balls: where they were and are; a ball that stays put costs nothing.
    const SnowController::BallShape ball{QPointF(500, 500), 10, 0, 1, 1, 1};
    view.setBalls({ball});
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(500, 580)));
    paint();
    view.setBalls({ball});
    EXPECT_TRUE(view.pendingDamage().isEmpty());
    view.setBalls({});
    EXPECT_TRUE(view.pendingDamage().contains(QPoint(500, 580)));
    paint();

    // The picture kept up by the damage alone is the one painted from scratch.
    view.buffer[0] = SnowView::Instance{300, 300, 3, 1};
    view.draw();
    paint();
    const QImage want = fresh();
    QRect wrong;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            if (screen.pixel(x, y) != want.pixel(x, y)) wrong |= QRect(x, y, 1, 1);
    EXPECT_TRUE(wrong.isEmpty()) << "stale pixels in " << wrong.x() << "," << wrong.y() << " "
                                 << wrong.width() << "x" << wrong.height();
}

// A flake composited from its pre-drawn disc is the exact soft disc, off by a few levels at most where the
// rim is steepest: whatever its size, opacity and place between pixels.
TEST(FlakeSprites, PreDrawnDiscsAreTheExactDisc) {
    SnowFlakeSprites sprites;
    struct Case {
        double cx, cy;
        float size, alpha;
    };
    const Case cases[] = {{20, 20, 1.2f, 0.55f},      {20.13, 20.5, 1.2f, 0.6f},
                          {20.5, 20.87, 2.3f, 0.74f}, {20.99, 20.01, 3.4f, 0.95f},
                          {20.37, 20.62, 3.0f, 0.9f}, {20.25, 20.75, 0.9f, 1.0f}};
    for (const Case& c : cases) {
        QImage got(40, 40, QImage::Format_ARGB32_Premultiplied);
        got.fill(Qt::transparent);
        {
            QPainter p(&got);
            const auto placed = sprites.place(c.cx, c.cy, c.size, c.alpha);
            p.drawImage(placed.at, *placed.image);
        }
        double worst = 0, total = 0, want = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const double exact =
                    255 * SnowFlakeSprites::exactAlpha(x + 0.5 - c.cx, y + 0.5 - c.cy, c.size, c.alpha);
                const QRgb px = got.pixel(x, y);
                EXPECT_EQ(qRed(px), qAlpha(px)) << "premultiplied white";
                worst = std::max(worst, std::fabs(qAlpha(px) - exact));
                total += qAlpha(px);
                want += exact;
            }
        const std::string where =
            std::to_string(c.cx) + "," + std::to_string(c.cy) + " size " + std::to_string(c.size);
        EXPECT_LE(worst, 40) << where;
        EXPECT_NEAR(total, want, want * 0.03 + 8) << where;
    }
    // Sizes and opacities in use come to a small set of pictures.
    for (int i = 0; i < 2000; ++i)
        sprites.place(i * 0.37, i * 0.53, 1.2f + (i % 23) * 0.1f, 0.74f);
    EXPECT_LE(sprites.kept(), size_t(30 * 16));
}

namespace {

// A pile as the controller builds it: a smooth curve through column tops over a base line half a point deep,
// here with a bump at `bumpAt`; its columns are laid from `left`.
QPainterPath outline(double left, double right, double base, double bumpAt, double bump) {
    QPainterPath path;
    path.moveTo(left, base - 0.5);
    path.lineTo(left, base);
    QPointF prev(left, base);
    for (double x = left + 1.5; x <= right; x += 3) {
        const double u = std::min(x - left, right - x) / 30;
        const double top = base +
                           (u >= 1 ? 1 : std::sin(u * M_PI / 2)) * (8 + 3 * std::sin((x - left) / 40)) +
                           bump * std::exp(-std::pow((x - bumpAt) / 6, 2));
        path.quadTo(prev, (prev + QPointF(x, top)) / 2);
        prev = QPointF(x, top);
    }
    path.lineTo(right, base);
    path.lineTo(right, base - 0.5);
    path.closeSubpath();
    return path;
}

QImage picture(SnowView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of one channel between two pictures of one size, and where it is.
std::pair<int, QPoint> worstDifference(const QImage& got, const QImage& want) {
    int worst = 0;
    QPoint at;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (d > worst) worst = d, at = QPoint(x, y);
        }
    return {worst, at};
}

} // namespace

// The piles are drawn in stretches: together they show exactly what one drawing of each whole outline shows,
// and snow settling in one place redraws and repaints only the stretch there.
TEST(SnowPiles, StretchesDrawTheWholeOutlineAndRepaintOnlyWhereItChanged) {
    testsupport::ensureQtApp();
    const int W = 700, H = 120;
    const QPainterPath floor = outline(0, W, 0, 350, 0);
    const QPainterPath ledge = outline(90.5, 333.25, 60.25, 200, 0);

    SnowView view(QSizeF(W, H));
    view.setPileOutlines({{{0, false}, floor, QPointF()}, {{7, false}, ledge, QPointF()}});
    const QImage got = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The same outlines drawn whole by a shape layer with the pile's look, as one picture reaching beyond the
    // screen on every side (so that it lands on whole pixels).
    platform::layers::LayerHost host;
    host.setAttribute(Qt::WA_TranslucentBackground);
    host.resize(W, H);
    auto whole = platform::layers::ShapeLayer::make();
    whole->setFrame(QRectF(-10, -10, W + 20, H + 20));
    whole->setFillColor(QColor::fromRgbF(1, 1, 1, 0.97f));
    whole->setStrokeColor(QColor::fromRgbF(0.74f, 0.81f, 0.92f, 0.55f));
    whole->setLineWidth(0.5);
    whole->setLineJoin(platform::layers::LineJoin::Round);
    QPainterPath both = floor;
    both.addPath(ledge);
    whole->setPath(both.translated(10, 10));
    host.rootLayer()->addSublayer(whole);
    const QImage want = host.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    ASSERT_EQ(got.size(), want.size());
    const auto [worst, at] = worstDifference(got, want);
    EXPECT_LE(worst, 2) << "at " << at.x() << "," << at.y();
    EXPECT_GT(qAlpha(got.pixel(350, H - 4)), 240) << "the floor pile is drawn";

    // Snow settling at x 350 on the floor: only the stretch there is repainted.
    view.grab(); // takes the pending damage
    view.setPileOutlines({{{0, false}, outline(0, W, 0, 350, 4), QPointF()}, {{7, false}, ledge, QPointF()}});
    const QRegion damage = view.pendingDamage();
    EXPECT_TRUE(damage.contains(QPoint(350, H - 10)));
    EXPECT_FALSE(damage.contains(QPoint(40, H - 5))) << "far along the same pile";
    EXPECT_FALSE(damage.contains(QPoint(200, H - 65))) << "another pile";
    EXPECT_LT(damage.boundingRect().width(), 300);

    // Creep of a hundredth of a point changes nothing worth redrawing.
    view.grab();
    view.setPileOutlines(
        {{{0, false}, outline(0, W, 0, 350, 4.01), QPointF()}, {{7, false}, ledge, QPointF()}});
    EXPECT_TRUE(view.pendingDamage().isEmpty());
}

// A pile carried by its dragged window moves its pictures: where it was and where it is are repainted, no
// stretch is drawn again, and the screen shows what a fresh drawing of the moved pile shows. A move by a
// fraction of a point is drawn anew.
TEST(SnowPiles, APileMovedByWholePointsMovesItsPicturesWithoutDrawingThem) {
    testsupport::ensureQtApp();
    const int W = 800, H = 300;
    const QPainterPath floor = outline(0, W, 0, 350, 0);
    auto ledge = [&](QPointF at) {
        return SnowPileOutline{{7, false}, outline(at.x(), at.x() + 400, at.y(), at.x() + 100, 3), at};
    };
    SnowView view(QSizeF(W, H));
    view.setPileOutlines({{{0, false}, floor, QPointF()}, ledge(QPointF(90, 60.25))});
    picture(view);
    const int drawn = view.pileDraws;

    const QPointF moved(90 + 137, 60.25 + 12);
    view.setPileOutlines({{{0, false}, floor, QPointF()}, ledge(moved)});
    EXPECT_EQ(view.pileDraws, drawn);
    const QRegion damage = view.pendingDamage();
    EXPECT_TRUE(damage.contains(QPoint(190, H - 66))) << "where it was";
    EXPECT_TRUE(damage.contains(QPoint(327 + 200, H - 78))) << "where it is";
    EXPECT_FALSE(damage.contains(QPoint(40, H - 5))) << "the floor's pile";
    const QImage got = picture(view);
    SnowView fresh(QSizeF(W, H));
    fresh.setPileOutlines({{{0, false}, floor, QPointF()}, ledge(moved)});
    const auto [worst, at] = worstDifference(got, picture(fresh));
    EXPECT_EQ(worst, 0) << "at " << at.x() << "," << at.y();

    view.setPileOutlines({{{0, false}, floor, QPointF()}, ledge(moved + QPointF(0.5, 0))});
    EXPECT_GT(view.pileDraws, drawn);
}

// A window's top cut by a window in front shows in pieces, one outline each under the window's key: every
// piece is drawn, also two in one stretch.
TEST(SnowPiles, EveryPieceOfOneWindowsTopIsDrawn) {
    testsupport::ensureQtApp();
    const int W = 300, H = 100;
    SnowView view(QSizeF(W, H));
    view.setPileOutlines({{{7, false}, outline(10, 50, 20, 0, 0), QPointF(10, 20)},
                          {{7, false}, outline(90, 120, 20, 0, 0), QPointF(10, 20)}});
    const QImage got = picture(view);
    EXPECT_GT(qAlpha(got.pixel(30, H - 24)), 240) << "the left piece";
    EXPECT_GT(qAlpha(got.pixel(105, H - 24)), 240) << "the right piece";
}
