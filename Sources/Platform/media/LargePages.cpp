#include "Platform/media/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

namespace {

std::size_t rounded(std::size_t bytes) {
    return (bytes + largePageSize - 1) / largePageSize * largePageSize;
}

} // namespace

void* mapLargeBlock(std::size_t bytes) {
    if (bytes == 0 || bytes > (std::size_t(1) << 40)) return nullptr;
    const std::size_t size = rounded(bytes);
    // Over-map by one huge page and trim, so the block starts on a huge-page boundary.
    const std::size_t mapped = size + largePageSize;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + largePageSize - 1) / largePageSize * largePageSize;
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only advice: without transparent huge pages the block still works with small pages.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmapLargeBlock(void* block, std::size_t bytes) {
    if (block) munmap(block, rounded(bytes));
}

} // namespace platform
