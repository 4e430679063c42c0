#pragma once

#include "Platform/layers/Layer.h"
#include "Platform/windows/Screens.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace platform {
class OverlayPanel;
} // namespace platform

// The cheapest possible walking pet, for comparison in the benchmark: one plain layer in a
// transparent click-through panel over a whole screen, walking from one turning point to the other
// by itself. The layer engine moves it and steps through its frames; nobody calls it per frame.
class OverlayWalk {
public:
    // The walker over `screen` with the walk frames per facing (+1, -1), the layer's size in points and
    // the height of the feet above the layer's bottom. The panel is made but not shown.
    OverlayWalk(const platform::ScreenInfo& screen, std::map<int, std::vector<QImage>> frames, QSizeF size,
                double feetFromBottom);
    ~OverlayWalk();
    OverlayWalk(const OverlayWalk&) = delete;
    OverlayWalk& operator=(const OverlayWalk&) = delete;

    // Animates one leg from where the layer is shown to the turning point ahead; at its end the walker
    // turns and walks the next one, for as long as it is running.
    void walkLeg();
    // Ends the walk: no further legs, the layer's animations removed, the panel ordered out.
    void stop();

    QPointer<platform::OverlayPanel> panel;
    platform::layers::LayerPtr petLayer;
    std::map<int, std::vector<QImage>> frames;
    double floorY = 0;
    double minX = 0;
    double maxX = 0;
    double speed = 46;
    double cycle = 2 * std::numbers::pi / 9;
    int facing = 1;
    bool running = false;
    int legs = 0;

private:
    // Tells a leg's completion whether the walker still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
