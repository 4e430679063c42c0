#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

struct AVFrame;

namespace platform {

class FrameBufferPool;

// Why reading a clip failed, and the decoding library's own words for it (empty when it gave none).
struct VideoReadError : std::runtime_error {
    enum class Stage {
        opening,  // the file is missing or unreadable, is no movie container, or has no video track
        starting, // the track's decoder could not be set up
        decoding, // reading or decoding the track failed part way
    };
    VideoReadError(Stage s, const QString& d) : std::runtime_error(d.toStdString()), stage(s), detail(d) {}
    Stage stage;
    QString detail;
};

// One picture in 8-bit bi-planar 4:2:0, video range: luma rows, then rows of interleaved Cb, Cr.
struct Nv12Picture {
    int width = 0;
    int height = 0;
    const std::uint8_t* luma = nullptr;
    int lumaStride = 0;
    const std::uint8_t* chroma = nullptr;
    int chromaStride = 0;
};

// Writable planes of that layout, for a picture to be converted into.
struct Nv12Planes {
    std::uint8_t* luma = nullptr;
    int lumaStride = 0;
    std::uint8_t* chroma = nullptr;
    int chromaStride = 0;
};

// The first video track of a local movie file (MP4/MOV, Matroska/WebM), opened and probed. It can be kept
// between decodings: a later decoding moves back with `seekBackTo` and need not probe the file again.
// One thread at a time.
class VideoReader {
public:
    static constexpr long long noTimestamp = std::numeric_limits<long long>::min();

    // Opens and probes the file. Only plain local files are opened: the path never selects a protocol or
    // reaches the network, and the file never names other files to read in its place. Throws
    // VideoReadError (opening) when there is no such container or no video track in it.
    static std::unique_ptr<VideoReader> open(const QString& path);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // The track's nominal frame rate as the container states it (its single-precision value widened), or 0
    // when it states none.
    double nominalFrameRate() const;
    // The picture size the track's parameters declare; 0 × 0 when they declare none.
    int declaredWidth() const;
    int declaredHeight() const;
    // Whether the track's parameters name the BT.601 colour matrix.
    bool declaresBt601() const;
    // Whether pictures that nothing else is predicted from can be left undecoded with every other picture
    // decoding exactly as before (H.264's non-reference pictures).
    bool canSkipUnreferenced() const;

    // Moves to the last key frame at or before the stamp (in the track's units). False when the file
    // cannot move there.
    bool seekBackTo(long long timestamp);

private:
    friend class VideoDecoder;
    struct Track;
    explicit VideoReader(std::unique_ptr<Track> track);
    std::unique_ptr<Track> track_;
};

class VideoDecoder;

// A picture as it came out of the decoder: valid only during the callback it is handed to.
class DecodedVideoFrame {
public:
    int width() const;
    int height() const;
    // The frame's best-effort time stamp, and the stamp of the packet it came in (noTimestamp when none).
    long long timestamp() const;
    long long packetTimestamp() const;
    bool isKeyFrame() const;
    // The colour matrix: the frame's own when it names one, else the track's; true for BT.601.
    bool bt601() const;
    // Whether `toNv12` can convert the frame's pixel format.
    bool convertible() const;
    // The frame as video-range NV12 with the given colour matrix kept: handed over as it is when it already
    // is one, else converted into a buffer of the decoder; with `into`, copied or converted into those
    // planes (of at least the frame's size). False when the frame cannot be converted (its pixel format,
    // or the converter could not be set up or failed).
    bool toNv12(bool bt601, Nv12Picture& picture, const Nv12Planes* into = nullptr);

private:
    friend class VideoDecoder;
    DecodedVideoFrame(VideoDecoder& decoder, const AVFrame* frame) : decoder_(decoder), frame_(frame) {}
    VideoDecoder& decoder_;
    const AVFrame* frame_;
};

// A decoder for a reader's track, reading from where the reader stands. The reader must outlive it. `threads`
// decode a frame each; with `pool`, the decoder's frames are cut from it (and go back there), and the pool
// must outlive every frame. Throws VideoReadError (starting) when the decoder cannot be set up.
class VideoDecoder {
public:
    VideoDecoder(VideoReader& reader, int threads, FrameBufferPool* pool);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Reads the track from where the reader stands to its end and hands every decoded frame to `onFrame`,
    // which returns false to stop; the reader then stands part way, and this decoder is done. With
    // `skipUnreferenced`, each packet's stamp is shown to it first; when it answers true, the packet's
    // picture is not decoded if nothing else is predicted from it. Returns true at the end of the track,
    // false when `onFrame` stopped it. Throws VideoReadError (decoding), or what the callbacks throw.
    bool run(const std::function<bool(long long packetTimestamp)>& skipUnreferenced,
             const std::function<bool(DecodedVideoFrame&)>& onFrame);

private:
    friend class DecodedVideoFrame;
    struct State;
    VideoReader& reader_;
    std::unique_ptr<State> state_;
};

} // namespace platform
