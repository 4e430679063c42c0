/*
 * Builds the pet controller from its surroundings and tears it down. Each dependency the caller
 * leaves unset falls back to the running system's, so the other methods read time, screens,
 * pointer and power through the stored members and can run against substitutes. Nothing is drawn
 * or started here.
 */
#include "PetController.h"

#include "PetView.h"
#include "Platform/MediaClock.h"
#include "Platform/system/DisplaySleep.h"
#include "Platform/system/Environment.h"
#include "Platform/system/PowerSource.h"
#include "Platform/windows/DisplayLink.h"
#include "Platform/windows/OverlayPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// The standard distribution excludes its upper end, so the bound is moved one representable step
// up to let hi itself come out, and the result is capped at hi. An empty, reversed or NaN range
// returns lo.
double systemUniform(double lo, double hi) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    if (!(lo < hi)) return lo;
    std::uniform_real_distribution<double> d(lo, std::nextafter(hi, std::numeric_limits<double>::infinity()));
    return std::min(d(engine), hi);
}

} // namespace

PetController::PetController(QObject* parent) : PetController(Deps{}, parent) {}

PetController::PetController(Deps deps, QObject* parent) : QObject(parent) {
    // ownTracker_ holds the ownership; the public tracker is only a borrowed pointer to the same
    // object and dies with the controller.
    ownTracker_ = deps.tracker ? std::move(deps.tracker) : std::make_unique<WorldTracker>();
    tracker = ownTracker_.get();
    // The clock is not owned, so an injected one must outlive the controller.
    media_ = deps.mediaClock ? deps.mediaClock : &platform::MediaClock::shared();
    uniform_ = deps.uniform ? std::move(deps.uniform) : systemUniform;
    screens_ = deps.screens ? std::move(deps.screens) : [] { return platform::screens(); };
    mouse_ = deps.mouseLocation ? std::move(deps.mouseLocation)
                                : [] { return platform::toGlobal(QPointF(QCursor::pos())); };
    battery_ = deps.onBatteryPower ? std::move(deps.onBatteryPower) : [] { return isOnBattery(); };
    lowPower_ = deps.lowPowerMode ? std::move(deps.lowPowerMode) : [] { return platform::lowPowerMode(); };
    displayAsleep_ =
        deps.displayAsleep ? std::move(deps.displayAsleep) : [] { return platform::displayAsleep(); };
    leftButton_ = deps.leftButtonDown ? std::move(deps.leftButtonDown) : [] {
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    };

    bench = platform::envPresent("VELU_BENCH");
    snapDir = platform::envValue("VELU_SNAPSHOT_DIR");
    useSprites = platform::envPresent("VELU_SPRITES");
}

PetController::~PetController() {
    if (link) link->invalidate();
    // The QPointer reads null if the panel is already destroyed, which makes this delete harmless.
    delete panel.data(); // takes the view with it
}

double PetController::now() const {
    return media_->now();
}

std::vector<platform::ScreenInfo> PetController::currentScreens() const {
    return screens_();
}

QPointF PetController::mouseLocation() const {
    return mouse_();
}

bool PetController::isOnBattery() {
    return platform::onBatteryPower();
}
