#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

// FFmpeg's diagnostics go to the log as debug lines (see debugLine) instead of standard error, from the
// first call on; `openLocalMediaFile` makes it.
void routeMediaDiagnostics();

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
