#include "pipeline/decoder/AvVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

GST_DEBUG_CATEGORY_STATIC(pz_video_dec_debug);
#define GST_CAT_DEFAULT pz_video_dec_debug

namespace {

// Frames still waiting for their picture this many frames after a later one came out never
// get one (the decoder dropped their data); they are let go.
constexpr guint kStaleFrameAge = 64;

struct ContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct PictureFree {
    void operator()(AVFrame* picture) const { av_frame_free(&picture); }
};
struct StateUnref {
    void operator()(GstVideoCodecState* state) const { gst_video_codec_state_unref(state); }
};

struct PictureFormat {
    AVPixelFormat pixels;
    GstVideoFormat format;
    bool fullRange;  // the JPEG formats say so by their name alone
};

constexpr PictureFormat kPictureFormats[] = {
    {AV_PIX_FMT_YUV420P, GST_VIDEO_FORMAT_I420, false},
    {AV_PIX_FMT_YUVJ420P, GST_VIDEO_FORMAT_I420, true},
    {AV_PIX_FMT_YUV422P, GST_VIDEO_FORMAT_Y42B, false},
    {AV_PIX_FMT_YUVJ422P, GST_VIDEO_FORMAT_Y42B, true},
    {AV_PIX_FMT_YUV444P, GST_VIDEO_FORMAT_Y444, false},
    {AV_PIX_FMT_YUVJ444P, GST_VIDEO_FORMAT_Y444, true},
    {AV_PIX_FMT_YUV420P10LE, GST_VIDEO_FORMAT_I420_10LE, false},
    {AV_PIX_FMT_YUV422P10LE, GST_VIDEO_FORMAT_I422_10LE, false},
    {AV_PIX_FMT_YUV444P10LE, GST_VIDEO_FORMAT_Y444_10LE, false},
    {AV_PIX_FMT_GRAY8, GST_VIDEO_FORMAT_GRAY8, false},
    {AV_PIX_FMT_NV12, GST_VIDEO_FORMAT_NV12, false},
};

const PictureFormat* FormatOf(int pixels) {
    for (const PictureFormat& known : kPictureFormats)
        if (known.pixels == pixels) return &known;
    return nullptr;
}

AVCodecID CodecOf(const GstStructure* caps) {
    const char* name = gst_structure_get_name(caps);
    if (std::strcmp(name, "video/x-h264") == 0) return AV_CODEC_ID_H264;
    if (std::strcmp(name, "video/x-h265") == 0) return AV_CODEC_ID_HEVC;
    return AV_CODEC_ID_NONE;
}

// What the output caps are made of; a picture that differs in any of it renegotiates.
struct OutputShape {
    GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
    int width = 0, height = 0;
    int range = 0, matrix = 0, transfer = 0, primaries = 0;
    int aspectNum = 0, aspectDen = 0;

    static OutputShape Of(const AVFrame& picture, const PictureFormat& format) {
        return {format.format, picture.width, picture.height,
                format.fullRange ? int(AVCOL_RANGE_JPEG) : int(picture.color_range),
                int(picture.colorspace), int(picture.color_trc), int(picture.color_primaries),
                picture.sample_aspect_ratio.num, picture.sample_aspect_ratio.den};
    }
    bool operator==(const OutputShape&) const = default;
};

// The codec and what the element knows of the stream. Streaming thread only, but for
// `maxThreads`, which the property sets from any thread.
struct Decoding {
    std::unique_ptr<AVCodecContext, ContextFree> context;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<AVFrame, PictureFree> picture;
    std::unique_ptr<GstVideoCodecState, StateUnref> input;
    OutputShape output;
    bool negotiated = false;
    bool wrapPictures = false;       // downstream reads planes through video metas
    std::atomic<int> maxThreads{0};  // 0: the codec's own choice; set before the stream's caps
};

}  // namespace

struct PzVideoDec {
    GstVideoDecoder parent;
    Decoding decoding;
};

struct PzVideoDecClass {
    GstVideoDecoderClass parent_class;
};

G_DEFINE_TYPE(PzVideoDec, pz_video_dec, GST_TYPE_VIDEO_DECODER)

namespace {

enum { kPropMaxThreads = 1 };

Decoding& DecodingOf(GstVideoDecoder* decoder) { return reinterpret_cast<PzVideoDec*>(decoder)->decoding; }

void UnrefAvBuffer(gpointer data) {
    AVBufferRef* buffer = static_cast<AVBufferRef*>(data);
    av_buffer_unref(&buffer);
}

// The reference-counted buffer of the picture that holds `size` bytes from `data`.
AVBufferRef* OwnerOf(const AVFrame& picture, const uint8_t* data, size_t size) {
    for (AVBufferRef* buffer : picture.buf) {
        if (buffer && data >= buffer->data && data + size <= buffer->data + buffer->size) return buffer;
    }
    return nullptr;
}

// The picture's planes as a buffer of read-only memories, each keeping its part of the
// picture alive; null when a plane lies outside the picture's buffers.
GstBuffer* WrapPicture(const AVFrame& picture, const GstVideoInfo& info) {
    const GstVideoFormatInfo* format = info.finfo;
    const int planes = int(GST_VIDEO_INFO_N_PLANES(&info));
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    GstBuffer* buffer = gst_buffer_new();
    gsize offset = 0;
    for (int plane = 0; plane < planes; ++plane) {
        gint components[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(format, guint(plane), components);
        const int rows = GST_VIDEO_INFO_COMP_HEIGHT(&info, components[0]);
        const int stride = picture.linesize[plane];
        const size_t size = size_t(stride) * size_t(rows);
        AVBufferRef* owner = stride > 0 ? OwnerOf(picture, picture.data[plane], size) : nullptr;
        if (!owner) {
            gst_buffer_unref(buffer);
            return nullptr;
        }
        AVBufferRef* held = av_buffer_ref(owner);
        if (!held) {
            gst_buffer_unref(buffer);
            return nullptr;
        }
        gst_buffer_append_memory(buffer, gst_memory_new_wrapped(GST_MEMORY_FLAG_READONLY, picture.data[plane], size, 0,
                                                                size, held, &UnrefAvBuffer));
        offsets[plane] = offset;
        strides[plane] = stride;
        offset += size;
    }
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                   GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), guint(planes), offsets,
                                   strides);
    return buffer;
}

// Copies the wrapped picture into a buffer of downstream's pool, for a downstream that
// reads packed planes only.
GstFlowReturn CopyIntoOutput(GstVideoDecoder* decoder, GstVideoCodecFrame* frame, GstBuffer* wrapped,
                             const GstVideoInfo& info) {
    const GstFlowReturn allocated = gst_video_decoder_allocate_output_frame(decoder, frame);
    if (allocated != GST_FLOW_OK) return allocated;
    GstVideoFrame source, target;
    if (!gst_video_frame_map(&source, &info, wrapped, GST_MAP_READ)) return GST_FLOW_ERROR;
    if (!gst_video_frame_map(&target, &info, frame->output_buffer, GST_MAP_WRITE)) {
        gst_video_frame_unmap(&source);
        return GST_FLOW_ERROR;
    }
    const bool copied = gst_video_frame_copy(&target, &source);
    gst_video_frame_unmap(&target);
    gst_video_frame_unmap(&source);
    return copied ? GST_FLOW_OK : GST_FLOW_ERROR;
}

// The output caps for this picture, negotiated when they change.
bool NegotiateFor(GstVideoDecoder* decoder, const AVFrame& picture, const PictureFormat& format) {
    Decoding& decoding = DecodingOf(decoder);
    const OutputShape shape = OutputShape::Of(picture, format);
    if (decoding.negotiated && shape == decoding.output && !gst_pad_check_reconfigure(GST_VIDEO_DECODER_SRC_PAD(decoder)))
        return true;
    GstVideoCodecState* state =
        gst_video_decoder_set_output_state(decoder, format.format, guint(picture.width), guint(picture.height),
                                           decoding.input.get());
    GstVideoColorimetry& colours = state->info.colorimetry;
    if (shape.range == AVCOL_RANGE_JPEG) colours.range = GST_VIDEO_COLOR_RANGE_0_255;
    else if (shape.range == AVCOL_RANGE_MPEG) colours.range = GST_VIDEO_COLOR_RANGE_16_235;
    // libavcodec numbers matrices, transfers and primaries as ISO/IEC 23001-8 does.
    if (shape.matrix != AVCOL_SPC_UNSPECIFIED) {
        const GstVideoColorMatrix matrix = gst_video_color_matrix_from_iso(guint(shape.matrix));
        if (matrix != GST_VIDEO_COLOR_MATRIX_UNKNOWN) colours.matrix = matrix;
    }
    if (shape.transfer != AVCOL_TRC_UNSPECIFIED) {
        const GstVideoTransferFunction transfer = gst_video_transfer_function_from_iso(guint(shape.transfer));
        if (transfer != GST_VIDEO_TRANSFER_UNKNOWN) colours.transfer = transfer;
    }
    if (shape.primaries != AVCOL_PRI_UNSPECIFIED) {
        const GstVideoColorPrimaries primaries = gst_video_color_primaries_from_iso(guint(shape.primaries));
        if (primaries != GST_VIDEO_COLOR_PRIMARIES_UNKNOWN) colours.primaries = primaries;
    }
    // What the stream leaves open takes GStreamer's default for the picture's size: caps that
    // name part of a colorimetry are read back as the whole default, range included.
    GstVideoInfo defaults;
    gst_video_info_set_format(&defaults, format.format, guint(picture.width), guint(picture.height));
    if (colours.range == GST_VIDEO_COLOR_RANGE_UNKNOWN) colours.range = defaults.colorimetry.range;
    if (colours.matrix == GST_VIDEO_COLOR_MATRIX_UNKNOWN) colours.matrix = defaults.colorimetry.matrix;
    if (colours.transfer == GST_VIDEO_TRANSFER_UNKNOWN) colours.transfer = defaults.colorimetry.transfer;
    if (colours.primaries == GST_VIDEO_COLOR_PRIMARIES_UNKNOWN) colours.primaries = defaults.colorimetry.primaries;
    if (shape.aspectNum > 0 && shape.aspectDen > 0) {
        GST_VIDEO_INFO_PAR_N(&state->info) = shape.aspectNum;
        GST_VIDEO_INFO_PAR_D(&state->info) = shape.aspectDen;
    }
    gst_video_codec_state_unref(state);
    decoding.output = shape;
    decoding.negotiated = gst_video_decoder_negotiate(decoder);
    return decoding.negotiated;
}

void ReleaseStaleFrames(GstVideoDecoder* decoder, guint32 finished) {
    GList* frames = gst_video_decoder_get_frames(decoder);
    for (GList* link = frames; link; link = link->next) {
        auto* frame = static_cast<GstVideoCodecFrame*>(link->data);
        if (frame->system_frame_number + kStaleFrameAge < finished) gst_video_decoder_release_frame(decoder, frame);
        else gst_video_codec_frame_unref(frame);
    }
    g_list_free(frames);
}

// Hands one decoded picture downstream as the frame whose data it came from.
GstFlowReturn FinishPicture(GstVideoDecoder* decoder, const AVFrame& picture) {
    Decoding& decoding = DecodingOf(decoder);
    if (picture.pts == AV_NOPTS_VALUE) return GST_FLOW_OK;
    GstVideoCodecFrame* frame = gst_video_decoder_get_frame(decoder, int(picture.pts));
    if (!frame) return GST_FLOW_OK;
    ReleaseStaleFrames(decoder, frame->system_frame_number);
    const PictureFormat* format = FormatOf(picture.format);
    if (!format) {
        const char* name = av_get_pix_fmt_name(AVPixelFormat(picture.format));
        GST_ELEMENT_ERROR(decoder, STREAM, FORMAT, (nullptr), ("pictures in %s are not handed on", name ? name : "?"));
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    if (!NegotiateFor(decoder, picture, *format)) {
        // Tried again with the next picture; a seek's flush refuses caps too, and is no error.
        gst_pad_mark_reconfigure(GST_VIDEO_DECODER_SRC_PAD(decoder));
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_PAD_IS_FLUSHING(GST_VIDEO_DECODER_SRC_PAD(decoder)) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED;
    }
    GstVideoCodecState* state = gst_video_decoder_get_output_state(decoder);
    GstBuffer* wrapped = WrapPicture(picture, state->info);
    GstFlowReturn result = wrapped ? GST_FLOW_OK : GST_FLOW_ERROR;
    if (wrapped && decoding.wrapPictures) {
        frame->output_buffer = wrapped;
        wrapped = nullptr;
    } else if (wrapped) {
        result = CopyIntoOutput(decoder, frame, wrapped, state->info);
    }
    if (wrapped) gst_buffer_unref(wrapped);
    gst_video_codec_state_unref(state);
    if (result == GST_FLOW_ERROR)
        GST_ELEMENT_ERROR(decoder, STREAM, DECODE, (nullptr), ("a decoded picture could not be handed on"));
    if (result != GST_FLOW_OK) {
        gst_video_decoder_drop_frame(decoder, frame);
        return result;
    }
    return gst_video_decoder_finish_frame(decoder, frame);
}

// Takes every picture the codec has ready. `received` counts them.
GstFlowReturn ReceivePictures(GstVideoDecoder* decoder, int* received = nullptr) {
    Decoding& decoding = DecodingOf(decoder);
    AVFrame* picture = decoding.picture.get();
    for (;;) {
        const int result = avcodec_receive_frame(decoding.context.get(), picture);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return GST_FLOW_OK;
        if (result < 0) {
            GstFlowReturn flow = GST_FLOW_OK;
            GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, (nullptr), ("decoding failed (%d)", result), flow);
            return flow;
        }
        if (received) ++*received;
        const GstFlowReturn flow = FinishPicture(decoder, *picture);
        av_frame_unref(picture);
        if (flow != GST_FLOW_OK) return flow;
    }
}

// Sends what the codec still holds downstream; the codec takes new data afterwards.
GstFlowReturn DrainCodec(GstVideoDecoder* decoder) {
    Decoding& decoding = DecodingOf(decoder);
    if (!decoding.context) return GST_FLOW_OK;
    GstFlowReturn flow = GST_FLOW_OK;
    if (avcodec_send_packet(decoding.context.get(), nullptr) == 0) flow = ReceivePictures(decoder);
    avcodec_flush_buffers(decoding.context.get());
    return flow;
}

// ---- GstVideoDecoder's virtual methods ------------------------------------------------------

gboolean Start(GstVideoDecoder* decoder) {
    Decoding& decoding = DecodingOf(decoder);
    decoding.packet.reset(av_packet_alloc());
    decoding.picture.reset(av_frame_alloc());
    return decoding.packet && decoding.picture;
}

gboolean Stop(GstVideoDecoder* decoder) {
    Decoding& decoding = DecodingOf(decoder);
    decoding.context.reset();
    decoding.packet.reset();
    decoding.picture.reset();
    decoding.input.reset();
    decoding.negotiated = false;
    return TRUE;
}

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
    Decoding& decoding = DecodingOf(decoder);
    DrainCodec(decoder);
    decoding.context.reset();
    decoding.input.reset(gst_video_codec_state_ref(state));
    const AVCodec* codec = avcodec_find_decoder(CodecOf(gst_caps_get_structure(state->caps, 0)));
    if (!codec) return FALSE;
    decoding.context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = decoding.context.get();
    if (!context) return FALSE;
    if (state->codec_data) {
        GstMapInfo map;
        if (!gst_buffer_map(state->codec_data, &map, GST_MAP_READ)) return FALSE;
        context->extradata = static_cast<uint8_t*>(av_mallocz(map.size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context->extradata) {
            std::memcpy(context->extradata, map.data, map.size);
            context->extradata_size = int(map.size);
        }
        gst_buffer_unmap(state->codec_data, &map);
        if (!context->extradata) return FALSE;
    }
    context->thread_count = decoding.maxThreads.load();
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        GST_WARNING_OBJECT(decoder, "libavcodec could not open its %s decoder", codec->name);
        decoding.context.reset();
        return FALSE;
    }
    decoding.negotiated = false;
    return TRUE;
}

GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
    Decoding& decoding = DecodingOf(decoder);
    if (!decoding.context) {
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstMapInfo map;
    if (!gst_buffer_map(frame->input_buffer, &map, GST_MAP_READ)) {
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_FLOW_ERROR;
    }
    AVPacket* packet = decoding.packet.get();
    // Not reference-counted: the codec copies the data (with its padding) before it returns.
    packet->data = map.data;
    packet->size = int(map.size);
    packet->pts = frame->system_frame_number;
    if (GST_VIDEO_CODEC_FRAME_IS_SYNC_POINT(frame)) packet->flags |= AV_PKT_FLAG_KEY;
    int sent = avcodec_send_packet(decoding.context.get(), packet);
    GstFlowReturn flow = GST_FLOW_OK;
    // A full codec first gives what it holds, then takes the data.
    while (sent == AVERROR(EAGAIN) && flow == GST_FLOW_OK) {
        int received = 0;
        flow = ReceivePictures(decoder, &received);
        if (received == 0) break;
        sent = avcodec_send_packet(decoding.context.get(), packet);
    }
    av_packet_unref(packet);
    gst_buffer_unmap(frame->input_buffer, &map);
    if (flow != GST_FLOW_OK) {
        gst_video_decoder_release_frame(decoder, frame);
        return flow;
    }
    if (sent < 0) {
        gst_video_decoder_release_frame(decoder, frame);
        GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, (nullptr), ("the codec refused the data (%d)", sent), flow);
        return flow;
    }
    gst_video_codec_frame_unref(frame);  // the base class holds it until its picture comes
    return ReceivePictures(decoder);
}

gboolean Flush(GstVideoDecoder* decoder) {
    Decoding& decoding = DecodingOf(decoder);
    if (decoding.context) avcodec_flush_buffers(decoding.context.get());
    return TRUE;
}

gboolean DecideAllocation(GstVideoDecoder* decoder, GstQuery* query) {
    DecodingOf(decoder).wrapPictures = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return GST_VIDEO_DECODER_CLASS(pz_video_dec_parent_class)->decide_allocation(decoder, query);
}

// ---- GObject ---------------------------------------------------------------------------------

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    if (id == kPropMaxThreads) DecodingOf(GST_VIDEO_DECODER(object)).maxThreads = g_value_get_int(value);
    else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    if (id == kPropMaxThreads) g_value_set_int(value, DecodingOf(GST_VIDEO_DECODER(object)).maxThreads.load());
    else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void Finalize(GObject* object) {
    reinterpret_cast<PzVideoDec*>(object)->decoding.~Decoding();
    G_OBJECT_CLASS(pz_video_dec_parent_class)->finalize(object);
}

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-h264, stream-format = (string) { avc, avc3, byte-stream }, alignment = (string) au; "
                    "video/x-h265, stream-format = (string) { hvc1, hev1, byte-stream }, alignment = (string) au"));

GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ I420, Y42B, Y444, I420_10LE, I422_10LE, Y444_10LE, GRAY8, NV12 }")));

}  // namespace

static void pz_video_dec_class_init(PzVideoDecClass* klass) {
    GObjectClass* objects = G_OBJECT_CLASS(klass);
    objects->set_property = &SetProperty;
    objects->get_property = &GetProperty;
    objects->finalize = &Finalize;
    g_object_class_install_property(
        objects, kPropMaxThreads,
        g_param_spec_int("max-threads", "Maximum threads", "Threads decoding at most (0: as many as the codec chooses)",
                         0, 64, 0, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    GstElementClass* elements = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elements, &kSinkTemplate);
    gst_element_class_add_static_pad_template(elements, &kSrcTemplate);
    gst_element_class_set_static_metadata(elements, "H.264 and H.265 video decoder", "Codec/Decoder/Video",
                                          "Decodes H.264 and H.265 video with libavcodec into its own pictures",
                                          "Pelzora");

    GstVideoDecoderClass* decoders = GST_VIDEO_DECODER_CLASS(klass);
    decoders->start = &Start;
    decoders->stop = &Stop;
    decoders->set_format = &SetFormat;
    decoders->handle_frame = &HandleFrame;
    decoders->flush = &Flush;
    decoders->drain = &DrainCodec;
    decoders->finish = &DrainCodec;
    decoders->decide_allocation = &DecideAllocation;
}

static void pz_video_dec_init(PzVideoDec* self) {
    new (&self->decoding) Decoding();
    gst_video_decoder_set_packetized(GST_VIDEO_DECODER(self), TRUE);
    gst_video_decoder_set_needs_format(GST_VIDEO_DECODER(self), TRUE);
}

namespace {

// libavcodec's messages go to GStreamer's debug log, as every other element's do, instead of
// the program's standard error.
void ForwardCodecLog(void*, int level, const char* format, va_list arguments) {
    const GstDebugLevel debugLevel = level <= AV_LOG_ERROR     ? GST_LEVEL_ERROR
                                     : level <= AV_LOG_WARNING ? GST_LEVEL_WARNING
                                     : level <= AV_LOG_INFO    ? GST_LEVEL_INFO
                                     : level <= AV_LOG_VERBOSE ? GST_LEVEL_DEBUG
                                                               : GST_LEVEL_TRACE;
    if (debugLevel > gst_debug_category_get_threshold(pz_video_dec_debug)) return;
    gst_debug_log_valist(pz_video_dec_debug, debugLevel, __FILE__, "libavcodec", __LINE__, nullptr, format, arguments);
}

}  // namespace

gboolean AvVideoDecoder::Register(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(pz_video_dec_debug, kElementName, 0, "libavcodec video decoder");
    av_log_set_callback(&ForwardCodecLog);
    // Above the primary decoders of these formats, which decodebin would plug otherwise.
    return gst_element_register(plugin, kElementName, GST_RANK_PRIMARY + 10, pz_video_dec_get_type());
}

namespace {

gboolean InitPlugin(GstPlugin* plugin) { return AvVideoDecoder::Register(plugin); }

}  // namespace

// The loader finds the description by the module's file name, libpelzora-videodecoder.so.
#define PACKAGE "pelzora"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, pelzora_videodecoder,
                  "The program's own video decoder, on libavcodec", InitPlugin, "1.0", "Proprietary", "pelzora",
                  "pelzora")
