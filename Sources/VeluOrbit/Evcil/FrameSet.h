#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The ellipse around the pet that catches the mouse: radii and the height of its centre above the
// foot point, in points.
struct PetHoverBox {
    double rx = 0, ry = 0, cy = 0;
    bool operator==(const PetHoverBox&) const = default;
};

// Reading a frame set's manifest (velu.json) and the numbers the pet takes from it. The frames
// themselves are decoded by the pet view.
namespace FrameSet {

inline constexpr double defaultLoop = 1;       // seconds of a walk or run cycle
inline constexpr double defaultWalkSpeed = 46; // points per second
inline constexpr double defaultRunSpeed = 150;
inline constexpr double defaultTurnDuration = 0.7;
inline constexpr double defaultSwatSeconds = 5.1;

// What one frame set can hold; frames beyond it are not loaded, so a folder from outside cannot take the
// memory of thousands of frames. A cut writes far fewer: its longest plan, a walk cycle of at most 2.6 s,
// has a few hundred frames even at 150 frames a second, and all its plans together a few hundred more.
// Its frames are 480 × 340 pixels; other sets' may be larger, never by much.
struct Limits {
    int framesPerMove = 400;
    int frames = 1000;
    int frameSide = 1024;             // pixels, either side
    qint64 bytes = qint64(320) << 20; // of the frames as kept (cropped)
};

// What the controller takes from a manifest. Every number is usable: a value that is missing, of
// another kind, not finite, zero or negative gives the default, since a cycle or speed of zero or
// below would stop the gait, run it backwards or divide by zero.
struct Tuning {
    float walkPhaseRate = 0;
    double walkSpeed = defaultWalkSpeed;
    std::optional<PetHoverBox> hoverBox; // none: the controller keeps the box it has
    double turnDuration = defaultTurnDuration;
    float runPhaseRate = 0;
    double runSpeed = defaultRunSpeed;
    double swatSeconds = defaultSwatSeconds;
};

// <folder>/velu.json as an object; the empty object when the file is missing, unreadable, not JSON
// or not an object at its top level.
QJsonObject readManifest(const QString& folder);

Tuning tuning(const QJsonObject& manifest);

// A positive finite number under key, else none.
std::optional<double> positiveNumber(const QJsonObject& object, const QString& key);

// The name a set is known by in the log: the folder's last path component, or the folder above it
// when the set lies in a folder named "kareler" (a made pet's frames).
QString displayName(const QString& folder);

} // namespace FrameSet
