#pragma once

#include "Platform/gl/SceneNode.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector3D>
#include <array>
#include <memory>
#include <vector>

class QOffscreenSurface;

namespace platform {

// Whether an OpenGL renderer name (GL_RENDERER) is one of Mesa's software rasterisers (llvmpipe,
// softpipe, swrast), where every picture is drawn by the processor.
bool isSoftwareRasteriser(const QString& rendererName);

// How many threads a software rasteriser in a low-priority child gets on a machine of `cores` cores: about
// half, so that its work never leaves the interface without a core.
int softwareRasteriserThreads(int cores);

// How long a render waits for its picture. On the wall clock, as the interface's renders wait (a late
// picture there holds up the frame). A process below the interface's priority on a software rasteriser
// counts the processor time its threads are given instead: on a busy machine it is slowed down without
// being stuck, and its pictures are worth the wait. `wallCapSeconds` still ends the wait of a renderer
// that does no work at all.
struct RenderWait {
    double seconds = 0.5;
    bool countsProcessorTime = false;
    int threads = 1; // the rasteriser's threads, among which the processor time is spread
    double wallCapSeconds = 60;
};
// Whether a wait is over after `wallSeconds` on the clock in which the process ran `processorSeconds`:
// on the processor's count, once the threads have had `seconds` each.
bool renderWaitIsOver(const RenderWait& wait, double wallSeconds, double processorSeconds);

// A small OpenGL 3.3 core renderer for scenes of unit meshes (sphere, cone, cylinder, box) with
// simple lit materials: one directional light, a hemisphere ambient light taken from an
// environment gradient, transparent background. It renders into an offscreen framebuffer of its
// own context and reads the picture back as premultiplied ARGB32 (top row first).
//
// One shader program; the unit meshes are uploaded once; each frame draws one instanced call per
// shape. Everything runs on the thread that made the renderer.
class Renderer3D {
public:
    struct Camera {
        float fovYDegrees = 24;
        QVector3D position{0, 0, 6};
        QVector3D target{0, 0, 0};
        QVector3D up{0, 1, 0};
    };
    struct Light {
        QVector3D from{0, 1, 1}; // the light shines from `from` towards `to`
        QVector3D to{0, 0, 0};
        QVector3D colorSrgb{1, 1, 1};
        float intensity = 1000; // lux-like; 1000 gives unit irradiance
    };
    enum class Result { ok, failed, timedOut };

    // Makes the context, the offscreen surface, the program and the meshes. Answers nothing and
    // fills `error` when any of them cannot be made.
    static std::unique_ptr<Renderer3D> create(QString* error);

    // A renderer for another thread: some platforms back an offscreen surface with a window, which only
    // the GUI thread may make, so the surface is made here, on the GUI thread, and handed to create() on
    // the thread that renders. The surface is released on the GUI thread whichever thread lets it go.
    using Surface = std::shared_ptr<QOffscreenSurface>;
    static Surface makeSurface();
    static std::unique_ptr<Renderer3D> create(const Surface& surface, QString* error);

    // Multisampling of the pictures from now on: 0 (none, the cheapest) or a sample count.
    void setSamples(int samples) { samples_ = samples; }
    int samples() const { return samples_; }
    ~Renderer3D();

    // The OpenGL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)" under Xvfb).
    QString rendererName() const { return rendererName_; }

    // Everything but the scene and the multisampling that decides the picture: renderer, shaders,
    // camera, light and ambient light. Two renderers with the same fingerprint draw a scene alike.
    QByteArray fingerprint() const;
    // The fingerprint a renderer named `rendererName` gets once set up with this camera, light and
    // environment: known without making a renderer (and without loading an OpenGL driver).
    static QByteArray fingerprint(const QString& rendererName, const Camera& camera, const Light& light,
                                  const QImage& environment);

    void setCamera(const Camera& camera) { camera_ = camera; }
    void setLight(const Light& light) { light_ = light; }
    // An equirectangular sRGB picture (top row looks straight up). Only its variation with height
    // is used: it becomes the ambient light (cosine-weighted) and a rough reflection. A null image
    // removes the ambient light.
    void setEnvironment(const QImage& equirect);
    bool hasEnvironment() const { return envOn_; }

    // Makes the offscreen target of the given size ready (done by render() too).
    bool prepare(QSize pixels, QString* error);

    // Draws `items` into a `pixels`-sized picture and waits at most `timeoutSeconds` for the GPU
    // to finish (see RenderWait for how they are counted). On ok `out` holds the picture
    // (Format_ARGB32_Premultiplied).
    Result render(const std::vector<RenderItem>& items, QSize pixels, QImage* out, double timeoutSeconds,
                  QString* error);

    // From now on the time-outs count the processor time of this process, spread over the software
    // rasteriser's threads (LP_NUM_THREADS, else one per core): for a process that runs below the
    // interface's priority.
    void countWaitsInProcessorTime();

    // Test seams: sources that replace the built-in shaders on the next create(), and a renderer
    // whose work never completes (each render waits its whole time-out).
    static void setShaderSourceOverrideForTesting(const QByteArray& vertex, const QByteArray& fragment);
    void setStalledForTesting(bool stalled) { stalled_ = stalled; }

    // The ambient tables computed from an environment picture: radiance and cosine-weighted
    // irradiance (linear light) for directions from straight up (index 0) to straight down.
    static constexpr int envSamples = 16;
    using EnvTable = std::array<QVector3D, envSamples>;
    static void environmentTables(const QImage& equirect, EnvTable* radiance, EnvTable* irradiance);

private:
    Renderer3D();
    struct Gl;
    std::unique_ptr<Gl> gl_;
    Camera camera_;
    Light light_;
    EnvTable envRadiance_{};
    EnvTable envIrradiance_{};
    bool envOn_ = false;
    bool stalled_ = false;
    int processorWaitThreads_ = 0; // 0: time-outs on the wall clock
    QString rendererName_;
    int samples_ = 0;
    std::vector<float> instanceData_;
    std::vector<int> meshIndex_;
};

} // namespace platform
