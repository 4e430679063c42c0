/*
 * Reads the video track of a movie file and decodes it into frames that can be had as NV12. A
 * `VideoReader` owns the demuxer and its chosen stream; a `VideoDecoder` works on that reader,
 * which must outlive it, and `run` reads on from the reader's current position. The callback gets
 * each frame as a `DecodedVideoFrame`, a view of the single AVFrame that the decoder reuses, so it
 * is good only during that call. Conversions share one scaler and one target picture in the
 * decoder's state. Errors while opening, starting or decoding are thrown as `VideoReadError` with
 * their stage.
 */
#include "Platform/media/VideoReader.h"

#include "Platform/media/Ffmpeg.h"
#include "Platform/media/FrameBufferPool.h"
#include "Platform/media/MediaFile.h"

#include <algorithm>
#include <cstring>

namespace platform {

static_assert(VideoReader::noTimestamp == AV_NOPTS_VALUE, "stamps are handed over as the library gives them");

namespace {

QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A code of 0 stands for a failure without an FFmpeg error, and leaves the text empty.
VideoReadError failure(VideoReadError::Stage stage, int code) {
    return {stage, code ? errorText(code) : QString()};
}

// The two tags name the 625-line and 525-line systems, which share the BT.601 matrix coefficients.
bool isBt601(AVColorSpace c) {
    return c == AVCOL_SPC_BT470BG || c == AVCOL_SPC_SMPTE170M;
}

// Video-range NV12 with usable planes: handed over without conversion.
bool isVideoRangeNv12(const AVFrame* f) {
    // An unspecified range counts as video range, since only the JPEG range is turned away. A
    // negative line size means rows stored bottom up; such frames go through the scaler instead.
    return f->format == AV_PIX_FMT_NV12 && f->color_range != AVCOL_RANGE_JPEG && f->linesize[0] > 0 &&
           f->linesize[1] > 0 && f->data[0] && f->data[1];
}

// The format swscale is to read the frame as, and whether its samples are full range; null when swscale
// cannot take the frame.
const AVPixFmtDescriptor* scalerInput(const AVFrame* f, AVPixelFormat& input, bool& fullRange) {
    // The frame's tag is read first because the alias lookup can only raise the flag: a full-range
    // tag or a "J" format is enough on its own.
    fullRange = f->color_range == AVCOL_RANGE_JPEG;
    input = withoutFullRangeAlias(static_cast<AVPixelFormat>(f->format), fullRange);
    const AVPixFmtDescriptor* desc = ff().av_pix_fmt_desc_get(input);
    // Hardware frames have no planes the processor can read here, and bitstream formats do not
    // keep their pixels in whole bytes.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        !ff().sws_isSupportedInput(input))
        return nullptr;
    return desc;
}

// Lends the frame's planes without copying, so the picture holds only as long as the frame keeps
// its buffers.
void show(const AVFrame* f, Nv12Picture& p) {
    p.width = f->width;
    p.height = f->height;
    p.luma = f->data[0];
    p.lumaStride = f->linesize[0];
    p.chroma = f->data[1];
    p.chromaStride = f->linesize[1];
}

// Replaces the planes only; width and height must already have been set by `show`.
void showIn(const Nv12Planes& planes, Nv12Picture& p) {
    p.luma = planes.luma;
    p.lumaStride = planes.lumaStride;
    p.chroma = planes.chroma;
    p.chromaStride = planes.chromaStride;
}

} // namespace

struct VideoReader::Track {
    std::unique_ptr<AVFormatContext, InputFormatFree> format;
    // Points into `format`, which owns it, so it is never freed on its own.
    AVStream* stream = nullptr;
};

VideoReader::VideoReader(std::unique_ptr<Track> track) : track_(std::move(track)) {}

// Defaulted here because destroying the `unique_ptr` needs the complete `Track`.
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::open(const QString& path) {
    auto track = std::make_unique<Track>();
    track->format = openLocalMediaFile(path, MediaContainers::movies);
    if (!track->format) throw VideoReadError{VideoReadError::Stage::opening, {}};
    AVFormatContext* const format = track->format.get();
    // Its failure only means some parameters stay unknown (a track without frames, say); the track list
    // below decides.
    ff().avformat_find_stream_info(format, nullptr);
    // The first real video track in file order wins. Cover art is also listed as a video stream,
    // so with a cover, a sound track and a film in that order, index 2 is chosen.
    for (unsigned i = 0; i < format->nb_streams && !track->stream; ++i) {
        AVStream* s = format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            track->stream = s;
    }
    if (!track->stream) throw VideoReadError{VideoReadError::Stage::opening, {}};
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i] != track->stream) format->streams[i]->discard = AVDISCARD_ALL;
    return std::unique_ptr<VideoReader>(new VideoReader(std::move(track)));
}

double VideoReader::nominalFrameRate() const {
    // The average rate comes first and `r_frame_rate` stands in when it is unset; 0 means neither
    // is known. Going through float rounds the value: 30000/1001 comes out as about 29.9700298,
    // not 29.9700300.
    AVRational rate = track_->stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = track_->stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? static_cast<double>(static_cast<float>(av_q2d(rate))) : 0;
}

int VideoReader::declaredWidth() const {
    return track_->stream->codecpar->width;
}

int VideoReader::declaredHeight() const {
    return track_->stream->codecpar->height;
}

bool VideoReader::declaresBt601() const {
    return isBt601(track_->stream->codecpar->color_space);
}

// `run` applies its skip callback whatever the codec, so this answer is for the caller to heed.
bool VideoReader::canSkipUnreferenced() const {
    return track_->stream->codecpar->codec_id == AV_CODEC_ID_H264;
}

// The stamp is in the stream's time base. The backward flag lands at or before it, so decoding
// from there can first give frames earlier than the one wanted. Only the demuxer moves; frames
// already inside a decoder are not flushed.
bool VideoReader::seekBackTo(long long timestamp) {
    return ff().av_seek_frame(track_->format.get(), track_->stream->index, timestamp, AVSEEK_FLAG_BACKWARD) >=
           0;
}

struct VideoDecoder::State {
    std::unique_ptr<AVCodecContext, CodecFree> decoder;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<AVFrame, FrameFree> frame;
    // The converter, set up again only when what it converts changes.
    std::unique_ptr<SwsContext, ScaleFree> scaler;
    // The NV12 target, always sized together with the scaler; each conversion into it overwrites
    // the one before.
    std::unique_ptr<AVFrame, FrameFree> converted;
    // From here to `bt601`, what the present scaler was set up for; meaningful only while `scaler`
    // is set.
    int width = 0, height = 0;
    AVPixelFormat input = AV_PIX_FMT_NONE;
    bool fullRange = false;
    bool bt601 = false;

    bool setUpScaler(const AVFrame* f, AVPixelFormat in, bool full, bool matrix601);
};

// Settings go onto the context after the stream's parameters are copied in and before it opens.
// `state_` is already built when the body runs, so a throw at any step frees what was allocated so
// far.
VideoDecoder::VideoDecoder(VideoReader& reader, int threads, FrameBufferPool* pool)
    : reader_(reader), state_(std::make_unique<State>()) {
    using Stage = VideoReadError::Stage;
    const AVStream* stream = reader.track_->stream;
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* codec = ff().avcodec_find_decoder(parameters->codec_id);
    if (!codec) throw failure(Stage::starting, AVERROR_DECODER_NOT_FOUND);
    state_->decoder.reset(ff().avcodec_alloc_context3(codec));
    AVCodecContext* const decoder = state_->decoder.get();
    if (!decoder) throw failure(Stage::starting, AVERROR(ENOMEM));
    if (const int r = ff().avcodec_parameters_to_context(decoder, parameters); r < 0)
        throw failure(Stage::starting, r);
    decoder->pkt_timebase = stream->time_base;
    // FFmpeg takes 0 as leave to choose a count itself, so 0 and negative values become 1.
    decoder->thread_count = std::max(threads, 1);
    // Frame threads work on several pictures at once, so output lags behind the packets and the
    // last frames appear only when `run` drains the decoder.
    decoder->thread_type = FF_THREAD_FRAME;
    if (pool) pool->attach(decoder);
    if (const int r = ff().avcodec_open2(decoder, codec, nullptr); r < 0) throw failure(Stage::starting, r);
    state_->packet.reset(ff().av_packet_alloc());
    state_->frame.reset(ff().av_frame_alloc());
    if (!state_->packet || !state_->frame) throw failure(Stage::starting, AVERROR(ENOMEM));
}

VideoDecoder::~VideoDecoder() = default;

// True when the track was decoded to its end, false when `onFrame` stopped it. Unlike
// `decodeMediaStream`, a packet the decoder refuses as broken ends the run with an exception.
bool VideoDecoder::run(const std::function<bool(long long)>& skipUnreferenced,
                       const std::function<bool(DecodedVideoFrame&)>& onFrame) {
    using Stage = VideoReadError::Stage;
    AVFormatContext* const format = reader_.track_->format.get();
    const int track = reader_.track_->stream->index;
    AVCodecContext* const decoder = state_->decoder.get();
    AVPacket* const packet = state_->packet.get();
    AVFrame* const frame = state_->frame.get();

    // Hands over every frame the decoder has ready; false when the callback stopped.
    const auto handOver = [&]() -> bool {
        while (true) {
            const int r = ff().avcodec_receive_frame(decoder, frame);
            // Both are normal ends: the decoder wants another packet, or it has been fully
            // drained.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) throw failure(Stage::decoding, r);
            // The deleter empties the frame but does not free it, so the same AVFrame serves the
            // next round. It also runs when the callback returns false or throws.
            const std::unique_ptr<AVFrame, decltype(ff().av_frame_unref)> unref(frame, ff().av_frame_unref);
            DecodedVideoFrame decoded(*this, frame);
            if (!onFrame(decoded)) return false;
        }
    };

    while (true) {
        const int r = ff().av_read_frame(format, packet);
        if (r == AVERROR_EOF) break;
        if (r < 0) throw failure(Stage::decoding, r);
        const std::unique_ptr<AVPacket, decltype(ff().av_packet_unref)> unref(packet, ff().av_packet_unref);
        // Discarding is a request to the demuxer, so packets of other tracks are still filtered
        // out; the guard above releases them too.
        if (packet->stream_index != track) continue;
        // Set anew for each packet, before it is sent, so a skip never carries over to the next
        // one. The stamp passed may be `noTimestamp`.
        if (skipUnreferenced)
            decoder->skip_frame = skipUnreferenced(packet->pts) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        const int sent = ff().avcodec_send_packet(decoder, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) throw failure(Stage::decoding, sent);
        if (!handOver()) return false;
    }
    // Starts draining; end of file as the answer only means that draining had already begun.
    const int sent = ff().avcodec_send_packet(decoder, nullptr);
    if (sent < 0 && sent != AVERROR_EOF) throw failure(Stage::decoding, sent);
    return handOver();
}

bool VideoDecoder::State::setUpScaler(const AVFrame* f, AVPixelFormat in, bool full, bool matrix601) {
    const int w = f->width, h = f->height;
    // A clip whose frames keep their size, format, range and matrix pays for the setup once; a
    // change in any of them builds a new scaler.
    if (scaler && w == width && h == height && in == input && full == fullRange && matrix601 == bt601)
        return true;
    // The ranges must be known before initialisation: swscale's unscaled shortcuts (plain copies) are only
    // chosen when no range conversion is needed.
    scaler.reset(ff().sws_alloc_context());
    if (!scaler) return false;
    SwsContext* c = scaler.get();
    ff().av_opt_set_int(c, "srcw", w, 0);
    ff().av_opt_set_int(c, "srch", h, 0);
    ff().av_opt_set_int(c, "src_format", in, 0);
    ff().av_opt_set_int(c, "dstw", w, 0);
    ff().av_opt_set_int(c, "dsth", h, 0);
    ff().av_opt_set_int(c, "dst_format", AV_PIX_FMT_NV12, 0);
    ff().av_opt_set_int(c, "src_range", full ? 1 : 0, 0);
    ff().av_opt_set_int(c, "dst_range", 0, 0);
    // Source and target have the same size, so luma is not resized; the filter matters for chroma,
    // as when 4:4:4 input shrinks to NV12's half-size chroma plane.
    ff().av_opt_set_int(c, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, 0);
    if (ff().sws_init_context(c, nullptr, nullptr) < 0) {
        scaler.reset();
        return false;
    }
    const int* coefficients = ff().sws_getCoefficients(matrix601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    // Keep the clip's matrix on both sides; only the range (and RGB input) is converted.
    ff().sws_setColorspaceDetails(c, coefficients, full ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
    width = w;
    height = h;
    input = in;
    fullRange = full;
    bt601 = matrix601;
    converted.reset(ff().av_frame_alloc());
    if (converted) {
        // `av_frame_get_buffer` works out the planes from these three, so they come first.
        converted->format = AV_PIX_FMT_NV12;
        converted->width = w;
        converted->height = h;
    }
    if (!converted || ff().av_frame_get_buffer(converted.get(), 64) < 0) {
        // A scaler must not outlive a failed target: the check at the top looks only at the scaler
        // and its settings, and would report success with nothing to write into.
        scaler.reset();
        return false;
    }
    return true;
}

int DecodedVideoFrame::width() const {
    return frame_->width;
}

int DecodedVideoFrame::height() const {
    return frame_->height;
}

// FFmpeg's estimate, which can fill in for a missing or unreliable presentation stamp; it may
// still be `noTimestamp`.
long long DecodedVideoFrame::timestamp() const {
    return frame_->best_effort_timestamp;
}

long long DecodedVideoFrame::packetTimestamp() const {
    return frame_->pts;
}

bool DecodedVideoFrame::isKeyFrame() const {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return frame_->flags & AV_FRAME_FLAG_KEY;
#else
    return frame_->key_frame;
#endif
}

// The frame's own tag wins over the container's. When neither names a matrix the answer is false,
// which `setUpScaler` turns into BT.709.
bool DecodedVideoFrame::bt601() const {
    return frame_->colorspace != AVCOL_SPC_UNSPECIFIED ? isBt601(frame_->colorspace)
                                                       : decoder_.reader_.declaresBt601();
}

// Makes the same format checks as `toNv12` but sets nothing up, so a conversion can still fail
// later, for want of memory for instance.
bool DecodedVideoFrame::convertible() const {
    AVPixelFormat input = AV_PIX_FMT_NONE;
    bool fullRange = false;
    return isVideoRangeNv12(frame_) || scalerInput(frame_, input, fullRange);
}

// Without `into` the picture borrows either the decoder's planes or the shared target, so it must
// be used before the callback returns and before another conversion. Frames that are already NV12
// keep their samples, and `bt601` has no effect on them.
bool DecodedVideoFrame::toNv12(bool bt601, Nv12Picture& picture, const Nv12Planes* into) {
    if (isVideoRangeNv12(frame_)) {
        show(frame_, picture);
        if (into) {
            // Chroma is one two-byte pair for every two pixels, rounded up: a 5 by 5 picture has 6
            // bytes in each of 3 chroma rows. Rows are copied one at a time because the strides
            // may differ.
            const std::size_t chromaRow = std::size_t((picture.width + 1) / 2) * 2;
            for (int r = 0; r < picture.height; ++r)
                std::memcpy(into->luma + std::ptrdiff_t(r) * into->lumaStride,
                            picture.luma + std::ptrdiff_t(r) * picture.lumaStride,
                            std::size_t(picture.width));
            for (int r = 0; r < (picture.height + 1) / 2; ++r)
                std::memcpy(into->chroma + std::ptrdiff_t(r) * into->chromaStride,
                            picture.chroma + std::ptrdiff_t(r) * picture.chromaStride, chromaRow);
            showIn(*into, picture);
        }
        return true;
    }
    AVPixelFormat input = AV_PIX_FMT_NONE;
    bool fullRange = false;
    const AVPixFmtDescriptor* desc = scalerInput(frame_, input, fullRange);
    if (!desc) return false;
    if (desc->flags & AV_PIX_FMT_FLAG_RGB) fullRange = true; // RGB is always full scale
    VideoDecoder::State& s = *decoder_.state_;
    if (!s.setUpScaler(frame_, input, fullRange, bt601)) return false;
    if (into) {
        std::uint8_t* const planes[4] = {into->luma, into->chroma, nullptr, nullptr};
        const int strides[4] = {into->lumaStride, into->chromaStride, 0, 0};
        if (ff().sws_scale(s.scaler.get(), frame_->data, frame_->linesize, 0, frame_->height, planes,
                           strides) <= 0)
            return false;
        // Taken only for the width and height: the samples went straight to `into`, whose planes
        // replace the target's on the next line.
        show(s.converted.get(), picture);
        showIn(*into, picture);
        return true;
    }
    if (ff().sws_scale(s.scaler.get(), frame_->data, frame_->linesize, 0, frame_->height, s.converted->data,
                       s.converted->linesize) <= 0)
        return false;
    show(s.converted.get(), picture);
    return true;
}

} // namespace platform
