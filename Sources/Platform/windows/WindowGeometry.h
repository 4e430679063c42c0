#pragma once

#include "Platform/windows/Screens.h"

#include <QRectF>
#include <optional>

class QWidget;

namespace platform {

// Facts about our own top-level windows, in global y-up points.

// The window-system number of a top-level window (the X window id); 0 when it has none yet.
quint32 windowNumber(const QWidget* window);

// The screen the window lies on (most of it), or none.
std::optional<ScreenInfo> screenOf(const QWidget* window);

// The window's frame in global points.
QRectF globalFrame(const QWidget* window);

// Moves and sizes the window to a frame given in global points.
void setGlobalFrame(QWidget* window, const QRectF& frame);

} // namespace platform
