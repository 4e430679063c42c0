// The onboarding kit's one-off costs: the background blur (once per process, on the main thread), building a
// glass card, a primary button and a step view's texts.
//
// Run: GirisKitiBench [--benchmark_filter=...] with QT_QPA_PLATFORM=offscreen.

#include "QtBenchMain.h"
#include "Temel/GirisKiti.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// A repeatable pattern that varies in both directions; the mask wraps each channel, so x = 37
// gives red 259 & 255 = 3. qRgb sets full alpha, so the values are already valid as premultiplied.
QImage zemin(int w, int h) {
    QImage r(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
    return r;
}

// The argument is the width at a 3:2 ratio: 720 gives 720×480, 1440 gives 1440×960. The image is
// built outside the timed loop.
void BM_ZeminBulanikligi(benchmark::State& state) {
    const QImage r = zemin(int(state.range(0)), int(state.range(0)) * 2 / 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(gaussBulanik(r, 30));
}
BENCHMARK(BM_ZeminBulanikligi)->Arg(720)->Arg(1440)->Unit(benchmark::kMillisecond);

// The blur is prepared before the loop, so only the card is timed. At ratio 2 the background spans
// 720×480 points, which holds the whole card rectangle; the path has the same size but starts at
// its own origin.
void BM_CamKart(benchmark::State& state) {
    QImage b = gaussBulanik(zemin(1440, 960), 30);
    b.setDevicePixelRatio(2);
    const std::optional<QImage> bulanik = b;
    for (auto _ : state)
        benchmark::DoNotOptimize(camZemin(QRectF(140, 54, 440, 80),
                                          yuvarlakDikdortgenYolu(QRectF(0, 0, 440, 80), 16), 0.42, bulanik));
}
BENCHMARK(BM_CamKart)->Unit(benchmark::kMicrosecond);

// The button is created and destroyed within each iteration, so both are timed.
void BM_AnaDugme(benchmark::State& state) {
    for (auto _ : state) {
        AnaDugme d(QStringLiteral("Let's begin"), [] {});
        benchmark::DoNotOptimize(d.katman());
    }
}
BENCHMARK(BM_AnaDugme)->Unit(benchmark::kMicrosecond);

void BM_Baslik(benchmark::State& state) {
    for (auto _ : state) {
        Baslik b(QStringLiteral("Add your pet's photos"),
                 QStringLiteral("1–3 photos. Whole body, good light, just them."), 540, false);
        benchmark::DoNotOptimize(b.katman());
    }
}
BENCHMARK(BM_Baslik)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runOffscreenBenchmarks(argc, argv);
}
