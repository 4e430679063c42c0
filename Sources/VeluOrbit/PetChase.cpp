// The chase hooks of the frame: the laser game's step and its catch test on landing.
#include "PetController.h"

// The laser game drives the pet from here while it runs; until it is wired in, the pet simply
// keeps its pose.
void PetController::laserTick() {}

// A pounce at the laser dot ends with the landing.
void PetController::resolvePounce() {
    if (!laserPouncing) return;
    laserPouncing = false;
    laserReact = uniform_(0.35, 0.7);
}
