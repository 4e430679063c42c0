#pragma once

#include <cstddef>

namespace platform {

// Blocks of zero-filled anonymous memory for large data that is written once and kept together. The
// kernel is asked to back them with huge pages, so their first touch faults once per 2 MiB rather than
// once per 4 KiB page (on virtual machines each fault is costly). Sizes are rounded up to whole huge
// pages; a block is given back with the size it was asked for.
void* mapLargeBlock(std::size_t bytes); // nullptr when the system refuses
void unmapLargeBlock(void* block, std::size_t bytes);

inline constexpr std::size_t largePageSize = std::size_t(2) << 20;

} // namespace platform
