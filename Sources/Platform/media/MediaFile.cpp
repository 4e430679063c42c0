/*
 * Opens local files with FFmpeg and drives one stream's packets through its decoder. Both ways of
 * opening go through `openLocalMediaFile`, which loads the library, routes its log output and
 * limits what a demuxer may reach. `openMediaStream` adds the choice of a stream and an opened
 * decoder, and `decodeMediaStream` then makes one pass over the packets until the file ends or the
 * callback stops it. The deleters release FFmpeg objects through `ff()`, so they rely on the
 * library that made those objects.
 */
#include "Platform/media/MediaFile.h"

#include "Platform/media/Ffmpeg.h"
#include "Platform/system/Log.h"

#include <QFile>
#include <QFileInfo>
#include <cstdarg>
#include <mutex>
#include <string>

namespace platform {

namespace {

// FFmpeg's own diagnostics (a damaged clip's decoding complaints, for instance) would go to standard error
// as its default callback writes them; they belong in our log, at debug level, each line whole. A message
// may come in pieces, so each thread gathers its pieces up to the line's end.
void ffmpegDiagnostic(void* context, int level, const char* format, va_list args) {
    // FFmpeg's levels rise with verbosity, and a custom callback has to do the filtering that the
    // default one does.
    if (level > ff().av_log_get_level() || !debugLogging()) return;
    thread_local std::string line;
    // Carried from call to call so that FFmpeg puts its prefix only at the start of a line, not
    // before each piece.
    thread_local int printPrefix = 1;
    char piece[1024];
    ff().av_log_format_line2(context, level, format, args, piece, int(sizeof piece), &printPrefix);
    line += piece;
    // Without a newline the text waits for its next piece, unless it has passed 4096 bytes, which
    // keeps the buffer bounded. Given "ab\ncd", "ab" is logged and "cd" stays for the next call.
    for (std::string::size_type end; (end = line.find('\n')) != std::string::npos || line.size() > 4096;) {
        const std::string whole = line.substr(0, end == std::string::npos ? line.size() : end);
        line.erase(0, end == std::string::npos ? line.size() : end + 1);
        if (!whole.empty()) debugLine(QStringLiteral("[ffmpeg] ") + QString::fromUtf8(whole));
    }
}

} // namespace

void routeMediaDiagnostics() {
    static std::once_flag once;
    // Checked before the once flag, as the callback is set through the library; a failed load
    // leaves the flag unspent.
    if (!loadFfmpeg()) return;
    std::call_once(once, [] { ff().av_log_set_callback(ffmpegDiagnostic); });
}

void InputFormatFree::operator()(AVFormatContext* c) const {
    ff().avformat_close_input(&c);
}

void CodecFree::operator()(AVCodecContext* c) const {
    ff().avcodec_free_context(&c);
}

void FrameFree::operator()(AVFrame* f) const {
    ff().av_frame_free(&f);
}

void PacketFree::operator()(AVPacket* p) const {
    ff().av_packet_free(&p);
}

void ScaleFree::operator()(SwsContext* s) const {
    ff().sws_freeContext(s);
}

// The flag is only ever raised, never cleared, so the caller must initialise it and may already
// have set it from the frame's colour range. YUVJ420P gives YUV420P and true; NV12 comes back with
// the flag untouched.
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

std::unique_ptr<AVFormatContext, InputFormatFree> openLocalMediaFile(const QString& path,
                                                                     MediaContainers containers) {
    if (path.isEmpty() || !loadFfmpeg()) return nullptr;
    routeMediaDiagnostics(); // every use of FFmpeg starts here
    // The explicit prefix keeps a colon in a file name from being read as a protocol: "a:b.mp4" in
    // /v becomes "file:/v/a:b.mp4".
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVDictionary* options = nullptr;
    ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Matched against each of a demuxer's names: "mov" is the MP4/MOV family, "matroska" also WebM.
    if (containers == MediaContainers::movies)
        ff().av_dict_set(&options, "format_whitelist", "mov,mp4,matroska,webm", 0);
    AVFormatContext* rawFormat = nullptr;
    const int opened = ff().avformat_open_input(&rawFormat, url.constData(), nullptr, &options);
    // Opening leaves the entries it did not use in the dictionary, so it is freed before the
    // result is looked at. On failure FFmpeg has already freed the context.
    ff().av_dict_free(&options);
    if (opened < 0) return nullptr;
    return std::unique_ptr<AVFormatContext, InputFormatFree>(rawFormat);
}

std::optional<MediaStream> openMediaStream(const QString& path, MediaKind kind, int threads) {
    MediaStream s;
    s.format = openLocalMediaFile(path);
    if (!s.format) return std::nullopt;
    // The result is not needed: the stream search and the decoder's opening below reject what
    // cannot be used.
    ff().avformat_find_stream_info(s.format.get(), nullptr);

    const AVCodec* codec = nullptr;
    const AVMediaType type = kind == MediaKind::audio ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    s.index = ff().av_find_best_stream(s.format.get(), type, -1, -1, &codec, 0);
    if (s.index < 0 || !codec) return std::nullopt;
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (static_cast<int>(i) != s.index) s.format->streams[i]->discard = AVDISCARD_ALL;

    s.decoder.reset(ff().avcodec_alloc_context3(codec));
    if (!s.decoder ||
        ff().avcodec_parameters_to_context(s.decoder.get(), s.format->streams[s.index]->codecpar) < 0)
        return std::nullopt;
    // Has to be set before the decoder opens; 0 leaves the count as FFmpeg has it.
    if (threads > 0) s.decoder->thread_count = threads;
    if (ff().avcodec_open2(s.decoder.get(), codec, nullptr) < 0) return std::nullopt;
    return s;
}

void decodeMediaStream(MediaStream& stream, const std::function<bool(AVFrame*)>& onFrame) {
    AVFormatContext* format = stream.format.get();
    AVCodecContext* decoder = stream.decoder.get();
    std::unique_ptr<AVPacket, PacketFree> packet(ff().av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(ff().av_frame_alloc());
    if (!format || !decoder || !packet || !frame) return;
    bool stopped = false;

    auto receive = [&] {
        // EAGAIN, EOF or an error end the loop: nothing more for now.
        while (!stopped && ff().avcodec_receive_frame(decoder, frame.get()) >= 0) {
            stopped = !onFrame(frame.get());
            ff().av_frame_unref(frame.get());
        }
    };

    while (!stopped && ff().av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream.index) {
            const int sent = ff().avcodec_send_packet(decoder, packet.get());
            receive();
            // EAGAIN means the packet was not taken because frames were waiting. `receive` has
            // just fetched them, so the same packet is offered once more; after other errors it is
            // dropped.
            if (sent == AVERROR(EAGAIN) && !stopped) {
                ff().avcodec_send_packet(decoder, packet.get());
                receive();
            }
        }
        ff().av_packet_unref(packet.get());
    }
    if (!stopped) {
        // A null packet starts draining, which brings out the frames held back for reordering or
        // by decoder threads.
        ff().avcodec_send_packet(decoder, nullptr);
        receive();
    }
}

} // namespace platform
