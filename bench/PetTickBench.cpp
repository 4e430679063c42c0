// Cost of one pet tick (behaviour and motion, no drawing) on a made-up desktop of windows.
#include "support/PetRig.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A desktop of `windows` overlapping windows in a staircase, so that the pet has many edges.
void furnish(testsupport::PetRig& rig, int windows) {
    for (int i = 0; i < windows; ++i) {
        const double x = 40 + (i * 137) % 1500;
        const double y = 80 + (i * 53) % 700;
        rig.addWindow(quint32(100 + i), QRectF(x, y, 360, 220));
    }
    rig.refresh();
}

// A pet walking on the floor: the walking step, the edge ends and the pose choices.
void BM_TickWalkingOnFloor(benchmark::State& state) {
    testsupport::PetRig rig;
    furnish(rig, int(state.range(0)));
    rig.pet->pos = {960, 40};
    rig.pet->setState(PetPose::walk, 1e9, 1e9);
    rig.random.fallback = 0.9; // no jumps: the pet walks and turns
    for (auto _ : state) {
        rig.pet->tick(1.0 / 60);
        benchmark::DoNotOptimize(rig.pet->pos);
    }
}
BENCHMARK(BM_TickWalkingOnFloor)->Arg(0)->Arg(20)->Arg(60);

// A pet standing on a window: one window query per 0.098 s of media time plus the edge test.
void BM_TickOnWindow(benchmark::State& state) {
    testsupport::PetRig rig;
    furnish(rig, int(state.range(0)));
    rig.addWindow(7, QRectF(700, 200, 600, 400));
    rig.refresh();
    rig.pet->pos = {900, 600};
    for (const Surface& s : rig.tracker().surfaces)
        if (s.ownerID == 7u) rig.pet->land(s);
    rig.pet->setState(PetPose::idle, 1e9, 1e9);
    for (auto _ : state) {
        rig.media.advance(1.0 / 60);
        rig.pet->tick(1.0 / 60);
        benchmark::DoNotOptimize(rig.pet->pos);
    }
}
BENCHMARK(BM_TickOnWindow)->Arg(0)->Arg(20)->Arg(60);

// A falling pet: gravity and the landing scan over every edge (put back up when it lands; quiet, so
// that the landing's log line does not count).
void BM_TickFalling(benchmark::State& state) {
    testsupport::PetRig rig;
    furnish(rig, int(state.range(0)));
    rig.pet->bench = true;
    const auto dropAgain = [&] {
        rig.pet->pos = {1800, 1000};
        rig.pet->vel = {};
        rig.pet->supportID.reset();
        rig.pet->supportFrame.reset();
        rig.pet->setState(PetPose::fall, 99, 99);
    };
    dropAgain();
    for (auto _ : state) {
        rig.pet->tick(1.0 / 60);
        if (!rig.pet->isAirborne()) dropAgain();
        benchmark::DoNotOptimize(rig.pet->pos);
    }
}
BENCHMARK(BM_TickFalling)->Arg(0)->Arg(20)->Arg(60);

// The whole frame without a view: power, window model when due, hover test, tick, placement.
void BM_FrameNoDrawing(benchmark::State& state) {
    testsupport::PetRig rig;
    furnish(rig, int(state.range(0)));
    rig.pet->pos = {960, 40};
    rig.pet->setState(PetPose::walk, 1e9, 1e9);
    rig.random.fallback = 0.9;
    for (auto _ : state) {
        rig.media.advance(1.0 / 60);
        rig.pet->frame();
    }
}
BENCHMARK(BM_FrameNoDrawing)->Arg(0)->Arg(20)->Arg(60);

} // namespace

BENCHMARK_MAIN();
