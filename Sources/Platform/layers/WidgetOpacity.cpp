#include "Platform/layers/WidgetOpacity.h"

#include "Platform/layers/LayerEngine.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace platform::layers {

namespace {

// Frames without any change after which following ends even if an animation (an endless one somewhere up
// the tree) stays on: the widget is then at rest.
constexpr int framesAtRest = 30;

bool chainAnimates(const Layer& layer) {
    for (const Layer* l = &layer; l; l = l->superlayer())
        if (l->hasAnimations()) return true;
    return false;
}

// Our effect on the widget, made when needed; null when the widget carries an effect of its own.
QGraphicsOpacityEffect* opacityEffect(QWidget& widget, bool make) {
    QGraphicsEffect* current = widget.graphicsEffect();
    if (!current) {
        if (!make) return nullptr;
        auto* effect = new QGraphicsOpacityEffect(&widget);
        effect->setObjectName(QStringLiteral("presentedOpacity"));
        widget.setGraphicsEffect(effect);
        return effect;
    }
    if (current->objectName() != QLatin1String("presentedOpacity")) return nullptr;
    return static_cast<QGraphicsOpacityEffect*>(current);
}

void apply(QWidget& widget, double opacity) {
    if (opacity >= 0.999) {
        if (opacityEffect(widget, false)) widget.setGraphicsEffect(nullptr); // deletes it
        return;
    }
    if (QGraphicsOpacityEffect* effect = opacityEffect(widget, true)) effect->setOpacity(opacity);
}

struct Follow {
    QPointer<QWidget> widget;
    std::weak_ptr<Layer> layer;
    double last = -1;
    int restingFrames = 0;

    // One frame: show the presented opacity, then look again after the next frame while it may change.
    void operator()() {
        const LayerPtr l = layer.lock();
        if (!widget || !l) return;
        const double opacity = presentedOpacity(*l);
        restingFrames = std::abs(opacity - last) < 1e-4 ? restingFrames + 1 : 0;
        last = opacity;
        apply(*widget, opacity);
        if (chainAnimates(*l) && restingFrames < framesAtRest) LayerEngine::shared().post(*this);
    }
};

} // namespace

double presentedOpacity(const Layer& layer) {
    double opacity = 1;
    for (const Layer* l = &layer; l; l = l->superlayer())
        opacity *= l->presentation().opacity;
    return std::clamp(opacity, 0.0, 1.0);
}

void followPresentedOpacity(QWidget* widget, const LayerPtr& layer) {
    if (!widget || !layer) return;
    Follow follow{widget, layer};
    follow(); // at once, so the widget never shows a frame at the wrong opacity
}

} // namespace platform::layers
