#pragma once

#include "Platform/media/LargePages.h"

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace KareKesici {

// The memory of one clip's measurements. Every frame adds a few grids that are written once and all kept
// until the clip's analysis is dropped, so they are carved in order out of large blocks (backed by huge
// pages) and given back all at once: the hundreds of megabytes of a long cut are touched with a few
// hundred page faults instead of tens of thousands. Safe to use from several threads at once.
class OlcumBellegi final : public std::pmr::memory_resource {
public:
    OlcumBellegi() = default;
    OlcumBellegi(const OlcumBellegi&) = delete;
    OlcumBellegi& operator=(const OlcumBellegi&) = delete;

    // Bytes of the blocks taken so far.
    std::size_t ayrilan() const;

private:
    void* do_allocate(std::size_t bayt, std::size_t hiza) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {} // freed with the whole
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }

    mutable std::mutex kilit_;
    std::vector<platform::LargeBlock> bloklar_;
    std::byte* bos_ = nullptr; // the free part of the last block
    std::byte* son_ = nullptr;
};

} // namespace KareKesici
