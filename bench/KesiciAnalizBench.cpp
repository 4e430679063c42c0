// The frame cutter's analysis: decoding speed, the chroma key per pixel, keying and measuring decoded frames
// one at a time (the analysis's and the writer's work per frame), the loop rule against clip length.

#include "KareKesici/Anahtar.h"
#include "KareKesici/Analiz.h"
#include "KareKesici/Klip.h"
#include "KareKesici/Kurallar.h"
#include "KareKesici/OlcumBellegi.h"
#include "support/SentetikKlip.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The directory is made on the first call and removed with its contents when statics are destroyed
// at exit, so clips written by one benchmark stay available to the later ones.
QTemporaryDir& klasor() {
    static QTemporaryDir d;
    return d;
}

// One synthetic walk clip per size and coding, written on first use.
QString klip(int w, int h, sentetik::Kodlama k) {
    // Size and coding are both in the name, so clips with different settings never share a file.
    // The frame count is not, because it is fixed at 60 below.
    const QString yol = klasor().filePath(QStringLiteral("walk-%1x%2-%3").arg(w).arg(h).arg(int(k)) +
                                          (k == sentetik::Kodlama::kayipsiz ? ".mkv" : ".mp4"));
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; this test keeps later calls from encoding the clip again.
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
        // The callback only touches the luma pointer, so the loop times opening and decoding
        // without any work on the pixels.
        const KlipBilgisi b = Klip::oku(yol, [](int, const YuvKare& f) {
            benchmark::DoNotOptimize(f.yTaban);
            return true;
        });
        kareler += b.kare;
    }
    // The rate divides the frame total by the measured time: 10 passes over 60 frames in 2 s give
    // 300.
    st.counters["kare/sn"] = benchmark::Counter(static_cast<double>(kareler), benchmark::Counter::kIsRate);
}

// Decoding and measuring together; set against sadeceCozme at the same size and coding, the
// difference is the cost of the analysis.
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
    // YuvKare refers to pixels it does not own, so the picture and its buffer are declared here to
    // outlive the loop. The output and scratch vectors also stay outside it, so their storage can
    // be reused.
    std::vector<std::uint8_t> tampon, cikti;
    std::vector<float> gecici;
    const YuvKare k = sentetik::nv12(r, tampon);
    for (auto _ : st) {
        Anahtar::alfa(k, cikti, gecici);
        benchmark::DoNotOptimize(cikti.data());
    }
    // Converting the iteration count first makes the whole product floating point, so a long run
    // cannot overflow an int.
    const double pikseller = static_cast<double>(st.iterations()) * w * h;
    // The inverted rate is seconds divided by billions of pixels, which is nanoseconds per pixel.
    // For 720p, 1000 iterations are 921.6 million pixels; if they take 0.9216 s, the result is 1.
    st.counters["ns/piksel"] =
        benchmark::Counter(pikseller * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Decoded 720p frames of every motion of the cutter's clip set (lossy, so the backdrop carries the coding's
// noise), a few from each clip, each in a buffer of its own.
struct CozulmusKare {
    // The vectors own the planes that kare points into. Moving the struct keeps those pointers
    // valid, since the heap blocks move along; a plain copy would still point into the source's
    // vectors.
    std::vector<std::uint8_t> y, c;
    YuvKare kare;
};

// Built once on first use and shared by the two per-frame benchmarks, which call it before their
// timed loops, so encoding and decoding are not measured.
const std::vector<CozulmusKare>& cozulmusKareler() {
    static const std::vector<CozulmusKare> kareler = [] {
        sentetik::Ayar a;
        a.w = 1280;
        a.h = 720;
        a.kare = 40;
        a.kodlama = sentetik::Kodlama::kayipli;
        std::vector<CozulmusKare> v;
        for (const auto& [ad, yol] : sentetik::hepsiniYaz(klasor().path(), a))
            Klip::oku(yol, [&v](int i, const YuvKare& f) {
                // Keeps indexes 2, 7, 12 and so on, eight from a 40-frame clip; returning true
                // moves on without copying.
                if (i % 5 != 2) return true;
                CozulmusKare& k = v.emplace_back();
                // Whole strides are copied, row padding included, so the strides taken over with
                // the frame header still fit the copied planes.
                k.y.resize(static_cast<std::size_t>(f.yAdim) * f.h);
                k.c.resize(static_cast<std::size_t>(f.cAdim) * f.ch);
                std::copy_n(f.yTaban, k.y.size(), k.y.data());
                std::copy_n(f.cTaban, k.c.size(), k.c.data());
                // The header is copied first and its pointers are redirected afterwards; in the
                // other order the assignment would bring back the decoder's pointers.
                k.kare = f;
                k.kare.yTaban = k.y.data();
                k.kare.cTaban = k.c.data();
                return true;
            });
        return v;
    }();
    return kareler;
}

// The analysis's work per frame: keying and measuring one decoded frame, its grids kept in the clip's
// measurement memory as in a cut.
void kareOlcumu(benchmark::State& st) {
    const auto& kareler = cozulmusKareler();
    std::vector<std::uint8_t> alfa, maske;
    std::vector<float> gecici;
    KlipAnalizi a;
    std::size_t i = 0;
    for (auto _ : st) {
        // Starting afresh at 256 measurements bounds the memory however many iterations run, and
        // the pause keeps the release of the old analysis out of the result.
        if (a.olcumler.size() == 256) {
            st.PauseTiming();
            a = KlipAnalizi();
            st.ResumeTiming();
        }
        // Covers the first pass and the one after a reset, so the grids have their memory before
        // kareOlc runs.
        if (!a.bellek) a.bellek = std::make_shared<KareKesici::OlcumBellegi>();
        Analiz::kareOlc(kareler[i].kare, a, alfa, gecici, maske);
        // Cycling through the set averages over the motions; the set must not be empty, or the
        // index and the remainder are both invalid.
        i = (i + 1) % kareler.size();
    }
    st.counters["kare"] = static_cast<double>(kareler.size());
}

// The writer's work per frame before drawing: the whole alpha plane of one decoded frame.
void alfaSatirSatir(benchmark::State& st) {
    const auto& kareler = cozulmusKareler();
    std::vector<std::uint8_t> alfa;
    std::vector<float> gecici;
    std::size_t i = 0;
    for (auto _ : st) {
        Anahtar::alfaSatirSatir(kareler[i].kare, alfa, gecici);
        benchmark::DoNotOptimize(alfa.data());
        i = (i + 1) % kareler.size();
    }
}

// Measured once at the longest length that dongu asks for, 1920 frames; shorter clips are cut from
// it.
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
    // Works on a copy, because the shared analysis must keep its full length for the next size.
    // The measurement list and the frame count are then shortened together so that they agree.
    KlipAnalizi a = uzunYuruyus();
    a.olcumler.resize(static_cast<std::size_t>(st.range(0)));
    a.bilgi.kare = static_cast<int>(st.range(0));
    for (auto _ : st) {
        const auto d = Kurallar::donguBul(a, 0.5, 2.6);
        benchmark::DoNotOptimize(d);
    }
    // Gives the clip length as N to the curve fit requested by Complexity() at registration.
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
BENCHMARK(kareOlcumu)->Unit(benchmark::kMicrosecond);
BENCHMARK(alfaSatirSatir)->Unit(benchmark::kMicrosecond);
// The library adds powers of the multiplier between the two ends, so the lengths are 60, 64, 128,
// 256, 512, 1024 and 1920, not doublings of 60.
BENCHMARK(dongu)->RangeMultiplier(2)->Range(60, 1920)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
