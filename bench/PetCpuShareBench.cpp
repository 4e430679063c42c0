// CPU share of a running pet: the real controller, panel, view and frame loop in this process, the
// pet held in one pose for a stretch of wall time, and this process's user + system time over it.
// Scenarios: walking and asleep, drawn from a PNG frame set, from baked sprites and live.
// Run under Xvfb with a D-Bus session (xvfb-run -a dbus-run-session -- ...); PETCPU_SECONDS sets
// the measured stretch (default 30). For the whole program see PetCpuShare.sh beside this file.
#include "Evcil/PetController.h"
#include "Platform/system/Environment.h"
#include "Platform/windows/DisplayLink.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A frame set of 480 x 340 frames with a block that moves from frame to frame.
QString writeFrameSet(const QString& root) {
    const QString set = QDir(root).filePath("kareler");
    const std::pair<const char*, int> moves[] = {{"walk", 8},  {"idle", 6}, {"sit", 6},  {"sleep", 6},
                                                 {"happy", 6}, {"held", 4}, {"turn", 4}, {"jump", 6}};
    for (const auto& [move, n] : moves) {
        const QString dir = set + "/" + move;
        QDir().mkpath(dir);
        for (int i = 0; i < n; ++i) {
            QImage img(480, 340, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.fillRect(120 + i * 12, 150, 200, 100, QColor(230, 140, 60));
            p.end();
            img.save(dir + QString::asprintf("/%03d.png", i));
        }
    }
    QFile manifest(set + "/velu.json");
    if (manifest.open(QIODevice::WriteOnly))
        manifest.write(R"({"walk": {"loop": 1}, "idle": {"loop": 2, "pingpong": true},
            "sit": {"loop": 2, "pingpong": true}, "sleep": {"loop": 3, "pingpong": true},
            "walkSpeed": 58, "hover": [72, 42, 40]})");
    return set;
}

enum class Mode { frames, baked, live };

void BM_PetCpuShare(benchmark::State& state, Mode mode, PetPose pose) {
    QTemporaryDir dir;
    const double seconds = platform::envNumber("PETCPU_SECONDS").value_or(30);
    for (auto _ : state) {
        PetController pet;
        pet.bench = false;
        pet.useSprites = mode == Mode::baked;
        if (mode == Mode::frames) pet.initialFrames = writeFrameSet(dir.path());
        pet.start();
        for (int i = 0; i < 100 && pet.isAirborne(); ++i)
            spin(100);
        // Keep the pose: walking along the floor, or put to sleep.
        QTimer keep;
        QObject::connect(&keep, &QTimer::timeout, [&] {
            if (pet.isAirborne()) return;
            if (pose == PetPose::sleep) {
                if (pet.state != PetPose::sleep) pet.forceSleep();
            } else if (pet.state != pose) {
                pet.setState(pose, 1e6, 1e6);
            }
        });
        keep.start(1000); // seldom, so as not to add to what is measured
        spin(2000);
        QElapsedTimer wall;
        wall.start();
        const double c0 = cpuSeconds();
        spin(int(seconds * 1000));
        const double used = cpuSeconds() - c0;
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_pct_one_core"] = 100 * used / elapsed;
        state.counters["cores"] = double(std::thread::hardware_concurrency());
        if (pet.link && pet.link->preferredFrameRateRange())
            state.counters["rate"] = pet.link->preferredFrameRateRange()->preferred;
    }
}

BENCHMARK_CAPTURE(BM_PetCpuShare, sleep_frames, Mode::frames, PetPose::sleep)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PetCpuShare, sleep_baked, Mode::baked, PetPose::sleep)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PetCpuShare, sleep_live, Mode::live, PetPose::sleep)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PetCpuShare, walk_frames, Mode::frames, PetPose::walk)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PetCpuShare, walk_baked, Mode::baked, PetPose::walk)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PetCpuShare, walk_live, Mode::live, PetPose::walk)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
