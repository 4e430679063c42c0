#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <optional>

namespace testsupport {

// Runs xdotool with `args` in `env` (a test display's environment, XServer::processEnvironment()); true
// when it ran and exited cleanly within five seconds.
bool xdotool(const QProcessEnvironment& env, const QStringList& args);

// The top-left corner (root coordinates, y down) of the app's visible window that is exactly `width` wide,
// found with xdotool; none when there is no such window.
std::optional<QPoint> windowOfWidth(const QProcessEnvironment& env, int width);
// Where that window comes to rest: polls it every 150 ms (for at most 3 s) until two looks find it at the
// same place, starting from `last`, the corner seen before; none when it is not there at the end.
std::optional<QPoint> windowAtRest(const QProcessEnvironment& env, int width, std::optional<QPoint> last);

// A hand dragging with the first button: presses at `from` (root coordinates), waits `holdMs`, moves by
// `step` `steps` times 60 ms apart and releases. With `heldUntil`, the button stays down at the last spot
// (the pointer stirring a pixel there and back) until it answers true or 30 s have passed: a window manager
// that took over the drag late, after the moves, still sees the pointer where it ended.
void xdotoolDrag(const QProcessEnvironment& env, QPoint from, QPoint step, int steps, int holdMs = 0,
                 const std::function<bool()>& heldUntil = {});

} // namespace testsupport
