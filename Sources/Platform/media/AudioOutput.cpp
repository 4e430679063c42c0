/*
 * Reaches the audio output through a module loaded at run time, so the program still runs,
 * silently, where the module cannot be loaded. The first call that needs it finds and loads the
 * library; later calls share the outcome.
 */
#include "Platform/media/AudioOutput.h"

#include "Platform/system/Log.h"
#include "Platform/system/SharedLibraries.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

// Where the module lies: beside the program (the build tree), one folder up (the build tree's tests and
// benchmarks), or in the installed tree's library folder.
QString modulePath() {
    // Resolving the link gives the program's real folder whatever the working directory is:
    // /opt/app/bin/prog yields /opt/app/bin.
    const QString exeDir =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString name = QStringLiteral(TAMSEL_AUDIO_MODULE);
    // The first folder that holds the module wins, so a build tree's own module comes before an
    // installed one.
    for (const QString& folder :
         {exeDir, exeDir + QStringLiteral("/.."), exeDir + QStringLiteral("/../lib/tamsel")})
        if (const QString candidate = QDir(folder).filePath(name); QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    return name;
}

const AudioOutputModule* module() {
    // The initialiser runs once, even with several threads calling. A failure is kept too: it is
    // logged once and loading is not tried again.
    static const AudioOutputModule* const loaded = []() -> const AudioOutputModule* {
        // Static so that the library object outlives this lambda, as the returned module comes
        // from it.
        static SharedLibraries library{QFile::encodeName(modulePath()).constData()};
        const AudioOutputModule* (*entry)() = nullptr;
        library.resolve("tamselAudioOutputModule", entry);
        if (!library.loaded() || !entry) {
            logLine(QStringLiteral("[ses] ses çıkışı yüklenemedi, sesler çalınmadan sürer: ") +
                    library.error());
            return nullptr;
        }
        return entry();
    }();
    return loaded;
}

} // namespace

int AudioFormat::bytesPerSample() const {
    switch (sample) {
    case Sample::uint8:
        return 1;
    case Sample::int16:
        return 2;
    case Sample::int32:
    case Sample::float32:
        return 4;
    }
    // Reached only by a value outside the enumerators.
    return 2;
}

std::optional<AudioFormat> defaultAudioFormat(int rate, int channels) {
    const AudioOutputModule* m = module();
    return m ? m->defaultFormat(rate, channels) : std::nullopt;
}

// Null when the module is absent, and also when open() itself gives null, so callers must check
// the result.
std::unique_ptr<AudioOutput> openAudioOutput(const AudioFormat& format) {
    const AudioOutputModule* m = module();
    return std::unique_ptr<AudioOutput>(m ? m->open(format) : nullptr);
}

} // namespace platform
