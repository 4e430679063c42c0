// One cut of the nine synthetic motion clips at 720p (and 1080p): wall time of the analysis and writing
// passes at 1, 2, 4 and all threads with the ratio of the whole cut to the decode-only floor measured in
// the same run (`oran`, the nine clips decoded in parallel on all cores: `taban_s`) and of the decoding
// the cut cannot do without to that floor (`gerekli_oran`: the analysis decodes every clip, the writer
// again up to its last frame), PNG encoding time per frame, peak resident memory of a process that does one
// cut, and the time to merely decode the same clips (once, and as both passes of the cut must); with each,
// the CPU seconds of all threads.
//
// Run: KareKesiciBench [--benchmark_filter=...]. The peak memory of each thread count is measured in a
// child process of this program (`--tek-kesim <clips> <threads>`, which also prints its times to the error
// stream), so that one cut's peak does not hide another's; those children's cuts are also set against the
// floor decoded by a fresh child (`--tek-taban <clips>`): `ilk_oran`, both sides touching their memory for
// the first time, as the application's one cut of a pet does. For profiling by hand: `--klip-yaz <folder>
// <height>` writes the clips, `--tek-cozme <folder>` only decodes them.

#include "KareKesici/Analiz.h"
#include "KareKesici/KareKesici.h"
#include "KareKesici/Klip.h"
#include "KareKesici/Png.h"

// The synthetic clip generator lives with the test helpers; the benchmarks do not link those.
#include "support/SentetikKlip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace {

constexpr int kareSayisi = 120; // four seconds at 30 frames per second per clip

QString programYolu;

struct KlipSeti {
    QTemporaryDir dir;
    QMap<QString, QString> yollar;
};

const KlipSeti& klipler(int h) {
    static std::map<int, std::unique_ptr<KlipSeti>> setler;
    auto& s = setler[h];
    if (!s) {
        s = std::make_unique<KlipSeti>();
        sentetik::Ayar a;
        a.h = h;
        a.w = h * 16 / 9;
        a.fps = 30;
        a.kare = kareSayisi;
        a.kodlama = sentetik::Kodlama::kayipli;
        for (const auto& [ad, yol] : sentetik::hepsiniYaz(s->dir.path(), a))
            s->yollar.insert(ad, yol);
    }
    return *s;
}

int tumCekirdekler() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Peak resident kilobytes of this process. getrusage's ru_maxrss carries over the RSS of the process that
// forked us (it survives fork and exec), so the peak of this process's own memory map (VmHWM) is taken when
// the system gives it.
long tepeBellekKB() {
    QFile durum(QStringLiteral("/proc/self/status"));
    if (durum.open(QIODevice::ReadOnly))
        for (const QByteArray& satir : durum.readAll().split('\n'))
            if (satir.startsWith("VmHWM:")) return satir.mid(6).trimmed().split(' ').first().toLong();
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// CPU seconds used so far by all threads of this process: on a machine whose cores are all busy, the wall
// time of a pass follows its CPU work, so the two are compared with the decoding's.
double surecCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What the writer decodes of each clip in one cut: from the key frame before the first source frame of its
// plans ("fall" comes from the jump clip) up to the last, placed by the facts of a decoding from the start.
struct YaziciKodu {
    int ilk = std::numeric_limits<int>::max();
    int son = -1;
    KlipBilgisi bilgi;
};

const std::map<QString, YaziciKodu>& yaziciKodlari(int h) {
    static std::map<int, std::map<QString, YaziciKodu>> kodlar;
    auto& kod = kodlar[h];
    if (kod.empty()) {
        QTemporaryDir cikti;
        const KesimRaporu r = KareKesici::setKes(klipler(h).yollar, cikti.filePath("set"));
        for (auto it = r.araliklar.cbegin(); it != r.araliklar.cend(); ++it) {
            const QString klip = it.key() == QLatin1String("fall") ? QStringLiteral("jump") : it.key();
            YaziciKodu& k = kod[klip];
            k.ilk = std::min(k.ilk, it->ilk);
            k.son = std::max(k.son, it->son);
        }
        for (auto& [ad, k] : kod)
            k.bilgi = Klip::oku(klipler(h).yollar[ad], [](int, const YuvKare&) { return true; });
    }
    return kod;
}

// Decodes the clips on `isci` threads, one thread per clip, each to its end or, with `yazici`, the part the
// writer decodes (clips missing from it are not decoded).
void cozmeGecisi(const QMap<QString, QString>& yollar, int isci,
                 const std::map<QString, YaziciKodu>* yazici) {
    QStringList adlar;
    for (const QString& ad : yollar.keys())
        if (!yazici || yazici->contains(ad)) adlar << ad;
    std::atomic<int> siradaki{0};
    std::vector<std::jthread> ts;
    for (int t = 0; t < std::min<int>(isci, int(adlar.size())); ++t)
        ts.emplace_back([&] {
            for (int i; (i = siradaki++) < adlar.size();) {
                const YaziciKodu* k = yazici ? &yazici->at(adlar[i]) : nullptr;
                const int son = k ? k->son : std::numeric_limits<int>::max();
                Klip::OkumaAyari ayar;
                if (k) {
                    // Only the last frame is converted: a floor, below what the writer converts.
                    ayar.gerekli = [son](int n) { return n == son; };
                    ayar.bilinen = &k->bilgi;
                    ayar.ilkGerekli = k->ilk;
                }
                Klip::oku(
                    yollar[adlar[i]],
                    [son](int n, const YuvKare& k) {
                        benchmark::DoNotOptimize(k.yTaban[0]);
                        return n < son;
                    },
                    ayar);
            }
        });
}

// Decoding only: every clip decoded to its end, one thread per clip, as many at once as the cut would.
// With the third argument 1, the decoding the cut itself cannot do without follows: the part of each clip
// that the writer decodes again.
void BM_SadeceCozme(benchmark::State& state) {
    const int h = int(state.range(0));
    const auto& set = klipler(h);
    const int isci = int(state.range(1)) > 0 ? int(state.range(1)) : tumCekirdekler();
    const std::map<QString, YaziciKodu>* ikinci = state.range(2) ? &yaziciKodlari(h) : nullptr;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = surecCpu();
        cozmeGecisi(set.yollar, isci, nullptr);
        if (ikinci) cozmeGecisi(set.yollar, isci, ikinci);
        cpu += surecCpu() - cpu0;
    }
    state.counters["klip"] = double(set.yollar.size());
    state.counters["islemci_s"] = cpu / double(state.iterations());
    if (ikinci) {
        int kare = 0;
        for (const auto& [ad, k] : *ikinci)
            kare += k.son + 1 - Klip::baslangicKaresi(k.bilgi, k.ilk);
        state.counters["ikinci_kare"] = kare;
    }
}

// One cut in a child process of this program: its seconds and the child's peak resident kilobytes.
struct CocukKesim {
    double sure = 0;
    long tepeKB = 0;
};
CocukKesim cocukKesim(int h, int isci) {
    QProcess p;
    p.start(programYolu, {"--tek-kesim", klipler(h).dir.path(), QString::number(isci)});
    p.waitForFinished(-1);
    CocukKesim k;
    k.tepeKB = p.readAllStandardOutput().trimmed().toLong();
    const QByteArray hata = p.readAllStandardError();
    std::sscanf(hata.constData(), "kesim %lf", &k.sure);
    return k;
}

// The decode-only floor in a child process: the clips decoded once, in parallel on all cores, one thread
// per clip, by a process that has touched no memory for decoding before, as a process's one cut has not.
double cocukTaban(int h) {
    QProcess p;
    p.start(programYolu, {"--tek-taban", klipler(h).dir.path()});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

// The decode-only floor of a cut, in seconds: the nine clips decoded once, in parallel in this process on
// all cores, one thread per clip; the best of three, taken just before the cut it is compared with.
double cozmeTabani(const KlipSeti& set) {
    double enIyi = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        cozmeGecisi(set.yollar, tumCekirdekler(), nullptr);
        enIyi = std::min(enIyi, t.nsecsElapsed() / 1e9);
    }
    return enIyi;
}

// The decoding a cut cannot do without, in seconds: every clip decoded to its end as the analysis does,
// then the part of each clip the writer decodes again; the best of three, measured as the floor is.
double gerekliCozme(const KlipSeti& set, int h) {
    const auto& ikinci = yaziciKodlari(h);
    double enIyi = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        cozmeGecisi(set.yollar, tumCekirdekler(), nullptr);
        cozmeGecisi(set.yollar, tumCekirdekler(), &ikinci);
        enIyi = std::min(enIyi, t.nsecsElapsed() / 1e9);
    }
    return enIyi;
}

// A whole cut; `oran` is its wall time over the decode-only floor measured in the same run, `gerekli_oran`
// the decoding the cut cannot do without (both of its passes decode) over that floor.
void BM_Kesim(benchmark::State& state) {
    const int h = int(state.range(0));
    const int isci = int(state.range(1)) > 0 ? int(state.range(1)) : tumCekirdekler();
    const auto& set = klipler(h);
    double analiz = 0, yazim = 0, cpu = 0, taban = 0, gerekli = 0;
    int kare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gerekli += gerekliCozme(set, h);
        taban += cozmeTabani(set);
        state.ResumeTiming();
        QTemporaryDir cikti;
        const double cpu0 = surecCpu();
        QElapsedTimer t;
        std::mutex m;
        qint64 analizBitti = 0;
        int biten = 0;
        t.start();
        const KesimRaporu r = KareKesici::setKes(
            set.yollar, cikti.filePath("set"),
            [&](double, const QString&) {
                const std::lock_guard l(m);
                if (++biten == set.yollar.size()) analizBitti = t.nsecsElapsed();
            },
            isci);
        const qint64 toplam = t.nsecsElapsed();
        cpu += surecCpu() - cpu0;
        analiz += analizBitti / 1e9;
        yazim += (toplam - analizBitti) / 1e9;
        kare = 0;
        for (int n : r.kareSayilari)
            kare += n;
    }
    const double n = double(state.iterations());
    state.counters["isci"] = isci;
    state.counters["analiz_s"] = analiz / n;
    state.counters["yazim_s"] = yazim / n;
    state.counters["kare"] = kare;
    state.counters["islemci_s"] = cpu / n;
    state.counters["taban_s"] = taban / n;
    state.counters["oran"] = (analiz + yazim) / taban;
    state.counters["gerekli_s"] = gerekli / n;
    state.counters["gerekli_oran"] = gerekli / taban;
    // The same ratio with both sides in fresh processes, the cut's first memory included as the floor's is
    // (the floor above runs in this process, on memory its decoders and the clips' encoding touched before).
    std::vector<double> kesimler, tabanlar;
    long tepe = 0;
    for (int i = 0; i < 3; ++i) {
        const CocukKesim k = cocukKesim(h, isci);
        kesimler.push_back(k.sure);
        tepe = std::max(tepe, k.tepeKB);
        tabanlar.push_back(cocukTaban(h));
    }
    state.counters["tepeRSS_MB"] = double(tepe) / 1024.0;
    state.counters["ilk_kesim_s"] = Analiz::ortanca(kesimler);
    state.counters["ilk_taban_s"] = Analiz::ortanca(tabanlar);
    state.counters["ilk_oran"] = Analiz::ortanca(kesimler) / Analiz::ortanca(tabanlar);
}

// One typical canvas (straight RGBA, as stored) of the 720p walk.
const QImage& tipikTuval() {
    static QImage tuval;
    if (tuval.isNull()) {
        QTemporaryDir cikti;
        const auto& set = klipler(720);
        KareKesici::setKes({{"walk", set.yollar["walk"]}, {"idle", set.yollar["idle"]}},
                           cikti.filePath("set"));
        tuval = QImage(cikti.filePath("set/walk/000.png")).convertToFormat(QImage::Format_RGBA8888);
    }
    return tuval;
}

// The bounds of a canvas's non-zero pixels, as x0, y0, x1, y1 (ends exclusive).
std::array<int, 4> cizilenAlan(const QImage& tuval) {
    std::array<int, 4> a{tuval.width(), tuval.height(), 0, 0};
    for (int y = 0; y < tuval.height(); ++y) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(tuval.constScanLine(y));
        for (int x = 0; x < tuval.width(); ++x)
            if (p[x])
                a = {std::min(a[0], x), std::min(a[1], y), std::max(a[2], x + 1), std::max(a[3], y + 1)};
    }
    return a;
}

// Encoding one canvas into PNG, as the writer does for every frame (filtering and deflate). The argument:
// 0 passes the whole canvas as the drawn rectangle, 1 the bounds of its non-zero pixels, as the writer does.
void BM_PngKodlama(benchmark::State& state) {
    const QImage& tuval = tipikTuval();
    const std::array<int, 4> alan =
        state.range(0) ? cizilenAlan(tuval) : std::array<int, 4>{0, 0, tuval.width(), tuval.height()};
    std::vector<std::uint8_t> suzulmus;
    qsizetype bayt = 0;
    for (auto _ : state) {
        const QByteArray png =
            Png::kodla(tuval.constBits(), tuval.width(), tuval.height(), int(tuval.bytesPerLine()), alan[0],
                       alan[1], alan[2], alan[3], suzulmus);
        bayt = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["ms_kare"] = benchmark::Counter(double(state.iterations()) * 1e-3,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bayt"] = double(bayt);
}

// Every frame of the 720p set, as the writer encodes it: the canvas (straight RGBA) with the bounds of its
// non-zero pixels. `bayt` is the PNG bytes of the whole set.
void BM_PngKodlamaSet(benchmark::State& state) {
    static std::vector<QImage> tuvaller;
    if (tuvaller.empty()) {
        QTemporaryDir cikti;
        KareKesici::setKes(klipler(720).yollar, cikti.filePath("set"));
        QDirIterator it(cikti.filePath("set"), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            tuvaller.push_back(QImage(it.next()).convertToFormat(QImage::Format_RGBA8888));
    }
    std::vector<std::array<int, 4>> alanlar;
    for (const QImage& t : tuvaller)
        alanlar.push_back(cizilenAlan(t));
    std::vector<std::uint8_t> tampon;
    qsizetype bayt = 0;
    for (auto _ : state) {
        bayt = 0;
        for (std::size_t i = 0; i < tuvaller.size(); ++i) {
            const QImage& t = tuvaller[i];
            const auto& a = alanlar[i];
            bayt += Png::kodla(t.constBits(), t.width(), t.height(), int(t.bytesPerLine()), a[0], a[1], a[2],
                               a[3], tampon)
                        .size();
        }
    }
    state.counters["ms_kare"] = benchmark::Counter(double(state.iterations() * tuvaller.size()) * 1e-3,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kare"] = double(tuvaller.size());
    state.counters["bayt"] = double(bayt);
}

// The same canvas through Qt's PNG writer at the quality the cutter used before (for comparison).
void BM_PngKodlamaQt(benchmark::State& state) {
    const QImage& tuval = tipikTuval();
    qsizetype bayt = 0;
    for (auto _ : state) {
        QBuffer tampon;
        tampon.open(QIODevice::WriteOnly);
        QImageWriter yazar(&tampon, "png");
        yazar.setQuality(50);
        benchmark::DoNotOptimize(yazar.write(tuval));
        bayt = tampon.size();
    }
    state.counters["ms_kare"] = benchmark::Counter(double(state.iterations()) * 1e-3,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bayt"] = double(bayt);
}

void argumanlar(benchmark::internal::Benchmark* b) {
    for (int h : {720, 1080})
        for (int isci : {1, 2, 4, 0})
            b->Args({h, isci});
}

} // namespace

BENCHMARK(BM_SadeceCozme)
    ->Args({720, 0, 0})
    ->Args({720, 1, 0})
    ->Args({720, 0, 1})
    ->Args({1080, 0, 0})
    ->Args({1080, 1, 0})
    ->Args({1080, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_Kesim)->Apply(argumanlar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PngKodlama)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngKodlamaSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngKodlamaQt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clips of a folder written by `--klip-yaz`: motion name → path.
QMap<QString, QString> klasordekiKlipler(const char* klasor) {
    QMap<QString, QString> yollar;
    for (const QString& ad : KareKesici::hareketler) {
        const QStringList dosya = QDir(klasor).entryList({ad + ".*"}, QDir::Files);
        if (!dosya.isEmpty()) yollar.insert(ad, QDir(klasor).filePath(dosya.first()));
    }
    return yollar;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--tek-kesim") == 0) {
        // Child: one cut of the clips in argv[2] with argv[3] threads; prints the peak resident kilobytes.
        const QMap<QString, QString> yollar = klasordekiKlipler(argv[2]);
        QTemporaryDir cikti;
        QElapsedTimer t;
        qint64 analizBitti = 0;
        std::mutex m;
        int biten = 0;
        double analizCpu = 0;
        const double cpu0 = surecCpu();
        t.start();
        const KesimRaporu r = KareKesici::setKes(
            yollar, cikti.filePath("set"),
            [&](double, const QString&) {
                const std::lock_guard l(m);
                if (++biten == yollar.size()) analizBitti = t.nsecsElapsed(), analizCpu = surecCpu() - cpu0;
            },
            std::atoi(argv[3]));
        const double cpu = surecCpu() - cpu0;
        // The times go to the error stream, for runs by hand; the parent reads only the peak.
        std::fprintf(
            stderr,
            "kesim %.3f s (analiz %.3f, yazim %.3f), %d kare; islemci %.2f s (analiz %.2f, yazim %.2f)\n",
            r.sure, analizBitti / 1e9, r.sure - analizBitti / 1e9,
            int(std::accumulate(r.kareSayilari.begin(), r.kareSayilari.end(), 0)), cpu, analizCpu,
            cpu - analizCpu);
        for (auto it = r.araliklar.cbegin(); it != r.araliklar.cend(); ++it)
            std::fprintf(stderr, "  %s: %d…%d adım %d\n", qPrintable(it.key()), it->ilk, it->son, it->adim);
        std::printf("%ld\n", tepeBellekKB());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--tek-taban") == 0) {
        // Child: the decode-only floor of the clips in argv[2], in seconds, on the output stream.
        QElapsedTimer t;
        t.start();
        cozmeGecisi(klasordekiKlipler(argv[2]), tumCekirdekler(), nullptr);
        std::printf("%.6f\n", t.nsecsElapsed() / 1e9);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--klip-yaz") == 0) {
        // Writes the nine clips of height argv[3] into the folder argv[2], for profiling the children by
        // hand.
        sentetik::Ayar a;
        a.h = std::atoi(argv[3]);
        a.w = a.h * 16 / 9;
        a.fps = 30;
        a.kare = kareSayisi;
        a.kodlama = sentetik::Kodlama::kayipli;
        sentetik::hepsiniYaz(QString::fromLocal8Bit(argv[2]), a);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--tek-cozme") == 0) {
        // Decodes the clips in argv[2] one after another: the decoding CPU time of one pass of a cut.
        for (const QString& dosya : QDir(argv[2]).entryList(QDir::Files))
            Klip::oku(QDir(argv[2]).filePath(dosya), [](int, const YuvKare& k) {
                benchmark::DoNotOptimize(k.yTaban[0]);
                return true;
            });
        return 0;
    }
    programYolu = QString::fromLocal8Bit(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
