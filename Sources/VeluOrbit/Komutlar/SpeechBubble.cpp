/*
 * Draws a short text with an optional tail as layers and floats it in one panel, made on first use
 * and then reused. The show method builds a fresh view, places it through follow and schedules
 * dismiss, which plays the leave animation and schedules the panel's ordering out. Both raise
 * generation_, and a delayed step acts only if the number it captured is still current, so steps
 * left over from an earlier bubble do nothing.
 */
#include "SpeechBubble.h"

#include "Platform/desktop/ReduceMotion.h"
#include "Platform/layers/Layers.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace platform::layers;

namespace {

QColor ink() {
    return QColor::fromRgbF(0.13f, 0.19f, 0.31f, 1);
}

QFont bubbleFont() {
    QFont f = QGuiApplication::font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

// Runs `f` after `seconds` on the main thread. A time that is not a number or below zero counts as zero.
void after(double seconds, std::function<void()> f) {
    // The cap of 2.0e9 ms, about 23 days, keeps the rounded value within a 32-bit int; positive
    // infinity gets the cap too.
    const double ms =
        std::isfinite(seconds) ? std::clamp(seconds * 1000, 0.0, 2.0e9) : (seconds > 0 ? 2.0e9 : 0.0);
    QTimer::singleShot(int(std::lround(ms)), QCoreApplication::instance(), std::move(f));
}

} // namespace

// A margin of 22 pt around the body leaves room for the shadow. A text measured at 100 × 16 gives
// textW 102 and textH 17; with a tail the body is 130 × 37 at (22, 31), the view 174 × 90 and the
// tip (87, 22). Without a tail the tip is the middle of the body's bottom edge.
BubbleView::BubbleView(const QString& text, bool tail, double scale) {
    const QFont font = bubbleFont();
    const QSizeF measured = TextLayer::measure(text, font, 236, 400);
    const double textW = std::ceil(measured.width()) + 2;
    const double textH = std::ceil(measured.height()) + 1;
    const double t = tail ? 9 : 0;
    const QRectF bodyRect(22, 22 + t, textW + 28, textH + 20);
    const QSizeF size(textW + 72, textH + t + 64);
    resize(int(size.width()), int(size.height()));
    tip_ = QPointF(size.width() / 2, 22);

    // Body and tail as one outline, so they fill and cast their shadow as one shape.
    const double radius = std::min(bodyRect.height() / 2, 15.0);
    QPainterPath path;
    path.addRoundedRect(bodyRect, radius, radius);
    if (tail) {
        QPainterPath triangle;
        // The tail's base reaches 0.5 pt into the body, so the two outlines overlap and unite
        // cleanly.
        triangle.moveTo(tip_.x() - 9, bodyRect.y() + 0.5);
        triangle.lineTo(tip_);
        triangle.lineTo(tip_.x() + 9, bodyRect.y() + 0.5);
        triangle.closeSubpath();
        path = path.united(triangle);
    }

    const QRectF bounds(QPointF(0, 0), size);
    auto root = Layer::make();
    setRootLayer(root);
    body_ = Layer::make();
    body_->setBounds(bounds);
    // Anchor and position both lie on the tail tip: the layer still covers the whole view, and the
    // scale animations leave the tip where it points.
    body_->setAnchorPoint({tip_.x() / size.width(), tip_.y() / size.height()});
    body_->setPosition(tip_);
    root->addSublayer(body_);

    auto shape = ShapeLayer::make();
    shape->setFrame(bounds);
    shape->setPath(path);
    shape->setFillColor(QColor::fromRgbF(1, 1, 1, 0.97f));
    shape->setShadowColor(ink());
    shape->setShadowOpacity(0.26);
    shape->setShadowRadius(8);
    shape->setShadowOffset({0, -2});
    shape->setShadowPath(path);
    body_->addSublayer(shape);

    auto label = TextLayer::make();
    label->setContentsScale(scale);
    label->setWrapped(true);
    label->setAlignmentMode(TextAlignment::Center);
    label->setFont(font);
    label->setForegroundColor(ink());
    label->setString(text);
    label->setFrame(QRectF(bodyRect.x() + 14, bodyRect.y() + 10, textW, textH));
    body_->addSublayer(label);
}

void BubbleView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Only the primary button clicks the bubble: its click may run a follow-up such as an undo.
    if (event->button() != Qt::LeftButton) return;
    if (onClick) {
        auto f = onClick; // the callback may replace this view
        f();
    }
}

void BubbleView::animateIn(bool reduced) {
    body_->addAnimation(BasicAnimation("opacity", 0.0, 1.0, reduced ? 0.2 : 0.12), "fade");
    if (reduced) return;
    // The height springs out faster than the width.
    body_->addAnimation(SpringAnimation::settling("transform.scale.y", 0.35, 1.0, 330, 21),
                        "transform.scale.y");
    body_->addAnimation(SpringAnimation::settling("transform.scale.x", 0.55, 1.0, 250, 21),
                        "transform.scale.x");
}

double BubbleView::animateOut(bool reduced) {
    AnimationGroup group;
    KeyframeAnimation fade("opacity");
    fade.values = {1.0, 1.0, 0.0};
    // Full opacity holds for 45% of the 0.22 s, about 0.1 s, so the swell, which peaks at 30%, is
    // seen before the fade. With reduced motion the fade fills nearly all of the 0.16 s.
    fade.keyTimes = {0, reduced ? 0.01 : 0.45, 1};
    group.add(fade);
    if (!reduced) {
        // A small swell, then a quickening shrink towards the tail tip.
        KeyframeAnimation shrink("transform.scale");
        shrink.values = {1.0, 1.05, 0.5};
        shrink.keyTimes = {0, 0.3, 1};
        shrink.timingFunctions = {TimingFunction::easeOut(), TimingFunction(0.55, 0, 1, 0.55)};
        group.add(shrink);
    }
    group.duration = reduced ? 0.16 : 0.22;
    group.fillMode = FillMode::Forwards; // stays invisible until the panel is ordered out
    group.removedOnCompletion = false;
    body_->addAnimation(group, "out");
    return group.duration;
}

SpeechBubble::SpeechBubble(Schedule schedule)
    : schedule_(schedule ? std::move(schedule) : Schedule(after)),
      self_(std::make_shared<SpeechBubble*>(this)) {}

SpeechBubble::~SpeechBubble() {
    // Goes first, so that the weak pointers in pending steps and in the click handler have expired
    // before the panel and its view are destroyed.
    self_.reset();
    panel_.reset(); // deletes the view it shows
}

void SpeechBubble::show(const QString& text, QPointF tip, double seconds, bool tail) {
    // Cancels what the previous bubble still has pending. Shown as 1, dismissed as 2 and shown
    // again as 3, the ordering out that captured 2 no longer hides the panel.
    const int gen = ++generation_;
    if (!panel_) {
        panel_ = std::make_unique<platform::OverlayPanel>(3);
        panel_->shapeToLayerContent();
        panel_->setFrame(QRectF(0, 0, 10, 10));
    }
    double scale = 2;
    if (QScreen* s = panel_->screen())
        scale = s->devicePixelRatio();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        scale = s->devicePixelRatio();

    auto* view = new BubbleView(text, tail, scale);
    std::weak_ptr<SpeechBubble*> weak = self_;
    view->onClick = [weak] {
        auto alive = weak.lock();
        if (!alive) return;
        SpeechBubble* bubble = *alive;
        // The leave begins before the owner's callback runs. In the other order, a bubble shown by
        // that callback would be dismissed at once.
        bubble->dismiss();
        if (bubble->onClick) bubble->onClick();
    };

    // A bubble still on show is replaced at once, without its leave.
    BubbleView* old = view_;
    view_ = view;
    const QRectF frame = panel_->frame();
    panel_->setFrame(QRectF(frame.topLeft(), QSizeF(view->width(), view->height())));
    panel_->setContentView(view);
    // The old view may still be inside its own mousePressEvent, when a click's callback shows the
    // next bubble, so its deletion waits for the event loop.
    if (old) old->deleteLater();

    // The offset and the panel's new size must both be set before follow, which computes from
    // them.
    tipOffset_ = view->tip();
    follow(tip);
    panel_->orderFront();
    visible_ = true;
    view->animateIn(platform::reduceMotion());

    schedule_(seconds, [weak, gen] {
        auto alive = weak.lock();
        if (alive && (*alive)->generation_ == gen) (*alive)->dismiss();
    });
}

void SpeechBubble::dismiss() {
    if (!visible_ || !view_) return;
    visible_ = false;
    const int gen = ++generation_;
    const double d = view_->animateOut(platform::reduceMotion());
    std::weak_ptr<SpeechBubble*> weak = self_;
    // The extra 0.03 s lets the animation finish before the panel goes, 0.25 s after a normal
    // dismiss.
    schedule_(d + 0.03, [weak, gen] {
        auto alive = weak.lock();
        if (alive && (*alive)->generation_ == gen && (*alive)->panel_) (*alive)->panel_->orderOut();
    });
}

void SpeechBubble::follow(QPointF tip) {
    if (!panel_) return;
    const QRectF frame = panel_->frame();
    double x = std::round(tip.x() - tipOffset_.x()); // std::round takes halves away from zero
    double y = std::round(tip.y() - tipOffset_.y());

    std::optional<platform::ScreenInfo> screen = platform::screenAt(tip, platform::screens());
    if (!screen) screen = platform::mainScreen();
    if (screen) {
        const QRectF f = screen->frame;
        // Left limit first, then the right one: a bubble wider than its screen ends 4 pt inside the right
        // edge.
        x = std::max(x, f.x() + 4);
        x = std::min(x, f.x() + f.width() - frame.width() - 4);
        y = std::min(y, f.y() + f.height() - frame.height() - 4);
    }
    // Rounding hides moves below a point, and an unchanged place leaves the window alone.
    if (QPointF(x, y) != frame.topLeft()) panel_->setFrame(QRectF(QPointF(x, y), frame.size()));
}
