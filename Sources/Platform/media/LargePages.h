#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

// Blocks of zero-filled anonymous memory for large data that is written once and kept together. The
// kernel is asked to back them with huge pages, so their first touch faults once per 2 MiB rather than
// once per 4 KiB page (on virtual machines each fault is costly). Sizes are rounded up to whole huge
// pages; a block is given back with the size it was asked for.
void* mapLargeBlock(std::size_t bytes); // nullptr when the system refuses
void unmapLargeBlock(void* block, std::size_t bytes);

inline constexpr std::size_t largePageSize = std::size_t(2) << 20;

// One block from mapLargeBlock, given back when the owner goes. Empty when default-made or when the system
// refused the memory.
class LargeBlock {
public:
    LargeBlock() = default;
    explicit LargeBlock(std::size_t bytes) : data_(mapLargeBlock(bytes)), size_(data_ ? bytes : 0) {}
    ~LargeBlock() { unmapLargeBlock(data_, size_); }
    LargeBlock(LargeBlock&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr, o.size_ = 0; }
    LargeBlock& operator=(LargeBlock&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }

    std::uint8_t* data() const { return static_cast<std::uint8_t*>(data_); }
    std::size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace platform
