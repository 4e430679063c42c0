#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The pet's poses, shared by the whole program. Stored in one byte; the raw texts are what the
// logs and the saved benchmark names show.
enum class PetPose : std::uint8_t { walk, idle, sit, sleep, fall, jump, held, happy };

inline constexpr PetPose allPetPoses[] = {PetPose::walk, PetPose::idle, PetPose::sit,  PetPose::sleep,
                                          PetPose::fall, PetPose::jump, PetPose::held, PetPose::happy};

QString rawValue(PetPose pose);
// The pose whose raw text is `raw`, or nothing.
std::optional<PetPose> petPoseFromRaw(const QString& raw);
// Falling, jumping and being held leave the pet without support.
bool isAirborne(PetPose pose);

// Hashing goes by the raw text.
inline size_t qHash(PetPose pose, size_t seed = 0) noexcept {
    return qHash(rawValue(pose), seed);
}

template <> struct std::hash<PetPose> {
    size_t operator()(PetPose pose) const noexcept { return qHash(pose); }
};
