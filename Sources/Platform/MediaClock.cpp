/*
 * Reads the steady clock as fractional seconds, so changes to the wall time never shift it.
 */
#include "Platform/MediaClock.h"

#include <chrono>

namespace platform {

double mediaTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

MediaClock& MediaClock::shared() {
    static MediaClock clock;
    return clock;
}

} // namespace platform
