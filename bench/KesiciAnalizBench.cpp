// The frame cutter's analysis: decoding speed, the chroma key per pixel, the loop rule against clip length.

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

// Decoded 720p frames of every motion of the cutter's clip set (lossy, so the backdrop carries the coding's
// noise), a few from each clip, each in a buffer of its own.
struct CozulmusKare {
    std::vector<std::uint8_t> y, c;
    YuvKare kare;
};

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
                if (i % 5 != 2) return true;
                CozulmusKare& k = v.emplace_back();
                k.y.resize(static_cast<std::size_t>(f.yAdim) * f.h);
                k.c.resize(static_cast<std::size_t>(f.cAdim) * f.ch);
                std::copy_n(f.yTaban, k.y.size(), k.y.data());
                std::copy_n(f.cTaban, k.c.size(), k.c.data());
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
        if (a.olcumler.size() == 256) {
            st.PauseTiming();
            a = KlipAnalizi();
            st.ResumeTiming();
        }
        if (!a.bellek) a.bellek = std::make_shared<KareKesici::OlcumBellegi>();
        Analiz::kareOlc(kareler[i].kare, a, alfa, gecici, maske);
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
BENCHMARK(kareOlcumu)->Unit(benchmark::kMicrosecond);
BENCHMARK(alfaSatirSatir)->Unit(benchmark::kMicrosecond);
BENCHMARK(dongu)->RangeMultiplier(2)->Range(60, 1920)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
#include <immintrin.h>
namespace {
__attribute__((target("avx2"))) void okumaTabani(benchmark::State& st) {
    const auto& kareler = cozulmusKareler();
    std::size_t i = 0;
    for (auto _ : st) {
        const auto& k = kareler[i];
        __m256i t = _mm256_setzero_si256();
        for (const auto* v : {&k.y, &k.c})
            for (std::size_t j = 0; j + 32 <= v->size(); j += 32)
                t = _mm256_add_epi64(t, _mm256_sad_epu8(_mm256_loadu_si256((const __m256i*)(v->data() + j)),
                                                        _mm256_setzero_si256()));
        benchmark::DoNotOptimize(t);
        i = (i + 1) % kareler.size();
    }
}
} // namespace
BENCHMARK(okumaTabani)->Unit(benchmark::kMicrosecond);
namespace {
void istatistik(benchmark::State& st) {
    const auto& kareler = cozulmusKareler();
    std::vector<float> gecici;
    std::vector<std::uint8_t> row(4096);
    long tur[3] = {}, bosSatir = 0, satirlar = 0, kutuDisi = 0, ornek = 0;
    for (auto _ : st) {
        for (const auto& k : kareler) {
            Anahtar::SatirAnahtari a(k.kare, gecici);
            for (int y = 0; y < k.kare.h; ++y) {
                satirlar++;
                if (!a.karisikBloklar(y, row.data())) {
                    bosSatir++;
                    continue;
                }
                for (int b = 0; b < a.blokSayisi(); ++b)
                    tur[a.bloklar(y)[b]]++;
            }
            for (int r = 0; r < k.kare.ch; ++r)
                for (int c = 0; c < k.kare.cw; ++c) {
                    ornek++;
                    const auto* p = k.kare.cTaban + r * k.kare.cAdim + 2 * c;
                    if (p[0] > 118 || p[1] > 97) kutuDisi++;
                }
        }
    }
    long farkli = 0;
    {
        std::vector<std::uint8_t> a1, a2;
        std::vector<float> g1, g2;
        for (const auto& k : kareler) {
            Anahtar::alfa(k.kare, a1, g1);
            Anahtar::alfaSatirSatir(k.kare, a2, g2);
            farkli += a1 != a2;
        }
    }
    st.counters["farkli"] = farkli;
    st.counters["karisik"] = tur[0];
    st.counters["bos"] = tur[1];
    st.counters["dolu"] = tur[2];
    st.counters["bosSatir"] = bosSatir;
    st.counters["satir"] = satirlar;
    st.counters["kutuDisi"] = double(kutuDisi) / ornek;
}
} // namespace
BENCHMARK(istatistik)->Iterations(1);
