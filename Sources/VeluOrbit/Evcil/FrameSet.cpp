/*
 * Turns a pet folder's velu.json into numbers the controller can use as they are. Reading yields
 * an empty object on any failure, and each value is then looked up on its own, so one bad entry
 * costs only its own default. The functions share no state and log nothing.
 */
#include "FrameSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <numbers>

namespace FrameSet {

namespace {

// A manifest is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxManifestBytes = 1 << 20;

// A move's entry is an object such as {"loop": 0.7}, in seconds; a bare number in its place counts
// as none.
std::optional<double> loopOf(const QJsonObject& manifest, const QString& move) {
    const QJsonValue entry = manifest.value(move);
    if (!entry.isObject()) return std::nullopt;
    return positiveNumber(entry.toObject(), QStringLiteral("loop"));
}

// One loop is a full turn of 2 pi radians: a loop of 0.5 s gives about 12.57 radians per second,
// the default of 1 s about 6.28.
float phaseRate(std::optional<double> loop) {
    return float(2 * std::numbers::pi / loop.value_or(defaultLoop));
}

} // namespace

QJsonObject readManifest(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("velu.json")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() > kMaxManifestBytes) return {};
    QJsonParseError error{};
    // The cap bounds the read even if the file grows after the size test.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxManifestBytes), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

std::optional<double> positiveNumber(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    // A number written as a string, such as "46", is no double and gives none.
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d <= 0) return std::nullopt;
    return d;
}

Tuning tuning(const QJsonObject& manifest) {
    Tuning t;
    t.walkPhaseRate = phaseRate(loopOf(manifest, QStringLiteral("walk")));
    t.walkSpeed = positiveNumber(manifest, QStringLiteral("walkSpeed")).value_or(defaultWalkSpeed);
    t.turnDuration = loopOf(manifest, QStringLiteral("turn")).value_or(defaultTurnDuration);
    t.runPhaseRate = phaseRate(loopOf(manifest, QStringLiteral("run")));
    t.runSpeed = positiveNumber(manifest, QStringLiteral("runSpeed")).value_or(defaultRunSpeed);
    t.swatSeconds = loopOf(manifest, QStringLiteral("swat")).value_or(defaultSwatSeconds);

    const QJsonValue hover = manifest.value(QStringLiteral("hover"));
    if (hover.isArray()) {
        const QJsonArray a = hover.toArray();
        // The box is taken whole or not at all: [60, 50, 40] sets it, two numbers leave it unset.
        if (a.size() == 3 && a[0].isDouble() && a[1].isDouble() && a[2].isDouble()) {
            const double rx = a[0].toDouble(), ry = a[1].toDouble(), cy = a[2].toDouble();
            // Radii of zero or below would make the ellipse catch nothing (or divide by zero). The
            // centre may lie anywhere, below the feet too.
            if (std::isfinite(rx) && std::isfinite(ry) && std::isfinite(cy) && rx > 0 && ry > 0)
                t.hoverBox = PetHoverBox{rx, ry, cy};
        }
    }
    return t;
}

QString displayName(const QString& folder) {
    QString path = QDir::cleanPath(folder);
    const QFileInfo info(path);
    // cleanPath has dropped a trailing slash, after which fileName would be empty: "pets/kareler/"
    // gives "pets".
    if (info.fileName() == QLatin1String("kareler")) return QFileInfo(info.path()).fileName();
    return info.fileName();
}

} // namespace FrameSet
