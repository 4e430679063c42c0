/*
 * Keeps the snow level and the icon switch, tells the pet whether it snows and logs every call,
 * even one that changes nothing.
 */
#include "Snow.h"

#include "PetController.h"
#include "Platform/Log.h"

SnowController::SnowController(WorldTracker* tracker, PetController* pet, QObject* parent)
    : QObject(parent), tracker_(tracker), pet_(pet) {}

void SnowController::setLevel(Level level) {
    level_ = level;
    // The QPointer is null once the pet is destroyed; the level is still kept then.
    if (pet_) pet_->snowing = level != Level::off;
    switch (level) {
    case Level::off:
        platform::logLine(QStringLiteral("[kar] kapalı"));
        break;
    case Level::light:
        platform::logLine(QStringLiteral("[kar] hafif"));
        break;
    case Level::heavy:
        platform::logLine(QStringLiteral("[kar] yoğun"));
        break;
    }
}

void SnowController::setIcons(bool on) {
    icons_ = on;
    platform::logLine(QStringLiteral("[simge] klasörlerin üstünde birikme: ") +
                      (on ? QStringLiteral("açık") : QStringLiteral("kapalı")));
}
