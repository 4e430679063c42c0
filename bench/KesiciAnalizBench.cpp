// The frame cutter's analysis: decoding speed, the chroma key per pixel, the loop rule against clip length.

#include "KareKesici/Anahtar.h"
#include "KareKesici/Analiz.h"
#include "KareKesici/Klip.h"
#include "KareKesici/Kurallar.h"
#include "support/SentetikKlip.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& klasor() {
    static QTemporaryDir d;
    return d;
}

// One synthetic walk clip per size and coding, written on first use.
QString klip(int w, int h, sentetik::Kodlama k) {
    const QString yol = klasor().filePath(QStringLiteral("walk-%1x%2-%3").arg(w).arg(h).arg(int(k)) +
                                          (k == sentetik::Kodlama::kayipsiz ? ".mkv" : ".mp4"));
    if (!QFile::exists(yol)) {
        sentetik::Ayar a;
        a.w = w;
        a.h = h;
        a.kare = 60;
        a.kodlama = k;
        sentetik::yaz(yol, a);
    }
    return yol;
}

void sadeceCozme(benchmark::State& st, int w, int h, sentetik::Kodlama k) {
    const QString yol = klip(w, h, k);
    long long kareler = 0;
    for (auto _ : st) {
        const KlipBilgisi b = Klip::oku(yol, [](int, const YuvKare& f) {
            benchmark::DoNotOptimize(f.yTaban);
            return true;
        });
        kareler += b.kare;
    }
    st.counters["kare/sn"] = benchmark::Counter(static_cast<double>(kareler), benchmark::Counter::kIsRate);
}

void tamAnaliz(benchmark::State& st, int w, int h) {
    const QString yol = klip(w, h, sentetik::Kodlama::kayipli);
    long long kareler = 0;
    for (auto _ : st) {
        const KlipAnalizi a = Analiz::olc(yol);
        kareler += a.bilgi.kare;
        benchmark::DoNotOptimize(a.olcumler.data());
    }
    st.counters["kare/sn"] = benchmark::Counter(static_cast<double>(kareler), benchmark::Counter::kIsRate);
}

void anahtar(benchmark::State& st, int w, int h) {
    sentetik::Ayar a;
    a.w = w;
    a.h = h;
    const sentetik::Resim r = sentetik::ciz(a, 0);
    std::vector<std::uint8_t> tampon, cikti;
    std::vector<float> gecici;
    const YuvKare k = sentetik::nv12(r, tampon);
    for (auto _ : st) {
        Anahtar::alfa(k, cikti, gecici);
        benchmark::DoNotOptimize(cikti.data());
    }
    const double pikseller = static_cast<double>(st.iterations()) * w * h;
    st.counters["ns/piksel"] =
        benchmark::Counter(pikseller * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const KlipAnalizi& uzunYuruyus() {
    static const KlipAnalizi a = [] {
        sentetik::Ayar ayar;
        ayar.w = 320;
        ayar.h = 240;
        ayar.kare = 1920;
        return sentetik::olc(ayar);
    }();
    return a;
}

void dongu(benchmark::State& st) {
    KlipAnalizi a = uzunYuruyus();
    a.olcumler.resize(static_cast<std::size_t>(st.range(0)));
    a.bilgi.kare = static_cast<int>(st.range(0));
    for (auto _ : st) {
        const auto d = Kurallar::donguBul(a, 0.5, 2.6);
        benchmark::DoNotOptimize(d);
    }
    st.SetComplexityN(st.range(0));
}

} // namespace

BENCHMARK_CAPTURE(sadeceCozme, h264_1080p, 1920, 1080, sentetik::Kodlama::kayipli)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sadeceCozme, h264_720p, 1280, 720, sentetik::Kodlama::kayipli)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sadeceCozme, ffv1_1080p, 1920, 1080, sentetik::Kodlama::kayipsiz)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sadeceCozme, ffv1_720p, 1280, 720, sentetik::Kodlama::kayipsiz)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tamAnaliz, h264_1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tamAnaliz, h264_720p, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(anahtar, 1080p, 1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(anahtar, 720p, 1280, 720)->Unit(benchmark::kMicrosecond);
BENCHMARK(dongu)->RangeMultiplier(2)->Range(60, 1920)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
