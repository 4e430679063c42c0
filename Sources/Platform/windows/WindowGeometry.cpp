/*
 * Converts between Qt's top-down window geometry and global y-up points, and picks a window's
 * screen by comparing overlap areas in those points.
 */
#include "Platform/windows/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

quint32 windowNumber(const QWidget* window) {
    // winId() would create the native window as a side effect, so a widget without one is answered
    // before that call.
    if (!window || !window->testAttribute(Qt::WA_WState_Created)) return 0;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return static_cast<quint32>(window->winId());
}

QRectF globalFrame(const QWidget* window) {
    if (!window) return {};
    return toGlobal(QRectF(window->geometry()));
}

void setGlobalFrame(QWidget* window, const QRectF& frame) {
    if (!window) return;
    window->setGeometry(fromGlobal(frame).toAlignedRect());
}

std::optional<ScreenInfo> screenOf(const QWidget* window) {
    if (!window) return std::nullopt;
    const QRectF frame = globalFrame(window);
    std::optional<ScreenInfo> best;
    double bestArea = 0;
    for (const ScreenInfo& screen : screens()) {
        const QRectF overlap = screen.frame.intersected(frame);
        const double area = overlap.width() * overlap.height();
        // Strictly greater: a window off every screen gives none, and on equal overlap the earlier
        // screen, primary first, wins.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

} // namespace platform
