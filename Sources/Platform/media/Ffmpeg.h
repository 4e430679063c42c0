#pragma once

// FFmpeg is loaded when the program first opens a media file, not at its start: linked in, its libraries
// and the hundred others they bring in cost every launch about a tenth of a second of the processor before
// the pet is drawn, for clips and sounds that most sessions never open. Its headers give the types and the
// macros; its functions are called through the table below.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {

// Every FFmpeg function the program calls.
#define TAMSEL_FFMPEG_FUNCTIONS(X)                                                                           \
    X(av_buffer_create)                                                                                      \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_unref)                                                                                        \
    X(av_get_packed_sample_fmt)                                                                              \
    X(av_image_fill_linesizes)                                                                               \
    X(av_image_fill_plane_sizes)                                                                             \
    X(av_log_format_line2)                                                                                   \
    X(av_log_get_level)                                                                                      \
    X(av_log_set_callback)                                                                                   \
    X(av_opt_set_int)                                                                                        \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_pix_fmt_desc_get)                                                                                   \
    X(av_read_frame)                                                                                         \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_seek_frame)                                                                                         \
    X(av_strerror)                                                                                           \
    X(avcodec_align_dimensions2)                                                                             \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_default_get_buffer2)                                                                           \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_open_input)                                                                                   \
    X(sws_alloc_context)                                                                                     \
    X(sws_freeContext)                                                                                       \
    X(sws_getCoefficients)                                                                                   \
    X(sws_getContext)                                                                                        \
    X(sws_init_context)                                                                                      \
    X(sws_isSupportedInput)                                                                                  \
    X(sws_scale)                                                                                             \
    X(sws_setColorspaceDetails)

struct FfmpegFunctions {
#define TAMSEL_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    TAMSEL_FFMPEG_FUNCTIONS(TAMSEL_FFMPEG_POINTER)
#undef TAMSEL_FFMPEG_POINTER
};

// FFmpeg's functions, its libraries loaded on the first call (from any thread); null when they cannot be
// loaded, which is logged once. Every use of FFmpeg starts by opening a file through openLocalMediaFile,
// which asks this and fails as for an unreadable file when there is no FFmpeg.
const FfmpegFunctions* loadFfmpeg();

// The functions, once loadFfmpeg() has answered them: for code that only runs on what an opened file gave.
const FfmpegFunctions& ff();

} // namespace platform
