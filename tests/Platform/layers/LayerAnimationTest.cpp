/*
 * Plays animations on layers under a clock moved by hand and compares what the layers show with
 * values worked out beforehand. The curve and spring tests evaluate their functions directly. The
 * fixture's tests go through the shared LayerEngine: they add animations to a layer, let step move
 * the clock and run one frame, then read the presentation, while the model keeps its own value
 * beneath. Stop callbacks and transaction completions are recorded in local variables and compared
 * after the frames that should have caused them.
 */
#include "Platform/MediaClock.h"
#include "Platform/layers/Layers.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::layers;

namespace {

// Puts the shared engine on a clock of the test's own. Time stands still between calls of step, so
// expected values do not depend on how fast the machine runs.
class LayerAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        LayerEngine::shared().setClock(&clock);
    }
    void TearDown() override {
        // Runs a last frame while the manual clock is still set. The engine outlives the fixture
        // and the clock is a member of it, so the engine must be given another clock before the
        // member is destroyed.
        LayerEngine::shared().tick();
        LayerEngine::shared().setClock(nullptr);
    }
    // Moves the clock and runs one frame, as the display timer would.
    void step(double dt) {
        clock.advance(dt);
        LayerEngine::shared().tick();
    }
    // Reads what is shown, running animations included, not the model value that getters such as
    // opacity() return.
    double num(const LayerPtr& l, const char* key) {
        return l->presentationValue(QString::fromLatin1(key)).toNumber();
    }

    platform::ManualClock clock{1000};
};

TEST(TimingFunctionTest, StandardCurvesMatchTheirBezierAtKnownFractions) {
    struct Case {
        TimingFunction f;
        double at[5];
    };
    // Each row's values belong to these fractions in order. Ease-in and ease-out mirror each
    // other, which helps when checking the table: 0.017027 at 0.1 and 0.982973 at 0.9 add up to 1.
    const double fractions[5] = {0.1, 0.25, 0.5, 0.75, 0.9};
    const Case cases[] = {
        {TimingFunction::easeIn(), {0.017027, 0.093465, 0.315357, 0.621862, 0.839428}},
        {TimingFunction::easeOut(), {0.160572, 0.378138, 0.684643, 0.906535, 0.982973}},
        {TimingFunction::easeInEaseOut(), {0.019722, 0.129162, 0.5, 0.870838, 0.980278}},
        {TimingFunction::defaultCurve(), {0.094796, 0.408511, 0.802403, 0.960459, 0.994316}},
        {TimingFunction(0.55, 0, 1, 0.55), {0.006058, 0.038063, 0.156817, 0.380687, 0.609032}},
        {TimingFunction(0.2, 0.8, 0.2, 1), {0.396694, 0.767284, 0.946079, 0.991108, 0.99883}},
        {TimingFunction::linear(), {0.1, 0.25, 0.5, 0.75, 0.9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.f.evaluate(0), 0);
        EXPECT_EQ(c.f.evaluate(1), 1);
        // Fractions outside 0 to 1 are held at the ends, so a time slightly before or past an
        // animation gives no value beyond the curve.
        EXPECT_EQ(c.f.evaluate(-0.5), 0);
        EXPECT_EQ(c.f.evaluate(1.5), 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(c.f.evaluate(fractions[i]), c.at[i], 2e-6) << "x1=" << c.f.x1();
    }
}

TEST(SpringTest, SettlesWithinItsSettlingDurationAndOvershootsWhenUnderdamped) {
    struct Case {
        double stiffness, damping, velocity;
    };
    // With mass 1, critical damping is 2√stiffness. For stiffness 100 that is 20, so 100/20 is
    // critical and 100/40 overdamped; the others swing past the target (330 would need 36.3 and
    // has 21). The last case also starts with a velocity.
    for (const Case c : {Case{330, 21, 0}, Case{250, 21, 0}, Case{300, 19, 0}, Case{380, 23, 0},
                         Case{100, 20, 0}, Case{100, 40, 0}, Case{210, 22, 3}}) {
        SpringAnimation s("transform.scale");
        s.stiffness = c.stiffness;
        s.damping = c.damping;
        s.initialVelocity = c.velocity;
        const double settle = s.settlingDuration();
        EXPECT_GT(settle, 0.1);
        EXPECT_NEAR(s.springProgress(0), 0, 1e-12);
        // Rest means staying within a thousandth of the target. An underdamped spring crosses the
        // target again and again, so one sample at the settling time would prove nothing; three
        // further seconds are scanned in half-millisecond steps.
        for (double t = settle; t < settle + 3; t += 0.0005)
            ASSERT_LE(std::fabs(1 - s.springProgress(t)), 0.001)
                << c.stiffness << "/" << c.damping << " t=" << t;
        // The opposite bound: within the last 10 ms before settling the spring must still be
        // outside the tolerance somewhere, so a duration that is merely long enough fails.
        bool outside = false;
        for (double t = settle - 0.01; t < settle; t += 0.0005)
            if (std::fabs(1 - s.springProgress(t)) > 0.001) outside = true;
        EXPECT_TRUE(outside) << "settling time is not the first moment of rest: " << settle;
    }
    // Mass 1, stiffness 330, damping 21: damping ratio 0.578, so the peak overshoot is e^(-πζ/√(1-ζ²)) ≈ 10.8
    // %.
    SpringAnimation s("transform.scale.y");
    s.stiffness = 330;
    s.damping = 21;
    double peak = 0;
    for (double t = 0; t < 1; t += 0.0005)
        peak = std::max(peak, s.springProgress(t));
    EXPECT_NEAR(peak, 1.108, 0.002);
    // The swing shrinks as e^(-10.5 t), half the damping at mass 1, and so comes down to about a
    // thousandth near 0.66 s.
    EXPECT_NEAR(s.settlingDuration(), 0.62, 0.08);
    // Critically damped: never beyond the target.
    SpringAnimation crit("opacity");
    crit.stiffness = 100;
    crit.damping = 20;
    for (double t = 0; t < 3; t += 0.01)
        EXPECT_LE(crit.springProgress(t), 1.0);
    // Response and damping fraction: a 0.5 s period, ratio 0.78.
    SpringAnimation r("opacity");
    // Stiffness becomes (2π / 0.5)² ≈ 157.9, and damping 2 · 0.78 · √157.9 ≈ 19.6.
    r.setResponse(0.5, 0.78);
    EXPECT_NEAR(r.stiffness, std::pow(2 * M_PI / 0.5, 2), 1e-9);
    EXPECT_NEAR(r.damping / (2 * std::sqrt(r.stiffness * r.mass)), 0.78, 1e-9);
}

TEST_F(LayerAnimationTest, BasicAnimationPlaysOverTheModelAndIsRemovedAtItsEnd) {
    auto layer = Layer::make();
    layer->setOpacity(1);
    BasicAnimation fade("opacity", 0.0, 1.0, 1.0);
    fade.timingFunction = TimingFunction::easeInEaseOut();
    layer->addAnimation(fade, "fade");
    EXPECT_EQ(layer->opacity(), 1); // the model is untouched
    EXPECT_NEAR(num(layer, "opacity"), 0, 1e-9);
    step(0.25);
    EXPECT_NEAR(num(layer, "opacity"), 0.129162, 1e-5);
    step(0.25);
    EXPECT_NEAR(num(layer, "opacity"), 0.5, 1e-9);
    // 1.1 s have now passed of a 1 s animation, so this frame removes it. The model already holds
    // the end value 1, which is why nothing jumps back.
    step(0.6);
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    EXPECT_EQ(num(layer, "opacity"), 1);

    // Missing from and to: from what is shown, to the model value.
    layer->setPosition({10, 20});
    // No end value is set, so the model's x of 10 is the target: 0.5 s of 2 s is a quarter of the
    // way, 2.5. The y coordinate has no animation and stays at 20.
    BasicAnimation move("position.x");
    move.fromValue = 0.0;
    move.duration = 2;
    layer->addAnimation(move, "move");
    step(0.5);
    EXPECT_NEAR(num(layer, "position.x"), 2.5, 1e-9);
    EXPECT_NEAR(layer->presentation().position.y(), 20, 1e-9);
}

TEST_F(LayerAnimationTest, FillModesBeginTimesRepeatsAndAutoreverse) {
    auto layer = Layer::make();
    layer->setOpacity(0.5);
    // Starts in 1 s; backwards fill shows its first value until then.
    BasicAnimation later("opacity", 0.0, 1.0, 1.0);
    // A begin time is counted in the layer's own time, hence currentTime() and not the engine's
    // clock.
    later.beginTime = layer->currentTime() + 1;
    later.fillMode = FillMode::Backwards;
    layer->addAnimation(later, "later");
    EXPECT_EQ(num(layer, "opacity"), 0);
    step(1.5);
    EXPECT_NEAR(num(layer, "opacity"), 0.5, 1e-9);
    step(1);
    EXPECT_EQ(num(layer, "opacity"), 0.5); // removed: the model shows

    // Forwards, not removed: holds the end value.
    BasicAnimation hold("opacity", 1.0, 0.0, 0.2);
    // Both settings are needed: an animation removed at its end has nothing left to fill with, and
    // the model's 0.5 would show.
    hold.fillMode = FillMode::Forwards;
    hold.removedOnCompletion = false;
    layer->addAnimation(hold, "hold");
    step(5);
    EXPECT_EQ(num(layer, "opacity"), 0);
    EXPECT_EQ(layer->animationKeys(), QStringList{"hold"});

    // Autoreversing forever: 0 → 1 → 0 every 2 s.
    auto dot = Layer::make();
    BasicAnimation shimmer("transform.scale", 0.94, 1.1, 1.0);
    shimmer.autoreverses = true;
    shimmer.repeatCount = kRepeatForever;
    dot->addAnimation(shimmer, "shimmer");
    // The samples fall at 0.5 s going up, 1.5 s coming back and 102 s. The first two are halfway,
    // 0.94 + 0.16 / 2 = 1.02; the last is the end of 51 whole rounds, back at the start.
    step(0.5);
    EXPECT_NEAR(num(dot, "transform.scale"), 1.02, 1e-9);
    step(1.0);
    EXPECT_NEAR(num(dot, "transform.scale"), 1.02, 1e-9);
    step(100.5);
    EXPECT_NEAR(num(dot, "transform.scale"), 0.94, 1e-9);
    EXPECT_EQ(dot->animationKeys(), QStringList{"shimmer"});

    // Two repeats, then gone.
    auto twice = Layer::make();
    BasicAnimation rep("position.y", 0.0, 10.0, 1.0);
    rep.repeatCount = 2;
    twice->addAnimation(rep);
    // 1.25 s is a quarter into the second pass, so 2.5; after 2.25 s both passes are over and the
    // animation is gone.
    step(1.25);
    EXPECT_NEAR(num(twice, "position.y"), 2.5, 1e-9);
    step(1);
    EXPECT_FALSE(twice->hasAnimations());
}

TEST_F(LayerAnimationTest, KeyframesWithKeyTimesPerSegmentTimingDiscreteAndPath) {
    auto layer = Layer::make();
    // The bubble's leave: 1, 1.05, 0.5 at 0, 0.3, 1; ease-out, then (0.55, 0)(1, 0.55).
    KeyframeAnimation shrink("transform.scale");
    shrink.values = {1.0, 1.05, 0.5};
    shrink.keyTimes = {0, 0.3, 1};
    shrink.timingFunctions = {TimingFunction::easeOut(), TimingFunction(0.55, 0, 1, 0.55)};
    shrink.duration = 1;
    layer->addAnimation(shrink, "out");
    step(0.15); // half of the first segment
    EXPECT_NEAR(num(layer, "transform.scale"), 1 + 0.05 * 0.684643, 1e-5);
    step(0.15);
    EXPECT_NEAR(num(layer, "transform.scale"), 1.05, 1e-9);
    // The time is 0.65, and (0.65 - 0.3) / 0.7 = 0.5 of the second segment. Its own curve gives
    // 0.156817 there, applied to the drop of 0.55.
    step(0.35); // half of the second
    EXPECT_NEAR(num(layer, "transform.scale"), 1.05 - 0.55 * 0.156817, 1e-5);

    // Discrete without key times: each of four values holds a quarter.
    KeyframeAnimation frames("zPosition");
    frames.values = {0.0, 1.0, 2.0, 3.0};
    frames.calculationMode = CalculationMode::Discrete;
    frames.duration = 0.4;
    frames.repeatCount = kRepeatForever;
    auto sprite = Layer::make();
    sprite->addAnimation(frames, "steps");
    const double expect[] = {0, 0, 1, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(num(sprite, "zPosition"), expect[i]) << i;
        // The first step is half a slot, so later samples fall in the middle of a slot, at 0.05,
        // 0.15, 0.25 and 0.35 s, clear of the boundaries. The last, at 0.45 s, has wrapped round
        // to the first value.
        step(i == 0 ? 0.05 : 0.1);
    }

    // Along a quadratic path with a timing function (the snowball's flight).
    QPainterPath path(QPointF(59, 107));
    path.quadTo(QPointF(179.5, 229.06), QPointF(300, 131));
    KeyframeAnimation flight("position");
    flight.path = path;
    flight.keyTimes = {0, 1};
    flight.duration = 1;
    auto ball = Layer::make();
    ball->setPosition({300, 131});
    ball->addAnimation(flight, "ucus");
    step(0.5);
    const QPointF mid = ball->presentation().position;
    // Halfway along a quadratic curve the start, control and end points weigh 1/4, 1/2 and 1/4.
    EXPECT_NEAR(mid.x(), 0.25 * 59 + 0.5 * 179.5 + 0.25 * 300, 1e-6);
    EXPECT_NEAR(mid.y(), 0.25 * 107 + 0.5 * 229.06 + 0.25 * 131, 1e-6);

    // Cubic mode passes through every value.
    KeyframeAnimation tremble("position");
    const QPointF p(24, 24);
    tremble.values = {p, p + QPointF(0.9, -0.6), p + QPointF(-0.7, 0.8), p};
    tremble.calculationMode = CalculationMode::Cubic;
    tremble.duration = 0.6;
    auto core = Layer::make();
    core->addAnimation(tremble, "tremble");
    // Four values without key times lie evenly over 0.6 s, at 0, 0.2, 0.4 and 0.6, so this lands
    // exactly on the second one.
    step(0.2);
    EXPECT_NEAR(core->presentation().position.x(), 24.9, 1e-9);
    EXPECT_NEAR(core->presentation().position.y(), 23.4, 1e-9);
}

TEST_F(LayerAnimationTest, AddingUnderAKeyInUseReplacesAndStopsTheEarlierAnimation) {
    auto layer = Layer::make();
    std::vector<std::pair<char, bool>> stops;
    BasicAnimation a("opacity", 0.0, 1.0, 1.0);
    a.onStop = [&](bool finished) { stops.push_back({'a', finished}); };
    BasicAnimation b("opacity", 1.0, 0.5, 1.0);
    b.onStop = [&](bool finished) { stops.push_back({'b', finished}); };
    layer->addAnimation(a, "fade");
    step(0.5);
    layer->addAnimation(b, "fade");
    EXPECT_EQ(layer->animationKeys(), QStringList{"fade"});
    EXPECT_EQ(num(layer, "opacity"), 1); // b starts now, from its own from value
    step(0.5);
    EXPECT_NEAR(num(layer, "opacity"), 0.75, 1e-9);
    step(0.6);
    // The replaced animation reports false, as it was cut short, and comes first; the one that ran
    // its full second reports true.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], std::make_pair('a', false));
    EXPECT_EQ(stops[1], std::make_pair('b', true));
}

TEST_F(LayerAnimationTest, PausingASubtreeFreezesItsAnimationsAndResumingContinuesThem) {
    auto root = Layer::make();
    auto players = Layer::make();
    auto actor = Layer::make();
    root->addSublayer(players);
    players->addSublayer(actor);
    actor->setPosition({100, 0});
    BasicAnimation walk("position.x", 0.0, 100.0, 4.0);
    bool done = false;
    {
        TransactionScope tx([&] { done = true; });
        actor->addAnimation(walk, "yuru");
    }
    step(1);
    EXPECT_NEAR(num(actor, "position.x"), 25, 1e-9);

    // Pause: speed 0, time offset = the layer's time now.
    const double t = players->convertTime(clock.now(), nullptr);
    players->setSpeed(0);
    players->setTimeOffset(t);
    step(10);
    EXPECT_NEAR(num(actor, "position.x"), 25, 1e-9);
    EXPECT_FALSE(done);
    EXPECT_FALSE(LayerEngine::shared().isTicking()); // a frozen tree costs no frames

    // Resume: continue from the frozen time.
    const double p = players->timeOffset();
    players->setSpeed(1);
    players->setTimeOffset(0);
    // The begin time is cleared first because convertTime depends on it. The clock reads 1011 and
    // the layer froze at 1001, so the new begin time is 10 and the layer's time goes on from 1011
    // - 10 = 1001.
    players->setBeginTime(0);
    players->setBeginTime(players->convertTime(clock.now(), nullptr) - p);
    EXPECT_NEAR(num(actor, "position.x"), 25, 1e-9);
    step(1);
    EXPECT_NEAR(num(actor, "position.x"), 50, 1e-9);
    step(2.1);
    EXPECT_TRUE(done);
    EXPECT_FALSE(actor->hasAnimations());

    // A layer's own speed scales its animations (a sprite's frame rate).
    auto sprite = Layer::make();
    BasicAnimation z("zPosition", 0.0, 10.0, 10.0);
    sprite->addAnimation(z, "z");
    // Beginning now with the local time just read as offset makes the new speed count from this
    // moment. One second of clock then moves the layer's time by 2.3 s, and z grows by 1 a second.
    const double local = sprite->currentTime();
    sprite->setBeginTime(sprite->convertTime(clock.now(), nullptr) * 0 + clock.now());
    sprite->setTimeOffset(local);
    sprite->setSpeed(2.3);
    step(1);
    EXPECT_NEAR(num(sprite, "zPosition"), 2.3, 1e-9);
}

TEST_F(LayerAnimationTest, TransactionCompletionRunsOnceWhenEveryAnimationInItHasEnded) {
    auto a = Layer::make();
    auto b = Layer::make();
    int runs = 0;
    Transaction::begin();
    Transaction::setCompletionBlock([&] { ++runs; });
    a->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 0.3), "x");
    b->addAnimation(BasicAnimation("opacity", 0.0, 1.0, 0.6), "x");
    KeyframeAnimation endless("contents");
    endless.values = {QImage(), QImage()};
    endless.repeatCount = kRepeatForever;
    b->addAnimation(endless, "steps"); // endless animations do not hold a completion back
    Transaction::commit();
    // At 0.4 s only the shorter animation has ended, so the completion waits; at 0.8 s the 0.6 s
    // one is over too.
    step(0.4);
    EXPECT_EQ(runs, 0);
    step(0.4);
    EXPECT_EQ(runs, 1);
    step(1);
    EXPECT_EQ(runs, 1);

    // Removing counts as ending; a group counts once.
    int removed = 0;
    {
        TransactionScope tx([&] { ++removed; });
        AnimationGroup g;
        g.duration = 5;
        g.add(BasicAnimation("opacity", 1.0, 0.0, 0));
        a->addAnimation(g, "out");
    }
    step(0.1);
    EXPECT_EQ(removed, 0);
    a->removeAnimation("out");
    step(0.01);
    EXPECT_EQ(removed, 1);

    // An empty transaction completes after the next frame.
    int empty = 0;
    {
        TransactionScope tx([&] { ++empty; });
    }
    EXPECT_EQ(empty, 0);
    step(0.01);
    EXPECT_EQ(empty, 1);

    // A completion may start the next leg (the walker does) without recursion trouble.
    int legs = 0;
    // The function refers to itself and to legs by reference, so both must outlive the last
    // completion. The third call returns without starting anything: two animations of 0.1 s run,
    // and ten frames of 0.06 s leave ample time.
    std::function<void()> leg = [&] {
        if (++legs == 3) return;
        TransactionScope tx(leg);
        a->addAnimation(BasicAnimation("position.x", 0.0, 1.0, 0.1), "move");
    };
    leg();
    for (int i = 0; i < 10; ++i)
        step(0.06);
    EXPECT_EQ(legs, 3);
}

TEST_F(LayerAnimationTest, GroupMembersTakeTheGroupsDurationAndHoldItsForwardFill) {
    auto body = Layer::make();
    AnimationGroup g;
    KeyframeAnimation fade("opacity");
    fade.values = {1.0, 1.0, 0.0};
    fade.keyTimes = {0, 0.45, 1};
    g.add(fade);
    KeyframeAnimation inner("position.x");
    inner.values = {0.0, 10.0};
    inner.beginTime = 0.1;
    inner.duration = 0.1;
    g.add(inner);
    g.duration = 0.22;
    g.fillMode = FillMode::Forwards;
    g.removedOnCompletion = false;
    body->setPosition({50, 0});
    body->addAnimation(g, "out");
    EXPECT_EQ(num(body, "position.x"), 50); // the member has not begun: the model shows
    step(0.11);
    // The fade takes the group's 0.22 s, so 0.11 s is fraction 0.5, just into the segment from
    // 0.45 to 1. The inner animation began at 0.1 s and is a tenth through its own 0.1 s, giving
    // 1.
    EXPECT_NEAR(num(body, "opacity"), 1 - (0.5 - 0.45) / 0.55, 1e-9);
    EXPECT_NEAR(num(body, "position.x"), 1, 1e-9);
    step(0.5);
    EXPECT_EQ(num(body, "opacity"), 0);
    EXPECT_EQ(num(body, "position.x"), 50); // ended inside the group, no fill of its own
    EXPECT_TRUE(body->hasAnimations());
}

TEST_F(LayerAnimationTest, TransformKeyPathsAddressPartsOfOneTransform) {
    auto layer = Layer::make();
    layer->setTransform(LayerTransform::scale(-0.42, 0.42));
    layer->setValue(u"transform.rotation.z", 0.5);
    EXPECT_EQ(layer->transform().sx, -0.42);
    EXPECT_EQ(layer->transform().rz, 0.5);
    KeyframeAnimation turn("transform");
    turn.values = {LayerTransform::scale(-0.42, 0.42), LayerTransform::scale(0.42, 0.42)};
    turn.duration = 1;
    layer->addAnimation(turn, "don");
    KeyframeAnimation hop("transform.translation.y");
    hop.values = {0.0, 13.0};
    hop.duration = 1;
    // The hop writes only the y translation and is added after the turn, which sets the whole
    // transform, so both show: halfway, the x scale passes through 0 and y is 6.5.
    layer->addAnimation(hop, "hop");
    step(0.5);
    const LayerTransform t = layer->presentation().transform;
    EXPECT_NEAR(t.sx, 0, 1e-9);
    EXPECT_NEAR(t.ty, 6.5, 1e-9);
    EXPECT_EQ(t.rz, 0); // the whole-transform animation replaced the rotation
}

} // namespace
