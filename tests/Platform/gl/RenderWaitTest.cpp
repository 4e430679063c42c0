#include "Platform/gl/Renderer3D.h"
#include "support/QtApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMatrix4x4>
#include <csignal>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::RenderWait;
using platform::renderWaitIsOver;

namespace {

// Threads of this process whose name starts so.
std::vector<pid_t> threadsNamed(const QByteArray& prefix) {
    std::vector<pid_t> found;
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix)) found.push_back(tid.toInt());
    }
    return found;
}

} // namespace

// A render's wait runs out on the wall clock, or, for a process below the interface's priority on a
// software rasteriser, on the processor time its threads were given, with the wall-clock cap for a renderer
// that does nothing.
TEST(RenderWait, RunsOutOnTheClockOrOnTheProcessorTimeGiven) {
    RenderWait wall;
    wall.seconds = 0.5;
    RenderWait processor = wall;
    processor.countsProcessorTime = true;
    processor.threads = 4;
    processor.wallCapSeconds = 60;
    struct Case {
        const char* what;
        const RenderWait& wait;
        double wallSeconds, processorSeconds;
        bool over;
    } cases[] = {
        {"the clock: within", wall, 0.4, 0.0, false},
        {"the clock: run out, however little it ran", wall, 0.5, 0.01, true},
        {"starved: 5 s on the clock, a twentieth of a core", processor, 5.0, 0.25, false},
        {"working: each thread had its half second", processor, 0.6, 2.0, true},
        {"a renderer that does nothing runs into the cap", processor, 60.0, 0.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderWaitIsOver(c.wait, c.wallSeconds, c.processorSeconds), c.over) << c.what;
}

// A software rasteriser starved of the processor, as a child below the interface's priority is on a busy
// machine: its one thread may run only when nothing else wants its core, and another process never rests
// there. Its multisampled frames take longer than the wait on the clock, and still arrive when the wait
// counts the processor time given.
TEST(RenderWait, AStarvedSoftwareRasteriserStillDeliversItsFrames) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "rendering needs OpenGL (run under Xvfb)";
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LP_NUM_THREADS", "1");
    testsupport::ensureQtApp();
    QString error;
    std::unique_ptr<platform::Renderer3D> renderer = platform::Renderer3D::create(&error);
    ASSERT_TRUE(renderer) << error.toStdString();
    if (!platform::isSoftwareRasteriser(renderer->rendererName()))
        GTEST_SKIP() << "not a software rasteriser: " << renderer->rendererName().toStdString();
    renderer->countWaitsInProcessorTime();
    renderer->setSamples(4);
    const QSize pixels(240, 170);
    std::vector<platform::RenderItem> items;
    for (int i = 0; i < 12; ++i) {
        QMatrix4x4 model;
        model.translate(float(i % 4) - 1.5f, float(i / 4) - 1.0f, 0);
        model.scale(0.45f);
        items.push_back({platform::MeshShape::sphere, model, QVector4D(0.8f, 0.5f, 0.3f, 0.5f)});
    }
    QImage picture;
    ASSERT_EQ(renderer->render(items, pixels, &picture, 0.5, &error), platform::Renderer3D::Result::ok);

    const std::vector<pid_t> rasteriser = threadsNamed("llvmpipe");
    ASSERT_EQ(rasteriser.size(), 1u);
    cpu_set_t oneCore;
    CPU_ZERO(&oneCore);
    CPU_SET(sched_getcpu(), &oneCore);
    const pid_t hog = fork();
    ASSERT_GE(hog, 0);
    if (hog == 0) {
        sched_setaffinity(0, sizeof oneCore, &oneCore);
        for (;;) {
        }
    }
    ASSERT_EQ(sched_setaffinity(rasteriser[0], sizeof oneCore, &oneCore), 0);
    sched_param none{};
    ASSERT_EQ(sched_setscheduler(rasteriser[0], SCHED_IDLE, &none), 0);
    int late = 0;
    for (int frame = 0; frame < 3; ++frame) {
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(renderer->render(items, pixels, &picture, 0.5, &error), platform::Renderer3D::Result::ok)
            << "frame " << frame << " after " << took.elapsed() << " ms";
        late += took.elapsed() > 500;
    }
    kill(hog, SIGKILL);
    waitpid(hog, nullptr, 0);
    EXPECT_GT(late, 0) << "the rasteriser was not starved: the case shows nothing";
}
