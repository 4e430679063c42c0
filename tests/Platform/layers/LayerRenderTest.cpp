#include "Platform/MediaClock.h"
#include "Platform/layers/Layers.h"
#include "Platform/layers/ScaledPictures.h"
#include "support/QtApp.h"

#include <QImage>
#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::layers;

namespace {

class LayerRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        LayerEngine::shared().setClock(&clock);
    }
    void TearDown() override { LayerEngine::shared().setClock(nullptr); }
    void step(double dt) {
        clock.advance(dt);
        LayerEngine::shared().tick();
    }
    platform::ManualClock clock{50};
};

TEST_F(LayerRenderTest, DrawsYUpWithAnchorTransformOpacityAndClipping) {
    LayerHost host;
    host.resize(100, 80);
    auto red = Layer::make();
    red->setFrame({0, 0, 20, 10}); // bottom left
    red->setBackgroundColor(Qt::red);
    host.rootLayer()->addSublayer(red);
    auto blue = Layer::make();
    blue->setBounds({0, 0, 20, 20});
    blue->setAnchorPoint({0, 0});
    blue->setPosition({60, 40});
    blue->setTransform(LayerTransform::scale(2, 1));
    blue->setBackgroundColor(Qt::blue);
    blue->setOpacity(0.5);
    host.rootLayer()->addSublayer(blue);
    auto clipper = Layer::make();
    clipper->setFrame({0, 60, 10, 10});
    clipper->setMasksToBounds(true);
    auto inner = Layer::make();
    inner->setFrame({0, 0, 40, 40});
    inner->setBackgroundColor(Qt::green);
    clipper->addSublayer(inner);
    host.rootLayer()->addSublayer(clipper);

    const QImage img = host.renderImage(1, Qt::white);
    ASSERT_EQ(img.size(), QSize(100, 80));
    EXPECT_EQ(img.pixelColor(5, 75), QColor(Qt::red)); // y up: the bottom rows
    EXPECT_EQ(img.pixelColor(5, 65), QColor(Qt::white));
    const QColor half = img.pixelColor(95, 30); // scaled to 40 wide from x 60, y 40..60 up
    EXPECT_NEAR(half.blue(), 255, 2);
    EXPECT_NEAR(half.red(), 127, 3);
    EXPECT_EQ(img.pixelColor(5, 15), QColor(Qt::green));  // inside the clip
    EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::white)); // cut off

    // Rotation is counter-clockwise in y-up space: a bar pointing right turns to point up.
    auto bar = Layer::make();
    bar->setBounds({0, 0, 20, 2});
    bar->setAnchorPoint({0, 0.5});
    bar->setPosition({50, 10});
    bar->setBackgroundColor(Qt::black);
    bar->setValue(u"transform.rotation.z", M_PI / 2);
    host.rootLayer()->addSublayer(bar);
    const QImage rotated = host.renderImage(1, Qt::white);
    EXPECT_LT(rotated.pixelColor(50, 80 - 25).red(), 30);
    EXPECT_EQ(rotated.pixelColor(60, 80 - 10), QColor(Qt::white));
}

TEST_F(LayerRenderTest, ShapeGradientTextImageMaskAndShadowDraw) {
    LayerHost host;
    host.resize(120, 60);
    auto shape = ShapeLayer::make();
    shape->setFrame({0, 0, 120, 60});
    QPainterPath tri;
    tri.moveTo(0, 0);
    tri.lineTo(40, 0);
    tri.lineTo(0, 40);
    tri.closeSubpath();
    shape->setPath(tri);
    shape->setFillColor(Qt::red);
    shape->setShadowOpacity(0.5);
    shape->setShadowRadius(8);
    shape->setShadowOffset({0, -2});
    host.rootLayer()->addSublayer(shape);

    auto grad = GradientLayer::make();
    grad->setFrame({60, 0, 60, 20});
    grad->setColors({Qt::black, Qt::white});
    grad->setStartPoint({0, 0.5});
    grad->setEndPoint({1, 0.5});
    host.rootLayer()->addSublayer(grad);

    // A white square image seen through as the icon's colour.
    QImage symbol(8, 8, QImage::Format_ARGB32_Premultiplied);
    symbol.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            symbol.setPixelColor(x, y, Qt::white); // top half of the image
    auto icon = Layer::make();
    icon->setFrame({100, 40, 16, 16});
    icon->setBackgroundColor(Qt::blue);
    auto mask = Layer::make();
    mask->setFrame({0, 0, 16, 16});
    mask->setContents(symbol);
    icon->setMask(mask);
    host.rootLayer()->addSublayer(icon);

    const QImage img = host.renderImage(1, Qt::white);
    EXPECT_EQ(img.pixelColor(5, 55), QColor(Qt::red));
    const QColor shadowed = img.pixelColor(30, 45); // outside the triangle, within the shadow's blur
    EXPECT_LT(shadowed.red(), 255);
    EXPECT_EQ(img.pixelColor(60, 10), QColor(Qt::white)); // away from everything
    EXPECT_LT(img.pixelColor(62, 50).red(), 40); // the gradient's dark start (y 0..20 up = rows 40..60)
    EXPECT_GT(img.pixelColor(117, 50).red(), 215);
    EXPECT_EQ(img.pixelColor(108, 6), QColor(Qt::blue)); // upper half of the icon: the image's top rows
    EXPECT_EQ(img.pixelColor(108, 16), QColor(Qt::white));

    // Trimmed stroke: only the first half of a 100 pt line.
    auto line = ShapeLayer::make();
    line->setFrame({0, 0, 120, 60});
    QPainterPath l;
    l.moveTo(10, 30);
    l.lineTo(110, 30);
    line->setPath(l);
    line->setFillColor(QColor());
    line->setStrokeColor(Qt::black);
    line->setLineWidth(4);
    line->setStrokeEnd(0.5);
    LayerHost h2;
    h2.resize(120, 60);
    h2.rootLayer()->addSublayer(line);
    const QImage stroked = h2.renderImage(1, Qt::white);
    EXPECT_EQ(stroked.pixelColor(40, 30), QColor(Qt::black));
    EXPECT_EQ(stroked.pixelColor(80, 30), QColor(Qt::white));
}

TEST_F(LayerRenderTest, ContentsGravityAndShapeMasksCutTheLayer) {
    LayerHost host;
    host.resize(100, 100);
    // A 2:1 picture fitted into a square keeps its aspect: bands above and below stay clear.
    QImage wide(40, 20, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    auto fit = Layer::make();
    fit->setFrame({0, 0, 40, 40});
    fit->setContents(wide);
    fit->setContentsGravity(ContentsGravity::ResizeAspect);
    host.rootLayer()->addSublayer(fit);
    // A group cut to a circle by a shape layer mask.
    auto group = Layer::make();
    group->setFrame({50, 50, 40, 40});
    auto fill = Layer::make();
    fill->setFrame({0, 0, 40, 40});
    fill->setBackgroundColor(Qt::blue);
    group->addSublayer(fill);
    auto circle = ShapeLayer::make();
    circle->setFrame({0, 0, 40, 40});
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, 40, 40));
    circle->setPath(disc);
    circle->setFillColor(Qt::black);
    group->setMask(circle);
    host.rootLayer()->addSublayer(group);

    const QImage img = host.renderImage(1, Qt::white);
    EXPECT_EQ(img.pixelColor(20, 80), QColor(Qt::red));   // middle band (y 10..30 up)
    EXPECT_EQ(img.pixelColor(20, 95), QColor(Qt::white)); // below it
    EXPECT_EQ(img.pixelColor(20, 65), QColor(Qt::white)); // above it
    EXPECT_EQ(img.pixelColor(70, 30), QColor(Qt::blue));  // centre of the disc
    EXPECT_EQ(img.pixelColor(52, 12), QColor(Qt::white)); // corner outside the disc
}

TEST_F(LayerRenderTest, RadialGradientFadesFromItsCentreToTheEllipseEdge) {
    LayerHost host;
    host.resize(48, 48);
    auto glow = GradientLayer::make();
    glow->setFrame({0, 0, 48, 48});
    glow->setType(GradientType::Radial);
    const QColor red = QColor::fromRgbF(1, 0.16f, 0.2f);
    auto at = [&](double a) {
        QColor c = red;
        c.setAlphaF(float(a));
        return c;
    };
    glow->setColors({at(0.6), at(0.18), at(0)});
    glow->setLocations({0, 0.4, 1});
    glow->setStartPoint({0.5, 0.5});
    glow->setEndPoint({1, 1});
    host.rootLayer()->addSublayer(glow);
    auto core = Layer::make();
    core->setBounds({0, 0, 11, 11});
    core->setPosition({24, 24});
    core->setCornerRadius(5.5);
    core->setBackgroundColor(QColor::fromRgbF(1, 0.2f, 0.22f));
    host.rootLayer()->addSublayer(core);
    const QImage img = host.renderImage(2, Qt::black);
    EXPECT_GT(img.pixelColor(48, 48).red(), 240);      // the core
    const int mid = img.pixelColor(48 + 20, 48).red(); // within the glow
    EXPECT_GT(mid, 20);
    EXPECT_LT(mid, 160);
    EXPECT_LT(img.pixelColor(95, 48).red(), 10); // the edge of the ellipse
    EXPECT_LT(img.pixelColor(2, 2).red(), 5);    // the corner, outside
}

TEST_F(LayerRenderTest, SnapshotIsTwiceThePointSizeOnBlueGrey) {
    LayerHost host;
    host.resize(30, 20);
    const QByteArray png = platform::veluSnapshot(&host);
    ASSERT_FALSE(png.isEmpty());
    const QImage img = QImage::fromData(png, "PNG");
    EXPECT_EQ(img.size(), QSize(60, 40));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(92, 120, 153));
    QLabel plain;
    EXPECT_TRUE(platform::veluSnapshot(&plain).isEmpty());
    EXPECT_TRUE(platform::veluSnapshot(nullptr).isEmpty());
    LayerHost empty;
    empty.resize(0, 0);
    EXPECT_TRUE(platform::veluSnapshot(&empty).isEmpty());
}

TEST_F(LayerRenderTest, EmitterFillsFromAPastBeginTimeAndKeepsItsPopulation) {
    QImage flake(16, 16, QImage::Format_ARGB32_Premultiplied);
    flake.fill(Qt::white);
    auto snow = EmitterLayer::make();
    snow->setFrame({0, 0, 720, 480});
    snow->setEmitterShape(EmitterShape::Line);
    snow->setEmitterPosition({360, 488});
    snow->setEmitterSize({800, 1});
    EmitterCell cell;
    cell.contents = flake;
    cell.birthRate = 10;
    cell.lifetime = 19;
    cell.velocity = 30;
    cell.velocityRange = 9;
    cell.emissionLongitude = -M_PI / 2;
    cell.emissionRange = 0.3;
    cell.scale = 0.26;
    snow->setEmitterCells({cell});
    snow->setBeginTime(clock.now() - 14); // opens with 14 s of snow already fallen
    EXPECT_NEAR(snow->liveParticleCount(), 140, 2);
    step(30);
    EXPECT_NEAR(snow->liveParticleCount(), 190, 2);
    snow->setBirthRate(0); // paused: what falls keeps falling, nothing new
    step(10);
    EXPECT_NEAR(snow->liveParticleCount(), 90, 2);
    step(10);
    EXPECT_EQ(snow->liveParticleCount(), 0);

    LayerHost host;
    host.resize(720, 480);
    snow->setBirthRate(1);
    host.rootLayer()->addSublayer(snow);
    step(15);
    const QImage img = host.renderImage(1, Qt::black);
    int lit = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 720; x += 2)
            lit += img.pixelColor(x, y).red() > 100;
    EXPECT_GT(lit, 20);
}

// A particle shows its picture upright, centred on its place, at its scale, on the view and in a snapshot at
// twice the size, whether it spins or not.
TEST_F(LayerRenderTest, ParticlesDrawUprightAtTheirPlaceAndScale) {
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, y, Qt::red); // the top rows
    for (const double spin : {0.0, 1e-9}) {
        SCOPED_TRACE(spin);
        LayerHost host;
        host.resize(100, 100);
        auto emitter = EmitterLayer::make();
        emitter->setFrame({0, 0, 100, 100});
        emitter->setEmitterPosition({50, 20}); // y up: 80 from the top
        EmitterCell cell;
        cell.contents = picture;
        cell.birthRate = 1;
        cell.lifetime = 100;
        cell.scale = 2;
        cell.spin = spin;
        emitter->setEmitterCells({cell});
        emitter->setBeginTime(clock.now() - 1.5); // one particle, born half a second ago, standing still
        host.rootLayer()->addSublayer(emitter);
        for (const int k : {1, 2}) {
            SCOPED_TRACE(k);
            const QImage img = host.renderImage(k, Qt::black);
            EXPECT_EQ(img.pixelColor(50 * k, 80 * k), QColor(Qt::white));
            EXPECT_EQ(img.pixelColor(50 * k, (80 - 8) * k), QColor(Qt::red)); // the top rows, 20 pt square
            EXPECT_EQ(img.pixelColor(50 * k, (80 + 9) * k), QColor(Qt::white));
            EXPECT_EQ(img.pixelColor(50 * k, (80 + 12) * k), QColor(Qt::black));
            EXPECT_EQ(img.pixelColor((50 + 12) * k, 80 * k), QColor(Qt::black));
        }
    }
}

TEST_F(LayerRenderTest, NothingTicksWhileNothingMoves) {
    LayerEngine& engine = LayerEngine::shared();
    LayerHost host;
    host.resize(50, 50);
    auto layer = Layer::make();
    host.rootLayer()->addSublayer(layer);
    step(0.1);
    EXPECT_FALSE(engine.isTicking());
    layer->setOpacity(0.3); // a model change repaints once, no frames
    EXPECT_FALSE(engine.isTicking());
    layer->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 0.5), "fade");
    EXPECT_TRUE(engine.isTicking()); // a finite animation must reach its end even when not shown
    step(0.6);
    EXPECT_FALSE(engine.isTicking());
    // An endless animation of a host that is not on screen costs nothing.
    BasicAnimation spin("transform.rotation.z", 0.0, 6.28, 1);
    spin.repeatCount = kRepeatForever;
    layer->addAnimation(spin, "spin");
    step(0.1);
    EXPECT_FALSE(engine.isTicking());
}

// Frames come at the fastest rate a running animation asks for; one that names none asks for the display's.
TEST_F(LayerRenderTest, FrameRateFollowsTheFastestRunningAnimation) {
    LayerEngine& engine = LayerEngine::shared();
    auto slow = Layer::make();
    auto fast = Layer::make();
    BasicAnimation walk("position.x", 0.0, 100.0, 2);
    walk.preferredFrameRateRange = platform::DisplayLink::Range{20, 30, 30};
    slow->addAnimation(walk, "walk");
    EXPECT_TRUE(engine.isTicking());
    EXPECT_EQ(engine.frameInterval(), 33);
    fast->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 0.5), "fade");
    EXPECT_EQ(engine.frameInterval(), 17); // the offscreen display's 60 a second
    step(0.6);                             // the fade is over
    EXPECT_EQ(engine.frameInterval(), 33);
    step(2);
    EXPECT_FALSE(engine.isTicking());
}

// A subtree's limit holds for everything that moves in it, particles included, however deep; motion outside
// it keeps the display's rate.
TEST_F(LayerRenderTest, FrameRateLimitOfASubtreeHoldsForItsMotionOnly) {
    LayerEngine& engine = LayerEngine::shared();
    LayerHost host;
    host.resize(100, 100);
    host.show();
    auto scene = Layer::make();
    auto inner = Layer::make();
    scene->addSublayer(inner);
    host.rootLayer()->addSublayer(scene);
    scene->setMaximumFrameRate(30);

    auto snow = EmitterLayer::make();
    EmitterCell flake;
    flake.contents = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    flake.contents.fill(Qt::white);
    flake.birthRate = 10;
    flake.lifetime = 5;
    flake.velocity = 20;
    snow->setEmitterCells({flake});
    inner->addSublayer(snow);
    step(0.1);
    ASSERT_TRUE(engine.isTicking());
    EXPECT_EQ(engine.frameInterval(), 33);

    // A fade in the subtree asks for no more than its limit; one outside it for the display's rate.
    inner->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 0.5), "fade");
    step(0.02);
    EXPECT_EQ(engine.frameInterval(), 33);
    auto control = Layer::make();
    host.rootLayer()->addSublayer(control);
    control->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 0.5), "fade");
    EXPECT_EQ(engine.frameInterval(), 17);
    step(0.6);
    EXPECT_EQ(engine.frameInterval(), 33);

    // Without the limit the particles are drawn at the display's rate.
    scene->setMaximumFrameRate(0);
    step(0.02);
    EXPECT_EQ(engine.frameInterval(), 17);
    host.hide();
    step(0.02);
}

// Sprite frames drawn smaller than their pixels are scaled once for all layers that show them, not once per
// layer; a layer whose size changes frame by frame makes no copies; unused copies go.
TEST_F(LayerRenderTest, ScaledFramesAreSharedByLayersAndNotMadeWhileALayerResizes) {
    ScaledPictures& pictures = ScaledPictures::shared();
    pictures.sweep(ScaledPictures::clockNow() + 1e6);
    ASSERT_EQ(pictures.count(), 0u);
    QImage frame(80, 60, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    LayerHost host;
    host.resize(200, 100);
    std::vector<LayerPtr> walkers;
    for (double x : {10.0, 100.0}) {
        auto walker = Layer::make();
        walker->setFrame({x, 10, 40, 30}); // two pixels to the point
        walker->setContents(frame);
        host.rootLayer()->addSublayer(walker);
        walkers.push_back(walker);
    }
    const QImage first = host.renderImage(1, Qt::white);
    EXPECT_EQ(pictures.count(), 1u);
    EXPECT_EQ(first.pixelColor(30, 75), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(120, 75), QColor(Qt::red));

    // Growing frame by frame: drawn as it is, no copy per size.
    BasicAnimation grow("transform.scale", 1.0, 1.5, 1);
    walkers[0]->addAnimation(grow, "grow");
    for (int i = 0; i < 10; ++i) {
        step(0.05);
        host.renderImage(1, Qt::white);
    }
    EXPECT_EQ(pictures.count(), 1u);

    pictures.sweep(ScaledPictures::clockNow() + ScaledPictures::kUnusedSeconds + 1);
    EXPECT_EQ(pictures.count(), 0u);
    EXPECT_EQ(pictures.bytes(), 0u);
}

// A still subtree kept as one picture draws as its layers would, and follows every change of them: a model
// change, and an animation (drawn as it plays) up to its end.
TEST_F(LayerRenderTest, RasterizedTreeDrawsAsItsLayersAndFollowsTheirChanges) {
    LayerHost host;
    host.resize(100, 80);
    auto group = Layer::make();
    group->setFrame({10, 10, 80, 60});
    auto back = GradientLayer::make();
    back->setFrame({0, 0, 80, 60});
    back->setColors({Qt::blue, Qt::yellow});
    group->addSublayer(back);
    auto card = Layer::make();
    card->setFrame({20, 20, 30, 20});
    card->setBackgroundColor(Qt::red);
    card->setCornerRadius(6);
    card->setShadowColor(Qt::black);
    card->setShadowOpacity(0.5);
    card->setShadowRadius(4);
    card->setShadowOffset({0, -3});
    group->addSublayer(card);
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied); // two pixels to the point
    picture.fill(Qt::green);
    auto sprite = Layer::make();
    sprite->setFrame({60, 5, 20, 10});
    sprite->setContents(picture);
    sprite->setContentsScale(2);
    group->addSublayer(sprite);
    host.rootLayer()->addSublayer(group);

    auto close = [](const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                    std::abs(p.blue() - q.blue()) > 2 || std::abs(p.alpha() - q.alpha()) > 2)
                    return false;
            }
        return true;
    };
    const QImage direct = host.renderImage(1, Qt::white);
    group->setShouldRasterize(true);
    for (int frame = 0; frame < 3; ++frame) // drawn, then made into a picture, then the picture
        EXPECT_TRUE(close(host.renderImage(1, Qt::white), direct)) << "frame " << frame;

    card->setBackgroundColor(Qt::cyan);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(host.renderImage(1, Qt::white).pixelColor(45, 40), QColor(Qt::cyan)) << "frame " << frame;

    card->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 1.0), "fade");
    step(0.5);
    const QColor fading = host.renderImage(1, Qt::white).pixelColor(45, 40);
    EXPECT_NE(fading, QColor(Qt::cyan)); // half the cyan over the gradient, drawn as it plays
    step(0.6);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(host.renderImage(1, Qt::white).pixelColor(45, 40), QColor(Qt::cyan)) << "frame " << frame;
}

// A view with round corners clears what its layers draw outside them.
TEST_F(LayerRenderTest, ViewCornersAreCutRound) {
    LayerHost host;
    host.resize(100, 80);
    auto fill = Layer::make();
    fill->setFrame({0, 0, 100, 80});
    fill->setBackgroundColor(Qt::red);
    host.rootLayer()->addSublayer(fill);
    host.setCornerRadius(20);
    const QImage img = host.renderImage(1);
    for (const QPoint corner : {QPoint(1, 1), QPoint(98, 1), QPoint(1, 78), QPoint(98, 78)})
        EXPECT_EQ(img.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(img.pixelColor(50, 1), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(1, 40), QColor(Qt::red));
}

// Frames run only while a view that shows something moving is on screen.
TEST_F(LayerRenderTest, FramesStopWhenTheViewLeavesTheScreen) {
    LayerEngine& engine = LayerEngine::shared();
    LayerHost host;
    host.resize(50, 50);
    auto layer = Layer::make();
    host.rootLayer()->addSublayer(layer);
    BasicAnimation spin("transform.rotation.z", 0.0, 6.28, 1);
    spin.repeatCount = kRepeatForever;
    layer->addAnimation(spin, "spin");
    host.show();
    step(0.1);
    EXPECT_TRUE(engine.isTicking());
    host.hide();
    step(0.1);
    EXPECT_FALSE(engine.isTicking());
    host.show();
    step(0.1);
    EXPECT_TRUE(engine.isTicking());
    host.hide();
    step(0.1);
}

// A walk across a minimised window shows nothing until it ends: the engine sleeps until then instead of
// ticking at the frame rate, and the walk still ends on time.
TEST_F(LayerRenderTest, AViewOffScreenWakesOnlyWhenItsAnimationsEnd) {
    LayerEngine& engine = LayerEngine::shared();
    LayerHost host;
    host.resize(50, 50);
    auto walker = Layer::make();
    host.rootLayer()->addSublayer(walker);
    bool arrived = false;
    BasicAnimation walk("position.x", 0.0, 100.0, 8);
    walk.onStop = [&](bool finished) { arrived = finished; };
    walker->addAnimation(walk, "walk");
    host.show();
    step(0.1);
    EXPECT_EQ(engine.timerInterval(), engine.frameInterval());

    host.hide();
    step(0.1);
    ASSERT_TRUE(engine.isTicking());
    EXPECT_NEAR(engine.timerInterval(), 7800, 3); // the walk's end, 7.8 s on
    step(7.75);
    EXPECT_FALSE(arrived);
    EXPECT_NEAR(engine.timerInterval(), 50, 3);
    step(0.1);
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(engine.isTicking());
}

TEST_F(LayerRenderTest, HitTestFindsTheFrontmostLayerUnderAPoint) {
    auto root = Layer::make();
    root->setFrame({0, 0, 100, 100});
    auto back = Layer::make();
    back->setFrame({0, 0, 50, 50});
    auto front = Layer::make();
    front->setFrame({10, 10, 20, 20});
    front->setZPosition(5);
    root->addSublayer(front);
    root->addSublayer(back);
    EXPECT_EQ(root->hitTest({15, 15}), front.get());
    EXPECT_EQ(root->hitTest({40, 40}), back.get());
    EXPECT_EQ(root->hitTest({80, 80}), root.get());
    EXPECT_EQ(root->hitTest({180, 80}), nullptr);
    EXPECT_EQ(front->convertPoint({15, 15}, nullptr), QPointF(5, 5));
}

} // namespace
