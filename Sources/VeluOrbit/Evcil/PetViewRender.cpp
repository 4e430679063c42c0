// Drawing the 3D cat: live frames, the sprite bake and snapshots.
#include "CatBake.h"
#include "PetView.h"
#include "Platform/MediaClock.h"
#include "Platform/system/Log.h"

#include <QImageWriter>
#include <numbers>

const std::vector<std::tuple<PetPose, int, double>>& PetView::bakeSpecs() {
    static const std::vector<std::tuple<PetPose, int, double>> specs = {
        {PetPose::walk, 16, 0},    {PetPose::idle, 24, 5}, {PetPose::sit, 16, 5}, {PetPose::sleep, 16, 5},
        {PetPose::happy, 10, 0.6}, {PetPose::fall, 1, 0},  {PetPose::jump, 1, 0}, {PetPose::held, 1, 0},
    };
    return specs;
}

QImage PetView::makeEnvironmentImage() {
    QImage img(64, 32, QImage::Format_RGBA8888_Premultiplied);
    for (int r = 0; r < 32; ++r) {
        const double a = double(r) / 31.0;
        double R, G, B;
        if (a < 0.5) {
            const double s = 2 * a;
            R = 1.0 - 0.28 * s;
            G = 0.95 - 0.21 * s;
            B = 0.88 - 0.06 * s;
        } else {
            const double s = 2 * (a - 0.5);
            R = 0.72 - 0.40 * s;
            G = 0.74 - 0.46 * s;
            B = 0.82 - 0.56 * s;
        }
        const QRgb c = qRgba(int(R * 255), int(G * 255), int(B * 255), 255);
        auto* line = reinterpret_cast<uchar*>(img.scanLine(r));
        for (int x = 0; x < 64; ++x) {
            line[4 * x] = uchar(qRed(c));
            line[4 * x + 1] = uchar(qGreen(c));
            line[4 * x + 2] = uchar(qBlue(c));
            line[4 * x + 3] = 255;
        }
    }
    return img;
}

namespace {

struct SamplesScope {
    platform::Renderer3D& r;
    int saved;
    SamplesScope(platform::Renderer3D& renderer, int samples) : r(renderer), saved(renderer.samples()) {
        r.setSamples(samples);
    }
    ~SamplesScope() { r.setSamples(saved); }
};

} // namespace

platform::Renderer3D::Result PetView::renderScene(QSize pixels, QImage* out, double timeout, QString* error) {
    items_.clear();
    rig.collect(items_);
    return renderer_->render(items_, pixels, out, timeout, error);
}

namespace {

bool sameScene(const std::vector<platform::RenderItem>& a, const std::vector<platform::RenderItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const platform::RenderItem& x, const platform::RenderItem& y) {
                          return x.shape == y.shape && x.material == y.material &&
                                 std::equal(x.model.constData(), x.model.constData() + 16,
                                            y.model.constData());
                      });
}

} // namespace

void PetView::render(double) {
    // While sprites are drawn a released renderer stays released: there is nothing live to show.
    if (!renderer_ && !spriteHidden_) {
        if (!frame3D_.isNull()) update();
        frame3D_ = QImage();
        return;
    }
    if (!ensureRenderer()) return;
    // A hidden view gets its resize events only when shown; its size is current all the same.
    if (size() * backingScale() != QSizeF(drawableSize_)) updateDrawableSize();
    // A cat that has not moved since the last picture needs no new one: nothing is drawn, read back or
    // shown again.
    // The draw list is collected into the kept scratch list, so the frame loop allocates nothing.
    items_.clear();
    rig.collect(items_);
    if (!frame3D_.isNull() && frame3D_.size() == drawableSize_ && sameScene(items_, shownScene_)) {
        ++skippedRenders;
        return;
    }
    QImage img;
    QString error;
    switch (renderer_->render(items_, drawableSize_, &img, 0.5, &error)) {
    case platform::Renderer3D::Result::ok:
        img.setDevicePixelRatio(backingScale());
        frame3D_ = std::move(img);
        frame3DEmpty_ = !rig.root->enabled;
        std::swap(shownScene_, items_);
        update();
        break;
    case platform::Renderer3D::Result::timedOut:
        break; // a frame that never completed is dropped, like a missing drawable
    case platform::Renderer3D::Result::failed:
        if (!errorLogged) {
            errorLogged = true;
            platform::logLine(QStringLiteral("[velu] çizim hatası: ") + error);
        }
        break;
    }
}

double PetView::bakeSprites() {
    const double t0 = platform::mediaTime();
    if (!ensureRenderer()) return 0;
    const QSize pixels(width() * 2, height() * 2);
    SamplesScope samples(*renderer_, keptPictureSamples);
    if (!renderer_->prepare(pixels, nullptr)) return 0;
    CatBake::Baked baked = CatBake::bake(rig, *renderer_, pixels, bakeWaitSeconds);
    for (auto it = baked.sprites.begin(); it != baked.sprites.end(); ++it)
        sprites.insert(it.key(), std::move(it.value()));
    spriteMemoryBytes = baked.bytes;
    setupSpriteLayer(2);
    return platform::mediaTime() - t0;
}

void PetView::takeBakedSprites(QHash<SpriteKey, SpriteSet> baked, qint64 bytes) {
    sprites = std::move(baked);
    spriteMemoryBytes = bytes;
    mirrorLeft = false;
    setupSpriteLayer(2);
}

QByteArray PetView::bakeFingerprint() const {
    return renderer_ ? renderer_->fingerprint() : QByteArray();
}

void PetView::snapshot(const QString& path) {
    if (!ensureRenderer()) return;
    const QSize pixels(width() * 2, height() * 2);
    SamplesScope samples(*renderer_, keptPictureSamples);
    if (!renderer_->prepare(pixels, nullptr)) return;
    QImage img;
    QString error;
    switch (renderScene(pixels, &img, 0.5, &error)) {
    case platform::Renderer3D::Result::ok: {
        // A file that cannot be written is given up quietly.
        QImageWriter writer(path, "png");
        writer.write(img);
        break;
    }
    case platform::Renderer3D::Result::timedOut:
        break;
    case platform::Renderer3D::Result::failed:
        platform::logLine(QStringLiteral("[velu] kare kaydedilemedi: ") + error);
        break;
    }
}
