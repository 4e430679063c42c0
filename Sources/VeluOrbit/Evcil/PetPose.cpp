/*
 * Gives each pose its text and finds a pose by trying those texts in turn, so two poses must not
 * share one.
 */
#include "PetPose.h"

QString rawValue(PetPose pose) {
    switch (pose) {
    case PetPose::walk:
        return QStringLiteral("yürüyor");
    case PetPose::idle:
        return QStringLiteral("duruyor");
    case PetPose::sit:
        return QStringLiteral("oturuyor");
    case PetPose::sleep:
        return QStringLiteral("uyuyor");
    case PetPose::fall:
        return QStringLiteral("düşüyor");
    case PetPose::jump:
        return QStringLiteral("zıplıyor");
    case PetPose::held:
        return QStringLiteral("tutuluyor");
    case PetPose::happy:
        return QStringLiteral("seviliyor");
    }
    // Reached only by a value outside the enum, which yields a null string.
    return {};
}

// The match is exact, including case and Turkish letters.
std::optional<PetPose> petPoseFromRaw(const QString& raw) {
    for (PetPose p : allPetPoses)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

bool isAirborne(PetPose pose) {
    return pose == PetPose::fall || pose == PetPose::jump || pose == PetPose::held;
}
