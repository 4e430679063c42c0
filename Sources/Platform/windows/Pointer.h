#pragma once

#include <QtGlobal>
#include <optional>

namespace platform {

// Mouse buttons held anywhere on the desktop (bit 0 left, 1 middle, 2 right); without the window system's
// answer, the buttons this application sees held.
quint32 mouseButtonsHeld();
inline bool leftMouseButtonHeld() {
    return (mouseButtonsHeld() & 1) != 0;
}

// The active workspace's number; none when the desktop does not tell.
std::optional<quint32> activeWorkspace();

} // namespace platform
