#pragma once

#include "Platform/layers/LayerHost.h"
#include "Platform/windows/FocusReturn.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class GlobalMouseDownMonitor;
class OverlayPanel;
} // namespace platform
class QTimer;
class CommandRing;

// One chip of the command ring.
struct RingItem {
    QString id;
    QString label;
    QString symbol;
    bool enabled = true;
    bool on = false;
};

// The chips of the ring on an ellipse around the ring's centre, with the label pill next to the hovered
// chip. Coordinates are view points, origin bottom left, y up.
class RingView : public platform::layers::LayerHost {
    Q_OBJECT
public:
    RingView(const QRectF& frame, std::vector<RingItem> items, double scale);

    // Chip angle (radians) of item i of n: a fan over the top for up to five chips, else a full circle.
    static double angleFor(int i, int n);
    // Chip centre of item i of n in a view of the given size.
    static QPointF centreFor(int i, int n, QSizeF viewSize);
    // The chip whose centre lies 26 pt or less from p, first in item order.
    static std::optional<int> chipAt(const std::vector<QPointF>& centers, QPointF p);

    QPointer<CommandRing> ring;
    QRectF screenFrame; // null until placed

    const std::vector<RingItem>& items() const { return items_; }
    const std::vector<QPointF>& centers() const { return centers_; }
    const std::vector<double>& angles() const { return angles_; }
    std::optional<int> pressed() const { return pressed_; }
    std::optional<int> hover() const { return hover_; }
    const platform::layers::LayerPtr& pill() const { return pill_; }
    const std::vector<platform::layers::LayerPtr>& chips() const { return chips_; }
    const std::vector<platform::layers::LayerPtr>& icons() const { return icons_; }
    const std::vector<platform::layers::LayerPtr>& arms() const { return arms_; }

    void setHover(std::optional<int> index, QPointF panelOrigin);
    void release();
    void paint(int index, bool hovered);
    void showPill(std::optional<int> index, QPointF panelOrigin);
    // Where the label of chip `index` goes (view points) and the direction it slides in from.
    QRectF pillRect(int index, double width, QPointF panelOrigin, QPointF* direction = nullptr) const;
    void animateOpen(bool reduced);
    double animateClose(std::optional<int> picked, bool reduced);
    static void spring(const platform::layers::LayerPtr& layer, double to, double stiffness, double damping);

    // The press and the release at view points (y up); the mouse handlers call them.
    void pressAt(QPointF p);
    void releaseAt(QPointF p);
    // Keys that only modify others (Shift, Control, ...); pressed alone they do not close the ring.
    static bool isModifierKey(int key);
    // The left mouse button is held (for release()); replaceable by tests.
    std::function<bool()> leftButtonDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF toView(QPointF widgetPos) const { return QPointF(widgetPos.x(), height() - widgetPos.y()); }

    std::optional<int> pressed_;
    std::vector<RingItem> items_;
    std::vector<platform::layers::LayerPtr> arms_, chips_, icons_;
    std::vector<QPointF> centers_;
    std::vector<double> angles_;
    platform::layers::LayerPtr pill_;
    std::shared_ptr<platform::layers::TextLayer> pillText_;
    std::optional<int> hover_;
};

// The ring's controller: the transparent window that carries the ring, where it sits, how it opens and
// closes, which clicks it lets through and what closes it. Knows nothing of commands. Main thread only.
class CommandRing : public QObject {
    Q_OBJECT
public:
    enum class Phase { closed, open, closing };
    static constexpr double panelWidth = 814;
    static constexpr double panelHeight = 314;

    explicit CommandRing(QObject* parent = nullptr);
    ~CommandRing() override;

    std::function<void(const QString&)> onPick;
    std::function<void()> onClose;
    std::function<bool(const QWidget*)> isPetWindow;

    void open(QPointF around, const std::vector<RingItem>& items);
    void close(std::optional<int> picked, const QString& reason);
    void place(QPointF centre);
    // The ring centre `place` uses for p on a screen with these frames.
    static QPointF clampedCentre(QPointF p, const QRectF& frame, const QRectF& visibleFrame);
    void poll();

    Phase phase() const { return phase_; }
    platform::OverlayPanel* panel() const { return panel_; }
    RingView* view() const { return view_; }
    int generation() const { return generation_; }

    // The pointer (global points, y up) and the left button; replaceable by tests.
    std::function<QPointF()> mouseLocation;
    std::function<bool()> leftButtonDown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startWatching();
    void stopWatching();
    void globalPress();
    void outsidePress();

    Phase phase_ = Phase::closed;
    QPointer<platform::OverlayPanel> panel_;
    QPointer<RingView> view_;
    int generation_ = 0;
    QTimer* pollTimer_ = nullptr;
    bool watching_ = false;
    QPointer<platform::GlobalMouseDownMonitor> globalPresses_;
    bool wasKey_ = false;
    platform::FocusReturn focusReturn_; // the user's window gets the keyboard back when the ring closes
    double lastLocalPress_ = -1;
    std::optional<quint32> desktop_;
};
