#pragma once

// A pet controller on a made-up desktop: fake windows, fixed screens, a manual media clock, a
// scripted random source and a mouse the test moves. Header-only so benchmarks can use it too.

#include "Evcil/PetController.h"
#include "Platform/MediaClock.h"
#include "Platform/fakes/FakeWindowList.h"

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

// Uniform draws the test decides: each queued value is a fraction of the asked range (0 gives its
// lower end, 1 its upper end); when the queue is empty `fallback` is used. Every draw is recorded.
struct ScriptedRandom {
    std::deque<double> queue;
    double fallback = 0.5;
    std::vector<std::pair<double, double>> asked;

    double operator()(double lo, double hi) {
        asked.emplace_back(lo, hi);
        double u = fallback;
        if (!queue.empty()) {
            u = queue.front();
            queue.pop_front();
        }
        return lo + (hi - lo) * u;
    }
    void push(std::initializer_list<double> values) { queue.insert(queue.end(), values); }
};

struct PetRig {
    // A 1920 x 1080 screen whose floor (the bottom of its visible area) lies at y 40.
    static platform::ScreenInfo mainScreen() {
        return {QRectF(0, 0, 1920, 1080), QRectF(0, 40, 1920, 1015), QStringLiteral("main")};
    }

    std::shared_ptr<platform::FakeWindowList> list = std::make_shared<platform::FakeWindowList>();
    std::vector<platform::ScreenInfo> screens{mainScreen()};
    platform::ManualClock media{1000};
    ScriptedRandom random;
    QPointF mouse{-5000, -5000};
    bool battery = false;
    bool lowPower = false;
    bool asleep = false;
    bool button = false; // the left mouse button, as the pet sees it
    int batteryChecks = 0;
    std::unique_ptr<PetController> pet;

    PetRig() {
        PetController::Deps deps;
        deps.tracker = std::make_unique<WorldTracker>(list, [this] { return screens; });
        deps.mediaClock = &media;
        deps.uniform = [this](double lo, double hi) { return random(lo, hi); };
        deps.screens = [this] { return screens; };
        deps.mouseLocation = [this] { return mouse; };
        deps.onBatteryPower = [this] {
            ++batteryChecks;
            return battery;
        };
        deps.lowPowerMode = [this] { return lowPower; };
        deps.displayAsleep = [this] { return asleep; };
        deps.leftButtonDown = [this] { return button; };
        pet = std::make_unique<PetController>(std::move(deps));
        pet->bench = false;
        pet->useSprites = false;
    }

    WorldTracker& tracker() { return *pet->tracker; }

    // An ordinary window of another program (global points, y up), in front of those added before.
    void addWindow(quint32 id, const QRectF& frame) {
        list->windows.insert(list->windows.begin(), platform::FakeWindowList::window(id, frame));
    }
    void moveWindow(quint32 id, const QRectF& frame) {
        for (platform::WindowInfo& w : list->windows)
            if (w.number == id) w.frame = frame;
    }
    void removeWindow(quint32 id) {
        std::erase_if(list->windows, [id](const platform::WindowInfo& w) { return w.number == id; });
    }
    void refresh() { pet->tracker->refresh(media.now()); }

    // Runs frames of `dt` seconds of media time each.
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            media.advance(dt);
            pet->frame();
        }
    }
    // Runs frames until the pose is no longer airborne (or a limit is reached); true when it landed.
    bool untilLanded(int limit = 600) {
        for (int i = 0; i < limit && pet->isAirborne(); ++i)
            frames(1);
        return !pet->isAirborne();
    }
    // The pet standing on the screen floor (y 40) in `pose`.
    void standOnFloor(PetPose pose, double x = 960) {
        refresh();
        pet->pos = QPointF(x, 40);
        pet->supportID.reset();
        pet->supportFrame.reset();
        pet->setState(pose, 5, 5);
    }
    // Drops the pet at a point and lets it land.
    bool dropAndLand(QPointF at) {
        refresh();
        pet->pos = at;
        pet->vel = QPointF();
        pet->supportID.reset();
        pet->supportFrame.reset();
        pet->setState(PetPose::fall, 99, 99);
        return untilLanded();
    }
};

} // namespace testsupport
