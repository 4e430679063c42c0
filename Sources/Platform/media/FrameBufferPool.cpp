#include "Platform/media/FrameBufferPool.h"

#include "Platform/media/Ffmpeg.h"

#include <algorithm>

namespace platform {

FrameBufferPool::~FrameBufferPool() = default;

void FrameBufferPool::attach(AVCodecContext* decoder) {
    decoder->opaque = this;
    decoder->get_buffer2 = &FrameBufferPool::getBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // Versions that still ask refuse frame threads unless told the allocator may run on any thread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decoder->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

std::size_t FrameBufferPool::allocated() const {
    const std::lock_guard locked(lock_);
    return sizes_.size();
}

std::size_t FrameBufferPool::reservedBytes() const {
    const std::lock_guard locked(lock_);
    std::size_t total = 0;
    for (const LargeBlock& b : blocks_)
        total += b.size();
    return total;
}

std::uint8_t* FrameBufferPool::acquire(std::size_t bytes) {
    // Blocks hold several frames of a common size: fewer, larger mappings, little left unused.
    constexpr std::size_t blockBytes = 8 * largePageSize, alignment = 64;
    const std::size_t cut = (bytes + alignment - 1) / alignment * alignment;
    const std::lock_guard locked(lock_);
    // The smallest free buffer that holds `bytes`, unless it is much larger: clips of other sizes reuse what
    // earlier ones gave back.
    for (auto it = free_.lower_bound(bytes); it != free_.end() && it->first / 2 <= bytes; ++it)
        if (!it->second.empty()) {
            std::uint8_t* b = it->second.back();
            it->second.pop_back();
            return b;
        }
    if (blocks_.empty() || blocks_.back().size() - usedOfLast_ < cut) {
        LargeBlock block(std::max(cut, blockBytes));
        if (!block.data()) return nullptr;
        blocks_.push_back(std::move(block));
        usedOfLast_ = 0;
    }
    // Never handed out before, so still as the system gave it: zero.
    std::uint8_t* b = blocks_.back().data() + usedOfLast_;
    usedOfLast_ += cut;
    sizes_.emplace(b, bytes);
    return b;
}

// Also reached from the decoder's C code and from destructors, which no exception may leave: a buffer that
// cannot be listed as free again stays in its block until the pool goes.
void FrameBufferPool::release(std::uint8_t* buffer) noexcept {
    if (!buffer) return;
    const std::lock_guard locked(lock_);
    try {
        free_[sizes_.at(buffer)].push_back(buffer);
    } catch (...) {
    }
}

void FrameBufferPool::giveBack(void* pool, std::uint8_t* data) {
    static_cast<FrameBufferPool*>(pool)->release(data);
}

// Lays the planes out as the decoder's own allocator does (its padded size, every row a multiple of the
// alignment it asks for, room to read past each plane's end), all in one buffer.
int FrameBufferPool::getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
    const AVPixFmtDescriptor* desc = ff().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!(decoder->codec->capabilities & AV_CODEC_CAP_DR1) || !desc ||
        (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        frame->width <= 0 || frame->height <= 0)
        return ff().avcodec_default_get_buffer2(decoder, frame, flags);
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    int w = frame->width, h = frame->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    ff().avcodec_align_dimensions2(decoder, &w, &h, align);
    int linesize[4] = {};
    for (bool unaligned = true; unaligned;) {
        if (ff().av_image_fill_linesizes(linesize, fmt, w) < 0) return AVERROR(EINVAL);
        w += w & ~(w - 1); // the next try doubles the lowest set bit of the width
        unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned |= align[i] > 0 && linesize[i] % align[i] != 0;
    }
    ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t planes[4] = {};
    if (ff().av_image_fill_plane_sizes(planes, fmt, h, strides) < 0) return AVERROR(EINVAL);
    constexpr size_t alignment = 64, slack = 16 + alignment; // aligned starts, reads past the end
    size_t total = 0;
    for (size_t p : planes)
        if (p) total += p + slack;
    auto* pool = static_cast<FrameBufferPool*>(decoder->opaque);
    std::uint8_t* mem = nullptr;
    try { // no exception may cross the decoder's C code: a failed allocation is its ENOMEM
        mem = pool->acquire(total);
    } catch (...) {
    }
    if (!mem) return AVERROR(ENOMEM);
    frame->buf[0] = ff().av_buffer_create(mem, total, &FrameBufferPool::giveBack, pool, 0);
    if (!frame->buf[0]) {
        giveBack(pool, mem);
        return AVERROR(ENOMEM);
    }
    std::uint8_t* next = mem;
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = nullptr;
        frame->linesize[i] = 0;
        if (!planes[i]) continue;
        next += (alignment - reinterpret_cast<std::uintptr_t>(next) % alignment) % alignment;
        frame->data[i] = next;
        frame->linesize[i] = linesize[i];
        next += planes[i] + 16;
    }
    frame->extended_data = frame->data;
    return 0;
}

} // namespace platform
