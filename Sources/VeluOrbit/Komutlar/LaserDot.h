#pragma once

#include "Platform/layers/Layer.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

namespace platform {
class Clock;
class OverlayPanel;
} // namespace platform
class QTimer;

// The red dot of the laser game: a small glowing point in its own click-through window that trails the
// target (the pointer, or a fixed test point) with a smooth lag, bursts on a catch and comes back a moment
// later at the target. Main thread only.
class LaserDot : public QObject {
    Q_OBJECT
public:
    explicit LaserDot(QObject* parent = nullptr);
    ~LaserDot() override;

    void start();
    void stop();
    void pop();
    // One follow step (the 60 Hz timer calls it).
    void step();

    // The fraction of the way to the target that one step of dt seconds closes.
    static double smoothing(double dt);
    // The window origin that puts the dot's centre on p.
    static QPointF originFor(QPointF p);

    QPointF target() const;
    // Media time of the dot's clock.
    double now() const;

    QPointer<platform::OverlayPanel> panel;
    platform::layers::LayerPtr spot;
    QPointF shown;
    double last = 0;
    double hiddenUntil = 0;
    bool wasHidden = false;
    bool active = false;
    std::optional<QPointF> debugPoint;

    // Replaceable by tests: the media clock and the pointer (global points, y up).
    const platform::Clock* clock = nullptr;
    std::function<QPointF()> mouseLocation;

private:
    void makePanel();
    void appear();
    void placeWindow();

    QTimer* timer_ = nullptr;
};
