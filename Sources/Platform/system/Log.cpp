/*
 * Writes UTF-8 lines to stdout under one mutex, so that lines from several threads do not mix;
 * debug lines take the same path.
 */
#include "Platform/system/Log.h"

#include "Platform/system/Environment.h"

#include <clocale>
#include <cstdio>
#include <mutex>

namespace platform {

void logLine(const QString& line) {
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool debugLogging() {
    // Presence alone counts, so TAMSEL_DEBUG=0 turns debug lines on too.
    return envPresent("TAMSEL_DEBUG");
}

void debugLine(const QString& line) {
    if (debugLogging()) logLine(line);
}

void prepareStandardOutput() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform
