// Cost of one pet frame: the live 3D cat (pose update, render, read-back) at 480 x 340 pixels, and
// one sprite frame (frame choice and blit into a 480 x 340 backing picture). Wall-clock times.
#include "Evcil/PetView.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<PetView> view;

void BM_Live3DFrame(benchmark::State& state) {
    if (!view || view->drawableSize() != QSize(480, 340)) {
        state.SkipWithError("no renderer, or the backing scale is not 2");
        return;
    }
    view->setSpritesVisible(false);
    float t = 0;
    const float dt = 1.0f / 60;
    for (auto _ : state) {
        t += dt;
        view->rig.update(PetPose::walk, t, dt, t * 6.283f, 0);
        view->render(dt);
        benchmark::DoNotOptimize(view->renderedFrame().constBits());
    }
}

// The renderer alone, without the view, by multisampling: 0 (none) or 4.
void BM_RenderOnly(benchmark::State& state) {
    QString error;
    auto r = platform::Renderer3D::create(&error);
    if (r) r->setSamples(int(std::max<int64_t>(state.range(0), 0)));
    if (!r) {
        state.SkipWithError("no renderer");
        return;
    }
    CatRig rig;
    std::vector<platform::RenderItem> items;
    if (state.range(0) >= 0) rig.collect(items); // -1: an empty scene, the fixed cost
    QImage out;
    for (auto _ : state) {
        r->render(items, QSize(480, 340), &out, 1, &error);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetLabel(r->rendererName().toStdString());
}

void BM_SpriteFrame(benchmark::State& state) {
    if (!view) {
        state.SkipWithError("no renderer");
        return;
    }
    if (view->sprites.isEmpty()) view->bakeSprites();
    view->setSpritesVisible(true);
    QImage backing(480, 340, QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    float phase = 0;
    for (auto _ : state) {
        phase += 0.4f; // a new walk frame every frame
        view->showSprite(PetPose::walk, 1, phase, 0);
        backing.fill(Qt::transparent);
        QPainter p(&backing);
        view->paintPet(p);
        p.end();
        benchmark::DoNotOptimize(backing.constBits());
    }
}

BENCHMARK(BM_Live3DFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderOnly)->Arg(-1)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Rendering needs OpenGL: with a display (Xvfb gives Mesa's llvmpipe) use the xcb platform.
    if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    // A backing scale of 2 makes the live frame 480 x 340 pixels, as on a high-density screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QString error;
    view = PetView::create(QSizeF(240, 170), &error);
    if (!view) std::fprintf(stderr, "no renderer: %s\n", qPrintable(error));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    view.reset();
    return 0;
}
