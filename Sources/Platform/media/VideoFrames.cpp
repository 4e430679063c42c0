#include "Platform/media/VideoFrames.h"

#include "Platform/media/Ffmpeg.h"
#include "Platform/media/MediaFile.h"

#include <memory>
#include <optional>

namespace platform {

namespace {

// Sprite clips are small; these bounds only keep a broken or hostile file from exhausting memory.
constexpr int kMaxSide = 8192;
constexpr qint64 kMaxTotalBytes = qint64(1) << 30;

// QImage's ARGB32 is one native 0xAARRGGBB word per pixel: BGRA in memory on little-endian machines.
constexpr AVPixelFormat kArgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;

class Converter {
public:
    // The frame as a premultiplied ARGB32 image with its own pixels; null when it cannot be converted.
    QImage convert(const AVFrame* f) {
        const int w = f->width, h = f->height;
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return {};
        bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat in = withoutFullRangeAlias(static_cast<AVPixelFormat>(f->format), fullRange);
        const AVPixFmtDescriptor* desc = ff().av_pix_fmt_desc_get(in);
        if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
            !ff().sws_isSupportedInput(in))
            return {};
        if (!scaler_ || w != w_ || h != h_ || in != in_ || fullRange != fullRange_) {
            scaler_.reset(ff().sws_getContext(w, h, in, w, h, kArgb32, SWS_BILINEAR | SWS_ACCURATE_RND,
                                              nullptr, nullptr, nullptr));
            if (!scaler_) return {};
            if (!(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
                const int* coefficients = ff().sws_getCoefficients(SWS_CS_DEFAULT);
                ff().sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange ? 1 : 0, coefficients, 1,
                                              0, 1 << 16, 1 << 16);
            }
            w_ = w;
            h_ = h;
            in_ = in;
            fullRange_ = fullRange;
        }
        // swscale writes straight (unassociated) alpha, opaque for clips without any.
        QImage straight(w, h, QImage::Format_ARGB32);
        if (straight.isNull()) return {};
        uint8_t* dst[4] = {straight.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {static_cast<int>(straight.bytesPerLine()), 0, 0, 0};
        if (ff().sws_scale(scaler_.get(), f->data, f->linesize, 0, h, dst, dstStride) <= 0) return {};
        return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

private:
    std::unique_ptr<SwsContext, ScaleFree> scaler_;
    int w_ = 0, h_ = 0;
    AVPixelFormat in_ = AV_PIX_FMT_NONE;
    bool fullRange_ = false;
};

} // namespace

QList<QImage> decodeVideoFrames(const QString& path) {
    QList<QImage> frames;
    std::optional<MediaStream> stream = openMediaStream(path, MediaKind::video, 1);
    if (!stream) return frames;
    Converter converter;
    qint64 total = 0;
    decodeMediaStream(*stream, [&](AVFrame* frame) {
        QImage image = converter.convert(frame);
        if (image.isNull()) return true;
        total += image.sizeInBytes();
        if (total > kMaxTotalBytes) return false;
        frames.append(std::move(image));
        return true;
    });
    return frames;
}

} // namespace platform
