#pragma once

#include <QString>
#include <functional>

namespace platform {

// The desktops whose own parts (pictures, icons) are kept in their own places.
enum class DesktopKind { gnome, cinnamon, mate, kde, xfce, lxde, plain };

// The desktop a session says it runs, from XDG_CURRENT_DESKTOP (names separated by colons, such as
// "ubuntu:GNOME"; the first known name counts); plain when none is known.
DesktopKind claimedDesktop(const QString& currentDesktop);

// The desktop that really runs: the claimed one when its shell, desktop window or settings daemon holds its
// name on the session bus, else plain. An environment variable alone proves nothing: it is inherited by
// nested sessions and set by hand.
DesktopKind runningDesktop(const QString& currentDesktop, const std::function<bool(const QString&)>& onBus);

// The running session's desktop, asked of the environment and the session bus.
DesktopKind sessionDesktop();

// A short name for log lines.
QString desktopName(DesktopKind kind);

} // namespace platform
