// Frame cost of the layer engine: advancing animations and drawing the tree, as one display-link frame does.
#include "Platform/MediaClock.h"
#include "Platform/layers/Layers.h"
#include "QtBenchMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <new>

// Counts heap allocations so the benchmark can show that a steady frame allocates nothing.
static std::atomic<long> gAllocations{0};
// Replaces the global operator for the whole program, so library code that uses new is counted
// too; direct calls to malloc are not.
void* operator new(std::size_t n) {
    ++gAllocations;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Counts for itself instead of calling the single-object form, so an array allocation adds one and
// not two.
void* operator new[](std::size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operators above comes from malloc, so the matching deletes have to release it
// with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// Compilers may call the sized forms when the type is complete; free needs no size, so it is
// ignored.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace platform::layers;

namespace {

// Both benchmarks share this clock and it only moves forward, so the second starts at the time the
// first reached. It has static lifetime because the shared engine is given its address.
platform::ManualClock gClock(100);

// The target must have its size before runFrames, which opens a painter on it at once.
struct Scene {
    LayerHost host;
    QImage target;
};

// Runs frames: tick the engine at 60 Hz and draw the host's tree into an image at one pixel per point.
void runFrames(benchmark::State& state, Scene& scene) {
    // One painter serves the whole run, so its setup is not timed, but its state carries over from
    // frame to frame.
    QPainter p(&scene.target);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    auto frame = [&] {
        // The clock moves before the tick, so the engine sees a new time and the drawing shows
        // that time's state.
        gClock.advance(1.0 / 60);
        LayerEngine::shared().tick();
        // Source mode overwrites the old pixels; in SourceOver a transparent fill would change
        // nothing and frames would pile up.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(scene.target.rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        scene.host.renderLayers(p);
    };
    // These 120 frames also move the clock on by 2 s before measuring begins.
    for (int i = 0; i < 120; ++i)
        frame(); // warm caches
    long allocations = 0;
    for (auto _ : state) {
        // Reading the counter just around the frame leaves out allocations made by the benchmark
        // library between iterations.
        const long before = gAllocations.load();
        frame();
        allocations += gAllocations.load() - before;
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AnimatedTree(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    LayerEngine::shared().setClock(&gClock);
    Scene scene;
    scene.host.resize(w, h);
    scene.target = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // The 200 layers form 20 columns and 10 rows. At 240 x 170 a side is 12, and layer 25 sits in
    // column 5, row 2, at (66, 42.5).
    const double side = w / 20.0;
    std::vector<LayerPtr> keep;
    for (int i = 0; i < 200; ++i) {
        auto l = Layer::make();
        l->setBounds({0, 0, side, side});
        l->setPosition({(i % 20 + 0.5) * w / 20.0, (i / 20 + 0.5) * h / 10.0});
        // 37 shares no factor with 360, so the 200 hues all differ.
        l->setBackgroundColor(QColor::fromHsv((i * 37) % 360, 160, 230));
        l->setCornerRadius(i % 2 ? side / 4 : 0);
        // Spin lasts 1.5 to 2.1 s in seven steps and pulse 0.7 to 1.1 s in five, so the pair
        // repeats only after 35 layers and the tree does not move in step.
        BasicAnimation spin("transform.rotation.z", 0.0, 2 * M_PI, 1.5 + (i % 7) * 0.1);
        spin.repeatCount = kRepeatForever;
        l->addAnimation(spin, "spin");
        BasicAnimation pulse("transform.scale", 0.6, 1.1, 0.7 + (i % 5) * 0.1);
        pulse.autoreverses = true;
        pulse.repeatCount = kRepeatForever;
        pulse.timingFunction = TimingFunction::easeInEaseOut();
        l->addAnimation(pulse, "pulse");
        BasicAnimation fade("opacity", 0.3, 1.0, 0.9);
        fade.autoreverses = true;
        fade.repeatCount = kRepeatForever;
        l->addAnimation(fade, "fade");
        scene.host.rootLayer()->addSublayer(l);
        keep.push_back(l);
    }
    scene.host.show();
    runFrames(state, scene);
    // The host is hidden while its scene still exists, and only then is the clock taken from the
    // engine.
    scene.host.hide();
    LayerEngine::shared().setClock(nullptr);
}

void BM_Emitter40(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    LayerEngine::shared().setClock(&gClock);
    Scene scene;
    scene.host.resize(w, h);
    scene.target = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    QImage flake(16, 16, QImage::Format_ARGB32_Premultiplied);
    flake.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is shared with the emitter cell. The
        // circle leaves a one-pixel margin, so its smoothed edge is not cut off.
        QPainter fp(&flake);
        fp.setRenderHint(QPainter::Antialiasing);
        fp.setBrush(Qt::white);
        fp.setPen(Qt::NoPen);
        fp.drawEllipse(QRectF(1, 1, 14, 14));
    }
    auto snow = EmitterLayer::make();
    snow->setFrame({0, 0, double(w), double(h)});
    snow->setEmitterShape(EmitterShape::Line);
    // Particles start 8 units beyond the edge at y = h and head towards smaller y, back across the
    // layer.
    snow->setEmitterPosition({w / 2.0, h + 8.0});
    snow->setEmitterSize({double(w), 1});
    EmitterCell cell;
    cell.contents = flake;
    cell.lifetime = 10;
    cell.birthRate = 4; // 40 alive in steady state
    // Over a lifetime of 10 s this covers the full height: at h = 170 it is 17 per second.
    cell.velocity = h / 10.0;
    cell.velocityRange = h / 30.0;
    cell.emissionLongitude = -M_PI / 2;
    cell.emissionRange = 0.3;
    cell.scale = 0.5;
    cell.scaleRange = 0.2;
    cell.alphaRange = 0.45;
    cell.xAcceleration = 2.5;
    snow->setEmitterCells({cell});
    // Starting 14 s back exceeds the 10 s lifetime, so births and deaths already balance at the
    // first frame; the 2 s warm-up alone would be too short.
    snow->setBeginTime(gClock.now() - 14);
    scene.host.rootLayer()->addSublayer(snow);
    scene.host.show();
    runFrames(state, scene);
    state.counters["particles"] = benchmark::Counter(snow->liveParticleCount());
    scene.host.hide();
    LayerEngine::shared().setClock(nullptr);
}

} // namespace

// The arguments are width and height, read back through range(0) and range(1).
BENCHMARK(BM_AnimatedTree)->Args({240, 170})->Args({720, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Emitter40)->Args({240, 170})->Args({720, 480})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runOffscreenBenchmarks(argc, argv);
}
