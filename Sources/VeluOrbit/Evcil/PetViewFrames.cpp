// Reading a frame-set folder into the view's sprite tables.
#include "PetView.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonValue>
#include <algorithm>

namespace {

struct Folder {
    std::vector<SpriteFrame> frames;
    qint64 bytes = 0;
};

// The folder's PNG files (any case of the extension) in name order, decoded now, while `left` allows
// (it is what the set may still take, and is reduced by what is taken). Files that do not decode, and
// frames larger than a set's, are skipped; a folder that cannot be listed is empty.
Folder readMoveFolder(const QString& path, FrameSet::Limits& left, int framesPerMove, int frameSide) {
    Folder out;
    QStringList names;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries)
        if (fi.suffix().toLower() == QLatin1String("png")) names << fi.fileName();
    // Names compare character by character, so "10.png" sorts before "2.png"; frame numbers need
    // leading zeros to play in order.
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        if (int(out.frames.size()) >= framesPerMove || left.frames <= 0) break;
        QImageReader reader(path + QLatin1Char('/') + name);
        reader.setAutoTransform(false);
        // The size is read before the pixels are decoded, so an oversized picture is skipped
        // without taking the memory for it.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > frameSide || size.height() > frameSide) continue;
        QImage img = reader.read();
        if (img.isNull()) continue;
        SpriteFrame frame(img);
        // Running out of bytes ends the folder instead of skipping one frame; the frames already
        // taken are kept as a shorter animation.
        if (frame.bytes() > left.bytes) break;
        left.bytes -= frame.bytes();
        --left.frames;
        out.bytes += frame.bytes();
        out.frames.push_back(std::move(frame));
    }
    return out;
}

// A manifest cycle length: a positive number, else frames / 24 s. A length of zero or below would
// stand the animation still or run it backwards, so it counts as absent.
double loopFrom(const QJsonObject& manifest, const QString& name, size_t frames) {
    // A missing entry turns into an empty object and then an undefined value, so it takes the
    // fallback below: 12 frames last 0.5 s.
    const QJsonValue loop = manifest.value(name).toObject().value(QStringLiteral("loop"));
    if (loop.isDouble() && loop.toDouble() > 0) return loop.toDouble();
    return double(frames) / 24.0;
}

} // namespace

int PetView::loadFrames(const QString& folder, const QJsonObject& manifest, const FrameSet::Limits& limits) {
    static const std::pair<const char*, PetPose> poseFolders[] = {
        {"walk", PetPose::walk},   {"idle", PetPose::idle},   {"sit", PetPose::sit},
        {"sleep", PetPose::sleep}, {"happy", PetPose::happy}, {"fall", PetPose::fall},
        {"jump", PetPose::jump},   {"held", PetPose::held},
    };
    // One budget is shared by all folders and spent in reading order: the poses as listed, then
    // run, swat and turn. Large early folders can leave nothing for later ones.
    FrameSet::Limits left = limits;
    const auto readFolder = [&](const QString& path) {
        return readMoveFolder(path, left, limits.framesPerMove, limits.frameSide);
    };
    QHash<PetPose, SpriteSet> kept;
    qint64 bytes = 0;
    int total = 0;
    for (const auto& [name, pose] : poseFolders) {
        Folder f = readFolder(folder + QLatin1Char('/') + QLatin1String(name));
        if (f.frames.empty()) continue;
        SpriteSet set;
        // A single frame gets length 0 whatever the manifest says, which showSprite treats as a
        // still picture.
        set.loopSeconds = f.frames.size() == 1 ? 0 : loopFrom(manifest, QLatin1String(name), f.frames.size());
        set.pingPong =
            manifest.value(QLatin1String(name)).toObject().value(QStringLiteral("pingpong")).toBool(false);
        total += int(f.frames.size());
        bytes += f.bytes;
        set.frames = std::move(f.frames);
        kept.insert(pose, std::move(set));
    }
    // Nothing in the view has been changed yet, so a folder without any of these three poses
    // leaves the earlier sprites in place.
    if (!kept.contains(PetPose::idle) && !kept.contains(PetPose::sit) && !kept.contains(PetPose::walk))
        return 0;

    SpriteSet still;
    // The check above guarantees that one of the three is found, so the still has a frame.
    for (PetPose p : {PetPose::idle, PetPose::sit, PetPose::walk})
        if (kept.contains(p)) {
            still.frames = {kept.value(p).frames.front()};
            break;
        }
    auto substitutes = [](PetPose p) -> std::vector<PetPose> {
        switch (p) {
        case PetPose::idle:
            return {PetPose::sit};
        case PetPose::sit:
            return {PetPose::idle};
        case PetPose::sleep:
        case PetPose::happy:
            return {PetPose::sit, PetPose::idle};
        default:
            return {};
        }
    };
    sprites.clear();
    for (const auto& [name, pose] : poseFolders) {
        const SpriteSet* chosen = nullptr;
        if (auto it = kept.constFind(pose); it != kept.constEnd()) chosen = &it.value();
        // With only walk and sit loaded, idle, sleep and happy play the sit frames, while fall,
        // jump and held show the first sit frame as a still.
        for (PetPose s : substitutes(pose)) {
            if (chosen) break;
            if (auto it = kept.constFind(s); it != kept.constEnd()) chosen = &it.value();
        }
        sprites.insert(SpriteKey{pose, 1}, chosen ? *chosen : still);
    }

    extraSets.clear();
    for (const char* name : {"run", "swat"}) {
        Folder f = readFolder(folder + QLatin1Char('/') + QLatin1String(name));
        // A variant left out here makes showSprite fall back to the pose table.
        if (f.frames.empty()) continue;
        SpriteSet set;
        set.loopSeconds = loopFrom(manifest, QLatin1String(name), f.frames.size());
        total += int(f.frames.size());
        bytes += f.bytes;
        set.frames = std::move(f.frames);
        extraSets.insert(QLatin1String(name), std::move(set));
    }

    Folder turn = readFolder(folder + QStringLiteral("/turn"));
    // Assigned even when the folder gave nothing, so turn frames of an earlier set do not linger;
    // showTurn then does nothing.
    turnFrames = std::move(turn.frames);
    total += int(turnFrames.size());
    bytes += turn.bytes;

    // Only entries for facing 1 were inserted, so without this flag a left-facing request would
    // find no set and the picture would not change.
    mirrorLeft = true;
    spriteMemoryBytes = bytes;
    setupSpriteLayer(2);
    return total;
}
