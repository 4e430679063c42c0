// Cost of one snow tick (window follow, flakes, balls, interaction, piles, render into the instance list and
// the pile outline) at light and heavy snow on a made-up desktop of 20 windows, after the snow has settled
// into its steady state.
#include "Kar/SnowView.h"
#include "QtBenchMain.h"
#include "support/SnowRig.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void furnish(testsupport::SnowRig& rig, int windows) {
    for (int i = 0; i < windows; ++i) {
        const double x = 40 + (i * 137) % 1500;
        const double y = 80 + (i * 53) % 700;
        rig.world.addWindow(quint32(100 + i), QRectF(x, y, 360, 220));
    }
}

void BM_SnowTick(benchmark::State& state) {
    testsupport::SnowRig rig;
    furnish(rig, 20);
    rig.trueRandom = true;
    SnowController& s = rig.s();
    s.setLevel(state.range(0) == 2 ? SnowController::Level::heavy : SnowController::Level::light);
    rig.ticks(60 * 20, 1.0 / 30); // 40 s of snow: the flakes fill the screen, piles grow
    for (auto _ : state) {
        rig.world.media.advance(1.0 / 30);
        s.frame(false);
        benchmark::DoNotOptimize(s.flakes.data());
    }
    state.counters["flakes"] = double(s.flakes.size());
    state.counters["edges"] = double(s.edges.size());
}
BENCHMARK(BM_SnowTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Painting one frame of the snow view (flakes, pile outline, balls) into a full-screen image, with the flakes
// of a settled light or heavy snow.
void BM_SnowPaint(benchmark::State& state) {
    testsupport::SnowRig rig;
    furnish(rig, 20);
    rig.trueRandom = true;
    SnowController& s = rig.s();
    s.setLevel(state.range(0) == 2 ? SnowController::Level::heavy : SnowController::Level::light);
    rig.ticks(60 * 20, 1.0 / 30);
    SnowView* view = s.view;
    QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        view->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["drawn"] = double(view->count);
}
BENCHMARK(BM_SnowPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One frame of heavy snow as the screen sees it at 20 frames a second: the tick, then painting only its
// damage into the screen-sized picture the X server keeps. The counters give how much of the screen the
// frame damaged (the X server and the compositing manager copy and blend that much) and in how many
// rectangles.
void BM_SnowFrameDamage(benchmark::State& state) {
    testsupport::SnowRig rig;
    furnish(rig, 20);
    rig.trueRandom = true;
    SnowController& s = rig.s();
    s.setLevel(SnowController::Level::heavy);
    rig.ticks(20 * 40, 1.0 / 20);
    SnowView* view = s.view;
    QImage screen(view->size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    double area = 0, rects = 0, frames = 0;
    for (auto _ : state) {
        rig.world.media.advance(1.0 / 20);
        s.frame(false);
        const QRegion damage = view->pendingDamage();
        for (const QRect& r : damage) {
            area += double(r.width()) * r.height();
            rects += 1;
        }
        frames += 1;
        view->render(&screen, damage.boundingRect().topLeft(), damage, QWidget::RenderFlags());
        benchmark::DoNotOptimize(screen.bits());
    }
    state.counters["damage_%"] = area / std::max(frames, 1.0) / (view->width() * view->height()) * 100;
    state.counters["rects"] = rects / std::max(frames, 1.0);
}
BENCHMARK(BM_SnowFrameDamage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runOffscreenBenchmarks(argc, argv);
}
