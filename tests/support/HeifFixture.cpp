/*
 * Makes HEIC test pictures in two ways: one function encodes an image and writes the file, the
 * other rewrites size fields in the bytes of a finished file without touching its pixels. The
 * encoding function puts each libheif object into an owning pointer, so its early returns free
 * whatever exists by then.
 */
#include "support/HeifFixture.h"

#include <QFile>
#include <libheif/heif.h>
#include <memory>

namespace testsupport {

bool writeHeic(const QImage& image, const QString& path, int exifOrientation) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);

    heif_image* rawImage = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &rawImage)
            .code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, void (*)(const heif_image*)> heif(rawImage, heif_image_release);
    if (heif_image_add_plane(heif.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8).code !=
        heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(heif.get(), heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the two sides may pad them differently: at width 5 a
    // row has 15 bytes of pixels, while Qt's rows start 16 bytes apart.
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + qsizetype(y) * stride);

    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    // The cast works because libheif numbers its orientations 1 to 8 just as EXIF does.
    options->image_orientation = heif_orientation(exifOrientation);
    if (heif_context_encode_image(context.get(), heif.get(), encoder.get(), options.get(), nullptr).code !=
        heif_error_Ok)
        return false;
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code ==
           heif_error_Ok;
}

QByteArray withDeclaredSize(QByteArray heif, quint32 w, quint32 h) {
    // The box type, then version and flags (4 bytes), then width and height, big-endian.
    const auto put = [&heif](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            heif[at + i] = char(v >> (24 - 8 * i));
    };
    // The height ends 16 bytes after the start of the type, so a box cut shorter than that ends
    // the loop; otherwise the search resumes behind the type.
    for (qsizetype at = heif.indexOf("ispe"); at >= 0 && at + 16 <= heif.size();
         at = heif.indexOf("ispe", at + 4)) {
        put(at + 8, w);
        put(at + 12, h);
    }
    return heif;
}

} // namespace testsupport
