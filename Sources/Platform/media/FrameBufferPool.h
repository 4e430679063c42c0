#pragma once

#include "Platform/media/LargePages.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace platform {

// Frame buffers for video decoders, kept when a decoder gives them back and handed out again, so that clips
// decoded one after another reuse the same memory instead of each decoder touching fresh pages for its
// frames (costly, on virtual machines above all). New buffers are cut from a few large blocks backed by huge
// pages where the system allows, so even first touches are cheap; the blocks go back to the system with the
// pool. Like the decoders' own buffers, a new buffer starts zeroed and a reused one holds an earlier frame's
// bytes. Any thread; it must outlive every decoder attached to it and every frame they decoded.
class FrameBufferPool {
public:
    FrameBufferPool() = default;
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;

    // Makes `decoder` (before it opens) take its frames from this pool; frames of formats the pool does not
    // lay out (palettes, hardware frames) and of decoders that allocate their own keep the usual buffers.
    void attach(AVCodecContext* decoder);
    // A buffer of `bytes` (64-byte aligned) for other frame data of the same users, such as converted
    // frames; null when the system refuses the memory. Give it back with `release`.
    std::uint8_t* acquire(std::size_t bytes);
    void release(std::uint8_t* buffer) noexcept;
    // Buffers allocated so far (not handed out again), and the bytes of the blocks they were cut from.
    std::size_t allocated() const;
    std::size_t reservedBytes() const;

private:
    static int getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags);
    static void giveBack(void* pool, std::uint8_t* data);

    mutable std::mutex lock_;
    std::vector<LargeBlock> blocks_;                         // buffers are cut from the last one onwards
    std::size_t usedOfLast_ = 0;                             // bytes of the last block cut so far
    std::map<std::size_t, std::vector<std::uint8_t*>> free_; // by the size they were allocated with
    std::map<std::uint8_t*, std::size_t> sizes_;             // of every buffer allocated
};

} // namespace platform
