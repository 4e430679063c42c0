#pragma once

#include "CatRig.h"
#include "FrameSet.h"
#include "PetPose.h"
#include "Platform/gl/Renderer3D.h"
#include "SpriteFrame.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace platform {
class Clock;
} // namespace platform

class QMouseEvent;

// The one view inside the pet's overlay panel (240 x 170 points). It draws the pet either as
// sprite frames (a loaded frame set, or frames baked from the 3D cat) or as the live code-built
// 3D cat, rendered offscreen and blitted as a premultiplied picture. It hands mouse and scroll
// input to the controller through the callbacks below and decides nothing about behaviour.
class PetView : public QWidget {
    Q_OBJECT
public:
    // One sprite animation.
    struct SpriteSet {
        std::vector<SpriteFrame> frames; // play order
        double loopSeconds = 0;          // one cycle; 0 = still
        bool pingPong = false;
    };
    // The key of the pose table.
    struct SpriteKey {
        PetPose pose = PetPose::idle;
        int facing = 1;
        bool operator==(const SpriteKey&) const = default;
    };

    // Makes the view, its cat and its renderer. Answers nothing, with the reason in `error`, when
    // the renderer cannot be made. The view has no parent; the controller hands it to its panel.
    // With `later` the renderer is left for startRenderer() and the view draws nothing live until then.
    enum class RendererStart { now, later };
    static std::unique_ptr<PetView> create(QSizeF size, QString* error,
                                           RendererStart start = RendererStart::now);
    // Makes the renderer a view was created without; false, with the reason in `error`, when it cannot be
    // made.
    bool startRenderer(QString* error);
    ~PetView() override;

    // The program's one fatal failure: logs the renderer's failure and asks the application to
    // end with exit code 1 (as soon as its event loop runs).
    static void quitForRendererFailure(const QString& reason);

    // Renders the 3D cat once and shows it.
    void render(double dt);
    void showSprite(PetPose pose, int facing, float walkPhase, double clock,
                    const std::optional<QString>& variant = std::nullopt);
    void showTurn(double progress, int from);
    void setSpritesVisible(bool visible);
    // A square crop of the first sit (else idle) frame around the pet, or a null image.
    QImage portrait() const;
    // Reads a frame-set folder into the sprite tables, no more than `limits` allow; answers the number of
    // frames loaded.
    int loadFrames(const QString& folder, const QJsonObject& manifest, const FrameSet::Limits& limits = {});
    // Renders every pose of the cat into sprite frames for both facings; answers the seconds it
    // took, or 0 when it cannot start.
    double bakeSprites();
    // Takes a bake made elsewhere (on another thread, or read from the cache) as the pose table.
    void takeBakedSprites(QHash<SpriteKey, SpriteSet> baked, qint64 bytes);
    // Gives up the live renderer (its OpenGL context and buffers, tens of megabytes on a software
    // rasteriser) while the pet is drawn from sprites; drawing live again makes a new one.
    void releaseRenderer();
    // The fingerprint of this view's renderer, which a renderer set up for a bake shares.
    QByteArray bakeFingerprint() const;
    // Baked and saved pictures are made once and kept: they get multisampled edges. Live frames skip
    // the multisampling, which costs several times the frame on a software rasteriser.
    static constexpr int keptPictureSamples = 4;
    // Live frames left undrawn because the cat had not moved (tests).
    int skippedRenders = 0;
    // Renders the 3D scene once and writes it as a PNG file.
    void snapshot(const QString& path);

    // Paints what the view shows (3D picture, then the sprite on top) into `p`, over the view's
    // bounds. paintEvent uses it; so does the benchmark.
    void paintPet(QPainter& p);
    // The part of the view the pet covers (alpha at least half), one pixel per point: the shape of its
    // window where clear pixels cannot show what lies below. Painted again only when the picture changed.
    QRegion coveredRegion();

    // Input hand-over, set by the controller; unset callbacks drop the event.
    std::function<void(QMouseEvent*)> onMouseDown;
    std::function<void(QMouseEvent*)> onMouseDragged;
    std::function<void(QMouseEvent*)> onMouseUp;
    std::function<void()> onPetted;
    std::function<double()> lastPet; // media time of the last petting
    // Called once, from the event loop, after the view's first paint has gone to the screen: work the
    // launch puts off until the pet is drawn.
    std::function<void()> onFirstPaint;

    CatRig rig;
    bool errorLogged = false;
    QHash<SpriteKey, SpriteSet> sprites;
    SpriteFrame shownSprite;
    qint64 spriteMemoryBytes = 0;
    bool mirrorLeft = false;
    int shownFacing = 1;
    bool spriteLayerReady = false;
    std::vector<SpriteFrame> turnFrames;
    QHash<QString, SpriteSet> extraSets;
    std::optional<double> poseProgress;

    // The bake and the frame loop.
    static const std::vector<std::tuple<PetPose, int, double>>& bakeSpecs();
    // Seconds a bake waits for one frame before giving it up.
    double bakeWaitSeconds = 0.5;
    // The pixel size the live cat is rendered at: bounds x backing scale.
    QSize drawableSize() const { return drawableSize_; }
    double backingScale() const;
    // The latest live 3D picture.
    const QImage& renderedFrame() const { return frame3D_; }
    bool spriteLayerHidden() const { return spriteHidden_; }
    // A plain outline of a sitting cat, painted with no renderer at all: shown while the cat's own
    // pictures are on their way and neither frames nor a live picture are there to show.
    void setPlaceholderVisible(bool visible);
    bool placeholderVisible() const { return placeholder_; }

    // The picture an equirectangular environment gives the scene: a vertical gradient from warm
    // white above through blue-grey to dark brown below.
    static QImage makeEnvironmentImage();

    // Test seams: the clock the scroll petting reads, and the renderer.
    void setClock(const platform::Clock* clock) { clock_ = clock; }
    platform::Renderer3D* renderer() const { return renderer_.get(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    PetView();
    void updateDrawableSize();
    void setUpRenderer();
    // Makes the renderer again after releaseRenderer(); false (logged once) when it cannot be made.
    bool ensureRenderer();
    void setupSpriteLayer(int scale);
    void setShown(const SpriteFrame& frame);
    // The part of the view `frame` draws into, in points, at `facing`.
    QRect spriteRect(const SpriteFrame& frame, int facing) const;
    void setMirror(int facing);
    // Renders the scene at `pixels`, waiting at most `timeout` s.
    platform::Renderer3D::Result renderScene(QSize pixels, QImage* out, double timeout, QString* error);

    std::unique_ptr<platform::Renderer3D> renderer_;
    const platform::Clock* clock_ = nullptr;
    QSize drawableSize_;
    QImage frame3D_;
    bool frame3DEmpty_ = true;
    bool spriteHidden_ = false;
    bool placeholder_ = false;
    int spriteScale_ = 2;
    std::vector<platform::RenderItem> items_;
    std::vector<platform::RenderItem> shownScene_; // what frame3D_ shows
    // What coveredRegion last painted, and its answer.
    std::tuple<qint64, qint64, int, bool, QSize, bool> coveredKey_{};
    QRegion covered_;
};

inline size_t qHash(const PetView::SpriteKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, rawValue(key.pose), key.facing);
}
