// One window-tracker refresh against a private Xvfb holding 10, 50 or 200 windows of another application,
// with and without a window manager; also the single-window query that follows a moving window.
#include "Evcil/WorldTracker.h"
#include "Platform/x11/X11WindowList.h"
#include "support/XServer.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using testsupport::XServer;

struct Desk {
    std::unique_ptr<XServer> server;
    std::shared_ptr<platform::x11::X11WindowList> list;
    std::vector<xcb_window_t> windows;
};

// One server per arrangement, kept for the whole run.
Desk& desk(int count, bool windowManager) {
    static std::map<std::pair<int, bool>, Desk> desks;
    Desk& d = desks[{count, windowManager}];
    if (d.server) return d;
    XServer::Options o;
    o.windowManager = windowManager;
    d.server = std::make_unique<XServer>(o);
    if (!d.server->isRunning()) return d;
    XServer::WindowOptions w;
    w.pid = 1; // another application's
    for (int i = 0; i < count; ++i) {
        // Overlapping cascades, so that edges get cut.
        const QRect g(40 + (i * 97) % 1400, 60 + (i * 53) % 700, 300 + (i % 5) * 40, 200 + (i % 3) * 60);
        d.windows.push_back(d.server->createWindow(g, w));
    }
    d.list = std::make_shared<platform::x11::X11WindowList>(d.server->connection(), d.server->root(), [] {
        return std::optional<QRectF>(QRectF(0, 0, 1920, 1080));
    });
    return d;
}

std::vector<platform::ScreenInfo> oneScreen() {
    return {{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1055), "bench"}};
}

void BM_Refresh(benchmark::State& state) {
    Desk& d = desk(int(state.range(0)), state.range(1) != 0);
    if (!d.list) {
        state.SkipWithError("no X server");
        return;
    }
    WorldTracker tracker(d.list, oneScreen);
    tracker.refresh(0); // settles the window-manager check
    const quint64 before = d.list->roundTrips();
    double t = 0;
    for (auto _ : state) {
        tracker.refresh(t += 1.0 / 60);
        benchmark::DoNotOptimize(tracker.surfaces.data());
    }
    state.counters["round_trips"] =
        benchmark::Counter(double(d.list->roundTrips() - before), benchmark::Counter::kAvgIterations);
    state.counters["windows"] = double(tracker.windows.size());
    state.counters["pet_edges"] = double(tracker.surfaces.size());
}
BENCHMARK(BM_Refresh)
    ->ArgNames({"windows", "wm"})
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({10, 1})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_QuickFrame(benchmark::State& state) {
    Desk& d = desk(50, state.range(0) != 0);
    if (!d.list) {
        state.SkipWithError("no X server");
        return;
    }
    WorldTracker tracker(d.list, oneScreen);
    const xcb_window_t w = d.windows.at(25);
    const quint64 before = d.list->roundTrips();
    for (auto _ : state)
        benchmark::DoNotOptimize(tracker.quickFrame(w));
    state.counters["round_trips"] =
        benchmark::Counter(double(d.list->roundTrips() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QuickFrame)->ArgName("wm")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
