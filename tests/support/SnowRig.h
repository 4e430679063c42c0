#pragma once

// A snow controller on the made-up desktop of PetRig: fake windows, the 1920 x 1080 screen with its floor at
// y 40, a manual media clock, scripted random draws and a pointer the test moves. The view exists but no
// panel is put on screen. Header-only so benchmarks can use it too.

#include "Kar/Snow.h"
#include "PetRig.h"

#include <memory>
#include <random>

namespace testsupport {

struct SnowRig {
    PetRig world;
    ScriptedRandom random;
    QPointF mouse{-5000, -5000};
    bool pressed = false;
    bool asleep = false;
    bool trueRandom = false; // real uniform draws instead of the script (benchmarks)
    std::mt19937 engine{12345};
    std::unique_ptr<SnowController> snow;

    explicit SnowRig(bool withPet = true, bool viewFails = false) {
        SnowController::Deps deps;
        deps.clock = &world.media;
        deps.uniform = [this](double lo, double hi) {
            if (trueRandom) return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(engine);
            return random(lo, hi);
        };
        deps.screen = PetRig::mainScreen();
        deps.mouseLocation = [this] { return mouse; };
        deps.mouseDown = [this] { return pressed; };
        deps.displayAsleep = [this] { return asleep; };
        deps.viewFails = viewFails;
        deps.noWindow = true;
        snow = std::make_unique<SnowController>(&world.tracker(), withPet ? world.pet.get() : nullptr,
                                                std::move(deps));
    }

    SnowController& s() { return *snow; }
    double now() const { return world.media.now(); }

    // Rescans the windows at the current time and rebuilds the edges.
    void scan() {
        world.refresh();
        snow->seenRefresh = world.tracker().refreshCount;
        snow->syncWorld(now());
    }
    // Ticks of `dt` seconds of media time each, as the loop would run them.
    void ticks(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            world.media.advance(dt);
            snow->frame(false);
        }
    }
    const SnowController::Pile& pile(quint32 key) { return snow->piles.at(key); }
    // Fills every column of a pile (model and shown) with `h` points.
    void fill(quint32 key, float h) {
        auto& p = snow->piles.at(key);
        std::fill(p.h.begin(), p.h.end(), h);
        std::fill(p.shown.begin(), p.shown.end(), h);
    }
};

} // namespace testsupport
