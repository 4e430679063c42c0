#pragma once

#include <optional>

namespace platform::x11 {

// Whether a compositing manager runs on Qt's X display: it owns the selection "_NET_WM_CM_S<screen>" of the
// default screen. None when the application does not run on X11.
std::optional<bool> compositorRunning();

} // namespace platform::x11
