#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

// One display as the application sees it. Both rectangles are in global screen points: origin at the bottom
// left of the first screen, x to the right, y up. `visibleFrame` leaves out panels and docks (the work area).
struct ScreenInfo {
    QRectF frame;
    QRectF visibleFrame;
    QString name;

    bool operator==(const ScreenInfo&) const = default;
};

// All screens, the primary one first, the others in the system's order. Empty when there is no screen
// (no application object yet, or a display server without outputs).
std::vector<ScreenInfo> screens();

// The screen new things appear on: the primary screen; none when there is no screen.
std::optional<ScreenInfo> mainScreen();

// The first of `screens` whose frame holds p (left and bottom edges inside, right and top edges outside, so
// a point on the seam of two screens belongs to one of them only); none when p is on no screen.
std::optional<ScreenInfo> screenAt(QPointF p, const std::vector<ScreenInfo>& screens);

// Conversions between the desktop's own coordinates (top left origin, y down, logical pixels, as Qt and the
// window system give them) and global screen points. `primaryTopDown` is the first screen's rectangle in
// desktop coordinates; the overloads without it use the current first screen (identity when there is none).
QRectF toGlobal(const QRectF& topLeftYDown, const QRectF& primaryTopDown);
QPointF toGlobal(const QPointF& topLeftYDown, const QRectF& primaryTopDown);
QRectF fromGlobal(const QRectF& global, const QRectF& primaryTopDown);
QPointF fromGlobal(const QPointF& global, const QRectF& primaryTopDown);

QRectF toGlobal(const QRectF& topLeftYDown);
QPointF toGlobal(const QPointF& topLeftYDown);
QRectF fromGlobal(const QRectF& global);
QPointF fromGlobal(const QPointF& global);

// The first screen's rectangle in desktop coordinates, or none.
std::optional<QRectF> primaryScreenTopDown();

} // namespace platform
