#include "Platform/MediaFile.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace platform {

void InputFormatFree::operator()(AVFormatContext* c) const {
    avformat_close_input(&c);
}

void CodecFree::operator()(AVCodecContext* c) const {
    avcodec_free_context(&c);
}

void FrameFree::operator()(AVFrame* f) const {
    av_frame_free(&f);
}

void PacketFree::operator()(AVPacket* p) const {
    av_packet_free(&p);
}

void ScaleFree::operator()(SwsContext* s) const {
    sws_freeContext(s);
}

AVPixelFormat withoutFullRangeAlias(AVPixelFormat f, bool& fullRange) {
    switch (f) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return f;
    }
}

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
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!(decoder->codec->capabilities & AV_CODEC_CAP_DR1) || !desc ||
        (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        frame->width <= 0 || frame->height <= 0)
        return avcodec_default_get_buffer2(decoder, frame, flags);
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    int w = frame->width, h = frame->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(decoder, &w, &h, align);
    int linesize[4] = {};
    for (bool unaligned = true; unaligned;) {
        if (av_image_fill_linesizes(linesize, fmt, w) < 0) return AVERROR(EINVAL);
        w += w & ~(w - 1); // the next try doubles the lowest set bit of the width
        unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned |= align[i] > 0 && linesize[i] % align[i] != 0;
    }
    ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t planes[4] = {};
    if (av_image_fill_plane_sizes(planes, fmt, h, strides) < 0) return AVERROR(EINVAL);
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
    frame->buf[0] = av_buffer_create(mem, total, &FrameBufferPool::giveBack, pool, 0);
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

std::unique_ptr<AVFormatContext, InputFormatFree> openLocalMediaFile(const QString& path,
                                                                     MediaContainers containers) {
    if (path.isEmpty()) return nullptr;
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Matched against each of a demuxer's names: "mov" is the MP4/MOV family, "matroska" also WebM.
    if (containers == MediaContainers::movies)
        av_dict_set(&options, "format_whitelist", "mov,mp4,matroska,webm", 0);
    AVFormatContext* rawFormat = nullptr;
    const int opened = avformat_open_input(&rawFormat, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    return std::unique_ptr<AVFormatContext, InputFormatFree>(rawFormat);
}

std::optional<MediaStream> openMediaStream(const QString& path, MediaKind kind, int threads) {
    MediaStream s;
    s.format = openLocalMediaFile(path);
    if (!s.format) return std::nullopt;
    avformat_find_stream_info(s.format.get(), nullptr);

    const AVCodec* codec = nullptr;
    const AVMediaType type = kind == MediaKind::audio ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    s.index = av_find_best_stream(s.format.get(), type, -1, -1, &codec, 0);
    if (s.index < 0 || !codec) return std::nullopt;
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (static_cast<int>(i) != s.index) s.format->streams[i]->discard = AVDISCARD_ALL;

    s.decoder.reset(avcodec_alloc_context3(codec));
    if (!s.decoder ||
        avcodec_parameters_to_context(s.decoder.get(), s.format->streams[s.index]->codecpar) < 0)
        return std::nullopt;
    if (threads > 0) s.decoder->thread_count = threads;
    if (avcodec_open2(s.decoder.get(), codec, nullptr) < 0) return std::nullopt;
    return s;
}

void decodeMediaStream(MediaStream& stream, const std::function<bool(AVFrame*)>& onFrame) {
    AVFormatContext* format = stream.format.get();
    AVCodecContext* decoder = stream.decoder.get();
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!format || !decoder || !packet || !frame) return;
    bool stopped = false;

    auto receive = [&] {
        // EAGAIN, EOF or an error end the loop: nothing more for now.
        while (!stopped && avcodec_receive_frame(decoder, frame.get()) >= 0) {
            stopped = !onFrame(frame.get());
            av_frame_unref(frame.get());
        }
    };

    while (!stopped && av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream.index) {
            const int sent = avcodec_send_packet(decoder, packet.get());
            receive();
            if (sent == AVERROR(EAGAIN) && !stopped) {
                avcodec_send_packet(decoder, packet.get());
                receive();
            }
        }
        av_packet_unref(packet.get());
    }
    if (!stopped) {
        avcodec_send_packet(decoder, nullptr);
        receive();
    }
}

} // namespace platform
