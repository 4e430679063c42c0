/*
 * Holds the process-wide quit flag and the last steps of a shutdown: a bounded wait for the shared
 * pool, then an exit that runs no destructors.
 */
#include "Background.h"

#include "Platform/system/Log.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> quittingFlag = false;

} // namespace

bool quitting() {
    return quittingFlag.load(std::memory_order_relaxed);
}

void beginQuitting() {
    quittingFlag.store(true, std::memory_order_relaxed);
}

bool awaitBackgroundWork(int graceMs) {
    return QThreadPool::globalInstance()->waitForDone(graceMs);
}

void endProcess(int exitCode, bool workDone) {
    if (!workDone) logLine(QStringLiteral("[velu] arka plandaki iş beklenmeden çıkıldı"));
    // `_exit` leaves stdio buffers unwritten, so they are flushed first.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace platform
