// The first bake of the code-built cat, made in a child process. In the program itself it would share the
// software rasteriser with the live cat (whose frames then wait for the bake's), run at the interface's
// priority on every core, and hold a quit until its last frame; a child runs below the interface with half
// the cores, and is simply ended by a quit, its cache file written whole or not at all.
#include "CatBake.h"
#include "CatRig.h"
#include "Platform/MediaClock.h"
#include "Platform/system/ChildProcess.h"
#include "Platform/system/DataFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

namespace CatBake {

namespace {

constexpr char kBakeArgument[] = "--kedi-pisir";
constexpr char kErrorPrefix[] = "hata\t";
enum ChildExit { kept = 0, noRenderer = 1, incomplete = 3, notWritten = 4, badArguments = 5 };

// A quit can end a child while it writes: its temporary file stays behind. One that old is nobody's.
void removeStaleTemporaries() {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-600);
    QDir cache(platform::cacheFolder());
    for (const QFileInfo& file :
         cache.entryInfoList({QStringLiteral("kedi-*.kareler.??????")}, QDir::Files | QDir::Hidden))
        if (file.lastModified().toUTC() < before) QFile::remove(file.filePath());
}

QString describeExit(const platform::ChildOutcome& outcome) {
    for (const QByteArray& line : outcome.output.split('\n'))
        if (line.startsWith(kErrorPrefix))
            return QString::fromUtf8(line.mid(int(sizeof kErrorPrefix) - 1)).trimmed();
    if (!outcome.exitCode) return QStringLiteral("pişirme süreci yarıda kaldı");
    switch (*outcome.exitCode) {
    case incomplete:
        return QStringLiteral("bazı kareler çizilemedi");
    case notWritten:
        return QStringLiteral("önbelleğe yazılamadı");
    default:
        return QStringLiteral("pişirme süreci %1 koduyla bitti").arg(*outcome.exitCode);
    }
}

} // namespace

Outcome readKept(const QString& rendererName, QSize pixels, double pixelsPerPoint) {
    Outcome out;
    const double t0 = platform::mediaTime();
    out.baked = loadKept(fingerprintFor(rendererName), pixels);
    if (out.baked) fitToScreen(*out.baked, pixelsPerPoint);
    out.fromCache = true;
    out.seconds = platform::mediaTime() - t0;
    return out;
}

void bakeAside(QObject* receiver, QSize pixels, double waitSeconds, std::function<void(Aside)> done) {
    const QStringList arguments = {QString::fromLatin1(kBakeArgument), QString::number(pixels.width()),
                                   QString::number(pixels.height()), QString::number(waitSeconds)};
    platform::runAtLowPriority(receiver, QCoreApplication::applicationFilePath(), arguments,
                               [done = std::move(done)](platform::ChildOutcome outcome) {
                                   Aside aside;
                                   aside.kept = outcome.exitCode == kept;
                                   if (!aside.kept) aside.error = describeExit(outcome);
                                   done(std::move(aside));
                               });
}

std::optional<int> runBakeIfAsked(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], kBakeArgument) != 0) return std::nullopt;
    if (argc != 5) return badArguments;
    const QSize pixels(std::atoi(argv[2]), std::atoi(argv[3]));
    const double waitSeconds = std::atof(argv[4]);
    if (pixels.width() <= 0 || pixels.height() <= 0 || pixels.width() > 4096 || pixels.height() > 4096 ||
        !(waitSeconds >= 0 && waitSeconds <= 10))
        return badArguments;
    QGuiApplication app(argc, argv);
    QString error;
    const std::unique_ptr<platform::Renderer3D> renderer = platform::Renderer3D::create(&error);
    if (!renderer) {
        std::printf("%s%s\n", kErrorPrefix, error.simplified().toUtf8().constData());
        std::fflush(stdout);
        return noRenderer;
    }
    // Below the interface's priority a busy machine gives this process little of the processor: its frames
    // are slow, not stuck, and a bake that gave up on them would leave the cat drawn live in the program.
    renderer->countWaitsInProcessorTime();
    removeStaleTemporaries();
    setUpScene(*renderer);
    renderer->setSamples(PetView::keptPictureSamples);
    CatRig rig;
    const Baked baked = bake(rig, *renderer, pixels, waitSeconds);
    if (!complete(baked)) {
        // Said to the program, whose log line then tells why the cat is drawn live.
        std::printf("%sbazı kareler çizilemedi: %d kare çizildi, ilk sorun: %s\n", kErrorPrefix, baked.frames,
                    baked.firstFault.simplified().toUtf8().constData());
        std::fflush(stdout);
        return incomplete;
    }
    const QByteArray key = lookKey(renderer->fingerprint(), pixels, PetView::keptPictureSamples);
    return save(cachePath(key), key, baked) ? kept : notWritten;
}

} // namespace CatBake
