#include "Platform/media/HeifImage.h"

#include "Platform/system/Log.h"
#include "Platform/system/SharedLibraries.h"

#include <libheif/heif.h>
#include <memory>
#include <optional>

namespace platform {
namespace {

// libheif is loaded when the first HEIF photo is read, not at the program's start (see SharedLibraries).
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "the soname below carries libheif's major version");
#define TAMSEL_HEIF_FUNCTIONS(X)                                                                             \
    X(heif_context_alloc)                                                                                    \
    X(heif_context_free)                                                                                     \
    X(heif_context_get_primary_image_handle)                                                                 \
    X(heif_context_read_from_memory_without_copy)                                                            \
    X(heif_decode_image)                                                                                     \
    X(heif_image_get_height)                                                                                 \
    X(heif_image_get_plane_readonly)                                                                         \
    X(heif_image_get_width)                                                                                  \
    X(heif_image_handle_get_height)                                                                          \
    X(heif_image_handle_get_width)                                                                           \
    X(heif_image_handle_has_alpha_channel)                                                                   \
    X(heif_image_handle_release)                                                                             \
    X(heif_image_release)

struct HeifFunctions {
#define TAMSEL_HEIF_POINTER(name) decltype(&::name) name = nullptr;
    TAMSEL_HEIF_FUNCTIONS(TAMSEL_HEIF_POINTER)
#undef TAMSEL_HEIF_POINTER
};

// The functions, or null when libheif cannot be loaded (logged once): a HEIF photo then reads as undecodable.
const HeifFunctions* loadHeif() {
    static const std::optional<HeifFunctions> functions = []() -> std::optional<HeifFunctions> {
        static SharedLibraries library{"libheif.so.1"};
        HeifFunctions f;
#define TAMSEL_HEIF_RESOLVE(name) library.resolve(#name, f.name);
        TAMSEL_HEIF_FUNCTIONS(TAMSEL_HEIF_RESOLVE)
#undef TAMSEL_HEIF_RESOLVE
        if (!library.loaded()) {
            logLine(QStringLiteral("[velu] libheif yüklenemedi, HEIF fotoğrafları açılamıyor: ") +
                    library.error());
            return std::nullopt;
        }
        return f;
    }();
    return functions ? &*functions : nullptr;
}

// Only called on what a loaded libheif gave.
const HeifFunctions& heif() {
    return *loadHeif();
}

struct ContextFree {
    void operator()(heif_context* c) const { heif().heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif().heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif().heif_image_release(i); }
};

// No camera makes pictures this large (the largest phone pictures have about 108 million pixels); a file
// claiming more is refused before anything is decoded.
constexpr int kLargestSide = 16384;
constexpr qint64 kMostPixels = qint64(128) << 20;

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;

// The primary image's handle, when the bytes (which must outlive the context) are a HEIF file whose
// declared size is within the limits.
Handle primaryImage(const QByteArray& bytes, Context& context) {
    if (!loadHeif()) return nullptr;
    context.reset(heif().heif_context_alloc());
    if (!context) return nullptr;
    // Read in place.
    if (heif()
            .heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                        size_t(bytes.size()), nullptr)
            .code != heif_error_Ok)
        return nullptr;
    heif_image_handle* rawHandle = nullptr;
    if (heif().heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return nullptr;
    Handle handle(rawHandle);
    const int w = heif().heif_image_handle_get_width(handle.get()),
              h = heif().heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide || qint64(w) * h > kMostPixels)
        return nullptr;
    return handle;
}

} // namespace

bool isHeif(const QByteArray& head) {
    if (head.size() < 12 || head.mid(4, 4) != "ftyp") return false;
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                         "hevx", "mif1", "msf1", "avif", "avis"};
    const QByteArray major = head.mid(8, 4);
    for (const char* b : brands)
        if (major == b) return true;
    return false;
}

QSize heifImageSize(const QByteArray& bytes) {
    Context context;
    const Handle handle = primaryImage(bytes, context);
    if (!handle) return {};
    return {heif().heif_image_handle_get_width(handle.get()),
            heif().heif_image_handle_get_height(handle.get())};
}

QImage decodeHeif(const QByteArray& bytes, int longestSide) {
    Context context;
    const Handle handle = primaryImage(bytes, context);
    if (!handle) return {};

    const bool alpha = heif().heif_image_handle_has_alpha_channel(handle.get());
    heif_image* rawImage = nullptr;
    // Without options the file's transformations (rotation, mirroring, cropping) are applied.
    if (heif()
            .heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* plane =
        heif().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif().heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0) return {};
    // The plane goes with the decoded image: what is returned is a copy, made small straight from it.
    const QImage view(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (longestSide > 0 && std::max(width, height) > longestSide)
        return view.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return view.copy();
}

} // namespace platform
