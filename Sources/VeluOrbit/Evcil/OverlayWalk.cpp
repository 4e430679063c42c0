#include "OverlayWalk.h"

#include "Platform/layers/Layers.h"
#include "Platform/windows/OverlayPanel.h"

#include <cmath>
#include <utility>

using namespace platform::layers;

namespace {

// A walk needs no more than 30 frames a second; the display may offer more.
constexpr platform::DisplayLink::Range kWalkRate{20, 30, 30};

// The walker's whole-screen view; clicks go through it to whatever lies below.
class WalkView : public LayerHost {
public:
    explicit WalkView(QSizeF size) {
        resize(size.toSize());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

OverlayWalk::OverlayWalk(const platform::ScreenInfo& screen, std::map<int, std::vector<QImage>> walkFrames,
                         QSizeF size, double feetFromBottom)
    : petLayer(Layer::make()), frames(std::move(walkFrames)) {
    panel = new platform::OverlayPanel(3);
    panel->setFrame(screen.frame);
    panel->setIgnoresMouseEvents(true);

    auto* view = new WalkView(screen.frame.size());
    panel->setContentView(view);

    petLayer->setBounds(QRectF(QPointF(0, 0), size));
    petLayer->setAnchorPoint(QPointF(0.5, 0)); // bottom centre: the position is where it stands
    petLayer->setContentsScale(2);
    petLayer->setContentsGravity(ContentsGravity::Resize);
    view->rootLayer()->addSublayer(petLayer);

    // Panel coordinates: the screen's bottom edge is 0, the floor above the dock lies higher.
    floorY = screen.visibleFrame.y() - screen.frame.y() - feetFromBottom;
    minX = size.width() / 2 + 40;
    maxX = screen.frame.width() - 40 - size.width() / 2;
}

OverlayWalk::~OverlayWalk() {
    *alive_ = false;
    running = false;
    if (petLayer) petLayer->removeAllAnimations();
    delete panel.data(); // takes the view and its layer tree with it
}

void OverlayWalk::stop() {
    running = false;
    petLayer->removeAllAnimations();
    if (panel) panel->orderOut();
}

void OverlayWalk::walkLeg() {
    if (!running) return;
    ++legs;

    const double x0 = petLayer->presentation().position.x();
    const double target = facing < 1 ? minX : maxX;
    const double duration = std::abs(target - x0) / speed;

    std::weak_ptr<bool> alive = alive_;
    TransactionScope tx([this, alive] {
        const auto still = alive.lock();
        if (!still || !*still || !running) return;
        facing = -facing;
        walkLeg();
    });

    BasicAnimation move(QStringLiteral("position.x"), x0, target, duration);
    move.timingFunction = TimingFunction::linear();
    move.preferredFrameRateRange = kWalkRate;
    petLayer->addAnimation(move, QStringLiteral("move"));
    petLayer->setPosition(QPointF(target, floorY));

    KeyframeAnimation steps(QStringLiteral("contents"));
    const auto it = frames.find(facing);
    if (it != frames.end())
        for (const QImage& image : it->second)
            steps.values.emplace_back(image);
    steps.calculationMode = CalculationMode::Discrete;
    steps.duration = cycle;
    steps.repeatCount = kRepeatForever;
    steps.preferredFrameRateRange = kWalkRate;
    petLayer->addAnimation(steps, QStringLiteral("steps"));
}
