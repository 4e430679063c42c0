#include "Platform/media/Ffmpeg.h"

#include "Platform/system/Log.h"
#include "Platform/system/SharedLibraries.h"

#include <cstdlib>
#include <optional>

namespace platform {

namespace {

// FFmpeg's sonames carry its libraries' major versions, which its headers give.
#define TAMSEL_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)

std::optional<FfmpegFunctions> load() {
    static SharedLibraries libraries{TAMSEL_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                     TAMSEL_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                     TAMSEL_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                     TAMSEL_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)};
    FfmpegFunctions functions;
#define TAMSEL_FFMPEG_RESOLVE(name) libraries.resolve(#name, functions.name);
    TAMSEL_FFMPEG_FUNCTIONS(TAMSEL_FFMPEG_RESOLVE)
#undef TAMSEL_FFMPEG_RESOLVE
    if (!libraries.loaded()) {
        logLine(QStringLiteral("[velu] FFmpeg yüklenemedi, klipler ve sesler açılamıyor: ") +
                libraries.error());
        return std::nullopt;
    }
    return functions;
}

} // namespace

const FfmpegFunctions* loadFfmpeg() {
    static const std::optional<FfmpegFunctions> functions = load();
    return functions ? &*functions : nullptr;
}

const FfmpegFunctions& ff() {
    const FfmpegFunctions* functions = loadFfmpeg();
    // Only reached with what an opened file gave, and a file opens only with FFmpeg there.
    if (!functions) std::abort();
    return *functions;
}

} // namespace platform
