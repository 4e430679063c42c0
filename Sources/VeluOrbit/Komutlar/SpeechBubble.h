#pragma once

#include "Platform/layers/LayerHost.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>

namespace platform {
class OverlayPanel;
}

// The bubble's content: the rounded body with its tail and text, drawn as layers.
class BubbleView : public platform::layers::LayerHost {
    Q_OBJECT
public:
    BubbleView(const QString& text, bool tail, double scale);

    // Called on a mouse press anywhere in the view.
    std::function<void()> onClick;
    // The tail tip in view points (origin bottom left): half the width across, 22 pt up.
    QPointF tip() const { return tip_; }
    // Holds the shape and the text; the pop-in and leave animations act on it.
    const platform::layers::LayerPtr& body() const { return body_; }

    void animateIn(bool reduced);
    // Returns the leave animation's length in seconds.
    double animateOut(bool reduced);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointF tip_;
    platform::layers::LayerPtr body_;
};

// One short text in a small floating window near a point, usually over the pet's head, with an optional tail
// whose tip touches that point. It pops in, leaves by itself after a given time or earlier on request, can
// follow a moving point and reports a click. Main thread only.
class SpeechBubble {
public:
    // Runs a step after a delay in seconds on the main thread; by default a Qt timer.
    using Schedule = std::function<void(double seconds, std::function<void()> step)>;

    explicit SpeechBubble(Schedule schedule = {});
    ~SpeechBubble();
    SpeechBubble(const SpeechBubble&) = delete;
    SpeechBubble& operator=(const SpeechBubble&) = delete;

    // Shows `text` with the tail tip at `tip` (global points, y up) and dismisses it after `seconds`.
    void show(const QString& text, QPointF tip, double seconds, bool tail);
    void dismiss();
    // Moves the bubble so its tail tip lies at `tip`, kept 4 pt inside the screen (not at the bottom).
    void follow(QPointF tip);

    // Set by the owner; runs after a click on the bubble, once the bubble has begun to leave.
    std::function<void()> onClick;

    platform::OverlayPanel* panel() const { return panel_.get(); }
    BubbleView* view() const { return view_; }
    int generation() const { return generation_; }
    QPointF tipOffset() const { return tipOffset_; }
    bool visible() const { return visible_; }

private:
    Schedule schedule_;
    std::unique_ptr<platform::OverlayPanel> panel_;
    BubbleView* view_ = nullptr; // shown in the panel, which keeps it
    int generation_ = 0;
    QPointF tipOffset_;
    bool visible_ = false;
    // Delayed steps and the view's click hold this weakly: they find nothing once the bubble is gone.
    std::shared_ptr<SpeechBubble*> self_;
};
