#include "Platform/gl/RendererProbe.h"

#include "Platform/gl/Renderer3D.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr char kProbeArgument[] = "--opengl-renderer";
constexpr char kNamePrefix[] = "renderer\t";
constexpr char kErrorPrefix[] = "error\t";
// A probe that has not answered by then is taken as not having run.
constexpr int kProbeTimeoutMs = 30000;

RendererProbe parseProbeOutput(const QByteArray& output) {
    RendererProbe found;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(kNamePrefix))
            found.rendererName = QString::fromUtf8(line.mid(int(sizeof kNamePrefix) - 1)).trimmed();
        else if (line.startsWith(kErrorPrefix))
            found.error = QString::fromUtf8(line.mid(int(sizeof kErrorPrefix) - 1)).trimmed();
    }
    if (found.rendererName && found.error) return {}; // not an answer of ours
    return found;
}

} // namespace

bool openGLOffered() {
    // Qt tells whether OpenGL may be used from other threads from its integration alone, unless its own
    // check of the driver is on: that check makes a context, which loads the driver. It is off for the
    // question, so the answer says only whether an OpenGL integration is there. The environment is changed
    // for a moment, so the answer is found once, early, and kept.
    static const bool offered = [] {
        const char* const check = "QT_OPENGL_NO_SANITY_CHECK";
        const bool wasSet = qEnvironmentVariableIsSet(check);
        if (!wasSet) qputenv(check, "1");
        const bool answer = QOpenGLContext::supportsThreadedOpenGL();
        if (!wasSet) qunsetenv(check);
        return answer;
    }();
    return offered;
}

void probeRenderer(QObject* receiver, std::function<void(RendererProbe)> done) {
    auto* process = new QProcess(receiver);
    QPointer<QObject> alive(receiver);
    auto finish = [process, alive, guarded = receiver != nullptr,
                   done = std::move(done)](RendererProbe found) {
        if (!process->property("answered").toBool()) {
            process->setProperty("answered", true);
            if (!guarded || alive) done(std::move(found));
        }
        process->deleteLater();
    };
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, finish] {
        finish(process->exitStatus() == QProcess::NormalExit
                   ? parseProbeOutput(process->readAllStandardOutput())
                   : RendererProbe{});
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish({});
    });
    QTimer::singleShot(kProbeTimeoutMs, process, [process] { process->kill(); });
    process->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kProbeArgument)});
}

std::optional<int> runRendererProbeIfAsked(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], kProbeArgument) != 0) return std::nullopt;
    QGuiApplication app(argc, argv);
    QString error;
    const std::unique_ptr<Renderer3D> renderer = Renderer3D::create(&error);
    const QString line = renderer ? QString::fromLatin1(kNamePrefix) + renderer->rendererName()
                                  : QString::fromLatin1(kErrorPrefix) + error.simplified();
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    return renderer ? 0 : 1;
}

} // namespace platform
