#pragma once

#include "Platform/LargePages.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform {

// Owners of FFmpeg objects, each freed the way its kind asks.
struct InputFormatFree {
    void operator()(AVFormatContext* c) const; // an input opened with avformat_open_input
};
struct CodecFree {
    void operator()(AVCodecContext* c) const;
};
struct FrameFree {
    void operator()(AVFrame* f) const;
};
struct PacketFree {
    void operator()(AVPacket* p) const;
};
struct ScaleFree {
    void operator()(SwsContext* s) const;
};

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

// One stream of a media file with its decoder opened.
struct MediaStream {
    std::unique_ptr<AVFormatContext, InputFormatFree> format;
    std::unique_ptr<AVCodecContext, CodecFree> decoder;
    int index = -1; // of the stream in `format`
};

// Which demuxers may read a file: any that recognises it, or only those of the movie containers (MP4/MOV,
// Matroska/WebM). The latter refuses everything else: playlists and concatenation lists, which name
// further files to read, still images, raw streams.
enum class MediaContainers { any, movies };

// Opens the container of the file at `path` without finding its streams. Only plain local files are
// opened: the path never selects a protocol or reaches the network. Null when it cannot be opened, or
// when its format is not among `containers`.
std::unique_ptr<AVFormatContext, InputFormatFree>
openLocalMediaFile(const QString& path, MediaContainers containers = MediaContainers::any);

// The format to hand swscale for `f`: the deprecated full-range ("J") aliases become their plain formats
// and set `fullRange`; other formats are returned as they are.
AVPixelFormat withoutFullRangeAlias(AVPixelFormat f, bool& fullRange);

enum class MediaKind { audio, video };

// Opens the best stream of `kind` in the file at `path` with its decoder; the file's other streams are
// discarded. Only plain local files are opened: the path never selects a protocol or reaches the network.
// None when the file cannot be opened or has no such stream with a decoder. `threads` > 0 sets the
// decoder's thread count before it opens. Any thread.
std::optional<MediaStream> openMediaStream(const QString& path, MediaKind kind, int threads = 0);

// Feeds the stream's packets to its decoder and hands every decoded frame to `onFrame`, which returns false
// to stop; the frame is unreferenced after the call. A packet the decoder refuses (broken data) is dropped
// and its neighbours still decode; at the end of the file the decoder is drained.
void decodeMediaStream(MediaStream& stream, const std::function<bool(AVFrame*)>& onFrame);

} // namespace platform
