/*
 * Creates the pet's world tracker and records requests as plain member state.
 */
#include "PetController.h"

#include "WorldTracker.h"

PetController::PetController(QObject* parent)
    : QObject(parent), ownTracker_(std::make_unique<WorldTracker>()) {
    tracker = ownTracker_.get();
}

// Defined here, where WorldTracker is complete, so unique_ptr can delete it.
PetController::~PetController() = default;

void PetController::start() {}

void PetController::attention() {}

void PetController::celebrate() {}

void PetController::releaseStay() {
    stay = false;
}

void PetController::arrive(const QString& frames, QPointF, std::optional<quint32>,
                           std::function<void()> landed) {
    initialFrames = frames;
    // Runs before arrive returns; calling an empty function would throw.
    if (landed) landed();
}
