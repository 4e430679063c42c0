/*
 * Moves a small window toward a target on each timer tick while layer animations inside it do the
 * glowing and scaling. start() builds the panel on first use, seeds `shown` and `last` and runs
 * the timer; step() advances `shown`, and placeWindow() turns it into a window origin. The entry,
 * burst and exit effects sit on `spot` under the keys in, pop and out. stop() hides the panel but
 * keeps it for the next start().
 */
#include "LaserDot.h"

#include "Platform/MediaClock.h"
#include "Platform/layers/Layers.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"

#include <QCursor>
#include <QTimer>
#include <cmath>

using namespace platform::layers;

namespace {

class DotView : public LayerHost {
public:
    DotView() {
        resize(48, 48);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

LaserDot::LaserDot(QObject* parent) : QObject(parent), spot(Layer::make()) {
    mouseLocation = [] { return platform::toGlobal(QPointF(QCursor::pos())); };
}

LaserDot::~LaserDot() {
    // The panel is made without a parent, so it is deleted here; if it is already gone the
    // QPointer gives null, which delete ignores.
    delete panel.data();
}

double LaserDot::now() const {
    return clock ? clock->now() : platform::mediaTime();
}

double LaserDot::smoothing(double dt) {
    // The lag is exponential, so it depends on elapsed time and not on the tick rate: 0.016 s
    // closes 1 - exp(-0.416), about 34% of the gap. Above 0.1 s the fraction stays at 1 -
    // exp(-2.6), its value at 0.1 s.
    if (dt > 0.1) return 0.9257264217856661;
    return 1 - std::exp(-26 * dt);
}

QPointF LaserDot::originFor(QPointF p) {
    return QPointF(std::round(p.x() - 24), std::round(p.y() - 24));
}

QPointF LaserDot::target() const {
    if (debugPoint) return *debugPoint;
    return mouseLocation() + QPointF(-9, 9);
}

void LaserDot::makePanel() {
    panel = new platform::OverlayPanel(4);
    panel->shapeToLayerContent();
    panel->setFrame(QRectF(0, 0, 48, 48));
    panel->setIgnoresMouseEvents(true);
    auto* view = new DotView;
    auto root = Layer::make();
    view->setRootLayer(root);
    panel->setContentView(view);

    spot->setFrame(QRectF(0, 0, 48, 48));
    root->addSublayer(spot);

    auto glow = GradientLayer::make();
    glow->setFrame(QRectF(0, 0, 48, 48));
    glow->setType(GradientType::Radial);
    glow->setColors({QColor::fromRgbF(1, 0.16f, 0.2f, 0.6f), QColor::fromRgbF(1, 0.16f, 0.2f, 0.18f),
                     QColor::fromRgbF(1, 0.16f, 0.2f, 0)});
    glow->setLocations({0, 0.4, 1});
    glow->setStartPoint({0.5, 0.5});
    glow->setEndPoint({1, 1});
    spot->addSublayer(glow);

    auto core = Layer::make();
    core->setBounds(QRectF(0, 0, 11, 11));
    core->setPosition({24, 24});
    core->setCornerRadius(5.5);
    core->setBackgroundColor(QColor::fromRgbF(1, 0.2f, 0.22f, 1));
    spot->addSublayer(core);

    auto hot = Layer::make();
    hot->setBounds(QRectF(0, 0, 4.5, 4.5));
    hot->setPosition({24, 24});
    hot->setCornerRadius(2.25);
    hot->setBackgroundColor(QColor::fromRgbF(1, 0.85f, 0.85f, 1));
    spot->addSublayer(hot);

    BasicAnimation shimmer("transform.scale", 0.94, 1.1, 0.19);
    shimmer.autoreverses = true;
    shimmer.repeatCount = kRepeatForever;
    shimmer.timingFunction = TimingFunction::easeInEaseOut();
    glow->addAnimation(shimmer, QStringLiteral("shimmer"));

    const QPointF p(24, 24);
    KeyframeAnimation tremble("position");
    // The path ends where it begins, so the endless repeat shows no jump; both dots get the same
    // animation and stay concentric.
    tremble.values = {p, p + QPointF(0.9, -0.6), p + QPointF(-0.7, 0.8), p + QPointF(0.4, 0.5), p};
    tremble.duration = 0.62;
    tremble.calculationMode = CalculationMode::Cubic;
    tremble.repeatCount = kRepeatForever;
    core->addAnimation(tremble, QStringLiteral("tremble"));
    hot->addAnimation(tremble, QStringLiteral("tremble"));
}

void LaserDot::appear() {
    // Out and pop hold their last frame after they end, so the dot would stay tiny or transparent
    // if they were left on the layer.
    spot->removeAnimation(QStringLiteral("out"));
    spot->removeAnimation(QStringLiteral("pop"));
    spot->addAnimation(SpringAnimation::settling("transform.scale", 0.05, 1.0, 300, 19),
                       QStringLiteral("in"));
}

void LaserDot::placeWindow() {
    if (!panel) return;
    const QPointF origin = originFor(shown);
    // Origins are whole points, so a lag step too small to change the rounded origin doesn't touch
    // the window.
    if (panel->frame().topLeft() != origin) panel->setFrame(QRectF(origin, QSizeF(48, 48)));
}

void LaserDot::start() {
    if (active) return;
    active = true;
    if (!panel) makePanel();
    // Position and clock are reset before the window is shown, so it neither appears at its old
    // place nor counts the idle time as one long step.
    shown = target();
    last = now();
    hiddenUntil = 0;
    wasHidden = false;
    placeWindow();
    panel->orderFront();
    appear();
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(1000 / 60);
        connect(timer_, &QTimer::timeout, this, &LaserDot::step);
    }
    timer_->start();
}

void LaserDot::step() {
    const double t = now();
    const double dt = t - last;
    last = t;
    if (wasHidden && t >= hiddenUntil) {
        wasHidden = false;
        // Snapping to the target lets the dot reappear there instead of gliding in from behind.
        shown = target();
        appear();
    }
    const double k = smoothing(dt);
    shown += k * (target() - shown);
    placeWindow();
}

void LaserDot::pop() {
    if (!active) return;
    // The burst lasts 0.3 s and then holds opacity 0 until step() calls appear() after 0.9 s;
    // another pop() in between restarts that wait.
    hiddenUntil = now() + 0.9;
    wasHidden = true;
    spot->removeAnimation(QStringLiteral("in"));
    AnimationGroup g;
    KeyframeAnimation scale("transform.scale");
    scale.values = {1.0, 2.1, 2.4};
    scale.keyTimes = {0, 0.6, 1};
    scale.timingFunctions = {TimingFunction::easeOut(), TimingFunction::linear()};
    g.add(scale);
    KeyframeAnimation fade("opacity");
    fade.values = {1.0, 0.7, 0.0};
    fade.keyTimes = {0, 0.5, 1};
    g.add(fade);
    g.duration = 0.3;
    g.fillMode = FillMode::Forwards;
    g.removedOnCompletion = false;
    spot->addAnimation(g, QStringLiteral("pop"));
}

void LaserDot::stop() {
    if (!active) return;
    active = false;
    if (timer_) timer_->stop();
    debugPoint.reset();
    // Shrinking starts from the scale now on screen, so stopping in mid-spring or mid-burst causes
    // no jump.
    const LayerValue shownScale = spot->presentationValue(u"transform.scale");
    BasicAnimation out("transform.scale");
    out.fromValue = shownScale.type() == LayerValue::Type::Number ? shownScale.toNumber() : 1.0;
    out.toValue = 0.01;
    out.duration = 0.22;
    out.timingFunction = TimingFunction::easeIn();
    out.fillMode = FillMode::Forwards;
    out.removedOnCompletion = false;
    spot->addAnimation(out, QStringLiteral("out"));
    QPointer<LaserDot> self = this;
    // 250 ms outlasts the 220 ms shrink; the `active` check keeps the window up if start() ran
    // meanwhile.
    QTimer::singleShot(250, Qt::PreciseTimer, this, [self] {
        if (self && !self->active && self->panel) self->panel->orderOut();
    });
}
