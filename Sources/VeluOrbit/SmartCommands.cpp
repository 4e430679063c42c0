/*
 * Stores the pet in a QPointer, which does not own it.
 */
#include "SmartCommands.h"

#include "PetController.h"

SmartCommands::SmartCommands(PetController* pet, QObject* parent) : QObject(parent), pet_(pet) {}
