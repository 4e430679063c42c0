#pragma once

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace testsupport {

// Whether the page holding `p` is mapped into this process: memory given back to the system is not.
inline bool eslenmis(const void* p) {
    const auto sayfa = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char durum = 0;
    void* bas = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / sayfa * sayfa);
    return mincore(bas, 1, &durum) == 0 || errno != ENOMEM;
}

} // namespace testsupport
