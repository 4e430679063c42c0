#pragma once

#include "Platform/windows/Screens.h"
#include "Platform/windows/WindowList.h"

#include <QRectF>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

// A window of another application as the last refresh saw it. Frames are in global screen points (origin at
// the bottom left of the first screen, y up).
struct TrackedWindow {
    quint32 id = 0;
    QRectF frame;

    bool operator==(const TrackedWindow&) const = default;
};

// One horizontal edge to stand or settle on: a window's visible top, or a screen's floor (no owner).
struct Surface {
    std::optional<quint32> ownerID;
    double y = 0;
    double minX = 0;
    double maxX = 0;

    bool operator==(const Surface&) const = default;
};

// The one model of what lies on the screens, shared by the pet and the snow. It never refreshes by itself:
// its users call refresh() when the picture is stale and read the lists in between.
class WorldTracker final {
public:
    using ScreenSource = std::function<std::vector<platform::ScreenInfo>()>;

    // The running session's windows and screens.
    WorldTracker();
    // Another window list and screen list (tests, benchmarks).
    WorldTracker(std::shared_ptr<platform::WindowList> windowList, ScreenSource screens);

    std::vector<TrackedWindow> windows;  // front to back
    std::vector<Surface> surfaces;       // pet edges, then one floor per screen
    std::vector<Surface> snowSurfaces;   // snow edges, then one floor per screen
    std::vector<QRectF> fullscreenRects; // frames of kept windows that are full-screen
    double lastRefresh = 0;              // media time of the last refresh
    int refreshCount = 0;                // refreshes so far
    std::unordered_map<quint32, TrackedWindow> byID;
    qint32 ownPID;                       // this process, to recognise its own windows
    std::set<quint32> ownSurfaceWindows; // own windows that still count as windows to stand on

    void refresh(double now);
    std::optional<TrackedWindow> window(quint32 id) const;
    std::optional<std::pair<double, double>> visibleRelSegment(quint32 id, double relX) const;
    std::optional<QRectF> quickFrame(quint32 id) const;

    // The edges of these windows (front to back) on these screens, then one floor per screen; the snow's when
    // `forSnow`.
    static std::vector<Surface> buildSurfaces(const std::vector<TrackedWindow>& windows,
                                              const std::vector<platform::ScreenInfo>& screens, bool forSnow);

private:
    std::shared_ptr<platform::WindowList> windowList_;
    ScreenSource screens_;
};
