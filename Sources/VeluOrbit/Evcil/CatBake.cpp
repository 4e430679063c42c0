/*
 * Turns the posed cat into sprite frames and keeps them in a cache file named after a hash of
 * everything that shapes the pictures. One shared walk over facings, poses and frames drives both
 * the drawing and the hashing, so the key describes the same poses that get drawn. loadOrBake ties
 * the parts together: it computes the key, tries the file, and otherwise sets up a renderer, bakes
 * and saves. Partial bakes may be returned to the caller but are not written by it. The camera,
 * light and environment are shared between drawing and fingerprint and have to stay so.
 */
#include "CatBake.h"

#include "CatRig.h"
#include "Platform/MediaClock.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/Log.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace CatBake {

namespace {

constexpr char kMagic[] = "TAMSEL-KEDI\n";
// Goes into both the key and the file header, so raising it changes the file names and also makes
// load refuse older files.
constexpr quint32 kVersion = 1;
// Bounds a sound file stays within; anything beyond them is damage, not a bake.
constexpr int kMaxSide = 4096;
constexpr int kMaxSets = 64;
constexpr int kMaxFrames = 1024;

// Poses the rig for frame j of n of a bake row, as the bake draws it.
void poseForBake(CatRig& rig, PetPose pose, int j, int n, double seconds) {
    const float tau = 2 * std::numbers::pi_v<float>;
    // x stops short of 1, so the last frame does not repeat the first when the loop starts over:
    // with n = 4 it takes 0, 0.25, 0.5 and 0.75. Passing t as the bake time as well makes the rig
    // take the pose outright, so a frame does not depend on the one before it.
    const float x = float(j) / float(n);
    const float t = x * float(seconds);
    rig.update(pose, t, 0, x * tau, 0, t);
}

// The visiting order is part of the contract: bake starts a new set whenever j is 0, and lookKey
// hashes in this order, so reordering the loops changes every key.
template <class Visit> void forEachBakeFrame(CatRig& rig, Visit visit) {
    for (int facing : {1, -1}) {
        // Set before posing, since the rig only puts yaw into its nodes during update.
        rig.yaw = facing > 0 ? catYawRight : catYawLeft;
        for (const auto& [pose, n, seconds] : PetView::bakeSpecs())
            for (int j = 0; j < n; ++j) {
                poseForBake(rig, pose, j, n, seconds);
                visit(facing, pose, j);
            }
    }
}

} // namespace

namespace {

platform::Renderer3D::Camera catCamera() {
    platform::Renderer3D::Camera camera;
    camera.fovYDegrees = 24;
    camera.position = {0, 0.6f, 6};
    camera.target = {0, 0.6f, 0}; // looking along -z
    return camera;
}

platform::Renderer3D::Light catLight() {
    platform::Renderer3D::Light light;
    light.from = {1.6f, 3.2f, 4.0f};
    light.to = {0, 0.4f, 0};
    light.colorSrgb = {1.0f, 0.95f, 0.88f};
    light.intensity = 2600;
    return light;
}

QString rendererNotePath() {
    return QDir(platform::cacheFolder()).filePath(QStringLiteral("kedi-cizici"));
}

} // namespace

// Takes the same three inputs as fingerprintFor. A setting added to one but not the other would
// let a kept bake pass for a picture it no longer matches.
void setUpScene(platform::Renderer3D& renderer) {
    renderer.setCamera(catCamera());
    renderer.setLight(catLight());
    renderer.setEnvironment(PetView::makeEnvironmentImage());
}

QByteArray fingerprintFor(const QString& rendererName) {
    return platform::Renderer3D::fingerprint(rendererName, catCamera(), catLight(),
                                             PetView::makeEnvironmentImage());
}

QString rememberedRenderer() {
    QFile file(rendererNotePath());
    // A name is one short line; anything longer is not a note of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 512) return {};
    // The trim takes off the newline that rememberRenderer writes after the name.
    return QString::fromUtf8(file.readAll()).trimmed();
}

void rememberRenderer(const QString& name) {
    // An unchanged name is not written again, and an empty one never replaces a known one.
    if (name.isEmpty() || name == rememberedRenderer()) return;
    // A note that cannot be written only costs the next start the driver.
    if (QDir().mkpath(platform::cacheFolder()))
        platform::writeFileAtomically(rendererNotePath(), name.toUtf8() + '\n');
}

Baked bake(CatRig& rig, platform::Renderer3D& renderer, QSize pixels, double waitSeconds) {
    Baked out;
    std::vector<platform::RenderItem> items;
    PetView::SpriteSet* set = nullptr;
    forEachBakeFrame(rig, [&](int facing, PetPose pose, int j) {
        if (j == 0) {
            // The pointer stays valid for the whole set because the hash is only inserted into at
            // j == 0, where the pointer is fetched again.
            set = &out.sprites[PetView::SpriteKey{pose, facing}];
            *set = {};
            // The visitor is not handed the row's duration, so it is looked up by pose.
            for (const auto& [p, n, seconds] : PetView::bakeSpecs())
                if (p == pose) set->loopSeconds = seconds;
        }
        items.clear();
        rig.collect(items);
        QImage img;
        QString error;
        switch (renderer.render(items, pixels, &img, waitSeconds, &error)) {
        case platform::Renderer3D::Result::ok: {
            SpriteFrame frame(img);
            out.bytes += frame.bytes();
            ++out.frames;
            set->frames.push_back(std::move(frame));
            break;
        }
        // A skipped frame leaves no gap: later frames move up and the set ends shorter. complete
        // notices this by the count. Only the first fault is kept, as the reason to report.
        case platform::Renderer3D::Result::timedOut:
            platform::logLine(QStringLiteral("[velu] pişirme zaman aşımı"));
            if (out.firstFault.isEmpty()) out.firstFault = QStringLiteral("zaman aşımı");
            break;
        case platform::Renderer3D::Result::failed:
            if (out.firstFault.isEmpty()) out.firstFault = error.isEmpty() ? QStringLiteral("?") : error;
            break;
        }
    });
    return out;
}

void fitToScreen(Baked& baked, double pixelsPerPoint) {
    // Only a scale within 0.01 of 1 is halved. The frames are replaced in place, so a second call
    // would halve them again; the frame count stays the same and complete still holds afterwards.
    if (std::abs(pixelsPerPoint - 1.0) > 0.01) return;
    baked.bytes = 0;
    for (PetView::SpriteSet& set : baked.sprites)
        for (SpriteFrame& frame : set.frames) {
            // The whole canvas is halved, not just the stored image, so the cat keeps its place
            // within the picture. QSize division rounds: a canvas of 300 by 201 becomes 150 by
            // 101.
            QImage half(frame.canvas / 2, QImage::Format_ARGB32_Premultiplied);
            half.fill(Qt::transparent);
            QPainter p(&half);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            frame.draw(p, QRectF(QPointF(0, 0), half.size()));
            p.end();
            frame = SpriteFrame(half);
            baked.bytes += frame.bytes();
        }
}

QByteArray lookKey(const QByteArray& rendererFingerprint, QSize pixels, int samples) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray head;
    QDataStream d(&head, QIODevice::WriteOnly);
    // QDataStream writes the byte array with its length, so neighbouring fields cannot run
    // together into the same bytes.
    d << kVersion << rendererFingerprint << pixels << qint32(samples);
    hash.addData(head);
    // A rig of its own is posed through the full bake without drawing anything, so the key can be
    // had before a renderer exists.
    CatRig rig;
    std::vector<platform::RenderItem> items;
    forEachBakeFrame(rig, [&](int, PetPose, int) {
        items.clear();
        rig.collect(items);
        for (const platform::RenderItem& it : items) {
            const auto shape = qint32(it.shape);
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&shape), sizeof shape));
            // Only the sixteen floats are hashed, as QMatrix4x4 also carries internal flags that
            // are not part of the transform.
            hash.addData(
                QByteArrayView(reinterpret_cast<const char*>(it.model.constData()), 16 * sizeof(float)));
            const float m[4] = {it.material.x(), it.material.y(), it.material.z(), it.material.w()};
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(m), sizeof m));
        }
        // Without this mark, two frames of 2 and 1 items would hash like frames of 1 and 2 with
        // the same items in the same order.
        const qint32 end = -1; // frames apart
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&end), sizeof end));
    });
    // Sixteen hex digits are the first 64 bits of the hash, which keeps the file name short.
    return hash.result().toHex().left(16);
}

QString cachePath(const QByteArray& key) {
    return QDir(platform::cacheFolder())
        .filePath(QStringLiteral("kedi-%1.kareler").arg(QString::fromLatin1(key)));
}

// The layout is the magic, version, key and number of sets, then for each set its header and
// frames, each frame being six numbers followed by raw pixel rows. load reads in exactly this
// order, so a change to either needs the other and a new kVersion. The sets come in QHash order,
// which is not fixed; each one therefore carries its pose and facing.
bool save(const QString& path, const QByteArray& key, const Baked& baked) {
    QByteArray bytes;
    bytes.reserve(baked.bytes + 4096);
    QDataStream d(&bytes, QIODevice::WriteOnly);
    d.writeRawData(kMagic, sizeof kMagic - 1);
    d << kVersion << key << qint32(baked.sprites.size());
    for (auto it = baked.sprites.cbegin(); it != baked.sprites.cend(); ++it) {
        const PetView::SpriteSet& set = it.value();
        d << qint32(it.key().pose) << qint32(it.key().facing) << set.loopSeconds << set.pingPong
          << qint32(set.frames.size());
        for (const SpriteFrame& f : set.frames) {
            d << qint32(f.canvas.width()) << qint32(f.canvas.height()) << qint32(f.offset.x())
              << qint32(f.offset.y()) << qint32(f.image.width()) << qint32(f.image.height());
            // Rows go out as four bytes a pixel in the machine's own byte order, since
            // writeRawData does not convert as the << operators do.
            for (int y = 0; y < f.image.height(); ++y)
                d.writeRawData(reinterpret_cast<const char*>(f.image.constScanLine(y)), f.image.width() * 4);
        }
    }
    // A stream error sticks, so one check after all the writes covers each of them.
    if (d.status() != QDataStream::Ok) return false;
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    return platform::writeFileAtomically(path, bytes);
}

std::optional<Baked> load(const QString& path, const QByteArray& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read whole, then taken apart in memory: one read instead of one per row of every frame.
    const QByteArray bytes = file.readAll();
    file.close();
    QDataStream d(bytes);
    char magic[sizeof kMagic - 1];
    if (d.readRawData(magic, sizeof magic) != int(sizeof magic) || memcmp(magic, kMagic, sizeof magic) != 0)
        return std::nullopt;
    quint32 version = 0;
    QByteArray storedKey;
    qint32 sets = 0;
    d >> version >> storedKey >> sets;
    // Checked before any set is read, so a damaged count cannot drive the loop. The key is
    // compared with the stored one as well, because the file name alone would not show that a file
    // was renamed.
    if (d.status() != QDataStream::Ok || version != kVersion || storedKey != key || sets < 0 ||
        sets > kMaxSets)
        return std::nullopt;
    Baked out;
    for (qint32 s = 0; s < sets; ++s) {
        qint32 pose = 0, facing = 0, count = 0;
        PetView::SpriteSet set;
        d >> pose >> facing >> set.loopSeconds >> set.pingPong >> count;
        // Writing the duration test as !(x >= 0) also refuses NaN, which x < 0 would let through.
        // The pose is bounded before it is cast to the enum.
        if (d.status() != QDataStream::Ok || pose < 0 || pose >= qint32(std::size(allPetPoses)) ||
            (facing != 1 && facing != -1) || count < 0 || count > kMaxFrames || !(set.loopSeconds >= 0))
            return std::nullopt;
        for (qint32 i = 0; i < count; ++i) {
            qint32 cw = 0, ch = 0, ox = 0, oy = 0, w = 0, h = 0;
            d >> cw >> ch >> ox >> oy >> w >> h;
            // Subtracting on the right avoids the overflow that ox + w could have with a huge w.
            // As ox is at least 0, it also bounds w by cw: with cw = 100 and w = 60, ox may be up
            // to 40, while w = 101 fails for any ox. No image larger than kMaxSide by kMaxSide is
            // therefore allocated.
            const bool sound = d.status() == QDataStream::Ok && cw > 0 && ch > 0 && cw <= kMaxSide &&
                               ch <= kMaxSide && ox >= 0 && oy >= 0 && w > 0 && h > 0 && ox <= cw - w &&
                               oy <= ch - h;
            if (!sound) return std::nullopt;
            SpriteFrame f;
            f.canvas = QSize(cw, ch);
            f.offset = QPoint(ox, oy);
            f.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            // QImage comes back null when its memory cannot be had; that counts as unreadable.
            if (f.image.isNull()) return std::nullopt;
            for (int y = 0; y < h; ++y)
                if (d.readRawData(reinterpret_cast<char*>(f.image.scanLine(y)), w * 4) != w * 4)
                    return std::nullopt;
            out.bytes += f.bytes();
            ++out.frames;
            set.frames.push_back(std::move(f));
        }
        out.sprites.insert(PetView::SpriteKey{PetPose(pose), int(facing)}, std::move(set));
    }
    // Leftover bytes mean the counts did not describe the file, so it is refused as a whole.
    if (!d.atEnd()) return std::nullopt;
    return out;
}

bool complete(const Baked& baked) {
    int expected = 0;
    for (const auto& [pose, count, seconds] : PetView::bakeSpecs())
        for (int facing : {1, -1}) {
            const auto it = baked.sprites.constFind(PetView::SpriteKey{pose, facing});
            if (it == baked.sprites.cend() || int(it->frames.size()) != count) return false;
            expected += count;
        }
    // The total also catches what the lookups cannot, such as a set stored twice in a file: the
    // later one replaces the earlier in the hash, but both were counted by load. Rows of 12 and 8
    // frames give 40 over the two facings.
    return baked.frames == expected;
}

std::optional<Baked> loadKept(const QByteArray& fingerprint, QSize pixels) {
    const QByteArray key = lookKey(fingerprint, pixels, PetView::keptPictureSamples);
    std::optional<Baked> kept = load(cachePath(key), key);
    // An incomplete file is treated like a missing one, so the caller sees a single kind of miss.
    if (kept && !complete(*kept)) return std::nullopt;
    return kept;
}

Outcome loadOrBake(const platform::Renderer3D::Surface& surface, const QByteArray& fingerprint, QSize pixels,
                   double waitSeconds) {
    Outcome out;
    const double t0 = platform::mediaTime();
    const QByteArray key = lookKey(fingerprint, pixels, PetView::keptPictureSamples);
    const QString path = cachePath(key);
    if ((out.baked = load(path, key)) && complete(*out.baked)) {
        out.fromCache = true;
    } else {
        std::unique_ptr<platform::Renderer3D> renderer = platform::Renderer3D::create(surface, &out.error);
        if (!renderer) return out;
        // The scene and the sample count have to match what went into the key above, or the file
        // would be saved under a key for different pictures.
        setUpScene(*renderer);
        renderer->setSamples(PetView::keptPictureSamples);
        CatRig rig;
        out.baked = bake(rig, *renderer, pixels, waitSeconds);
        // A cache that cannot be written only costs the next start another bake; a bake that skipped frames
        // serves this run only.
        if (complete(*out.baked)) save(path, key, *out.baked);
    }
    out.seconds = platform::mediaTime() - t0;
    return out;
}

} // namespace CatBake
