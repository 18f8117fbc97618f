#include "recorder/capture/VideoCompressor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "platform/DiagnosticLog.h"

struct VideoCompressor::Codec {
    const char* fourcc;
    const char* encoder;
    AVPixelFormat pixelFormat;
    int bitCount;  // of the compressed stream's header
    bool qscale;   // quality as a quantiser scale; else as x264's rate factor
};

// The table of compressors: the codes a file page offers, the encoder that Debian's FFmpeg
// has for each, and the pixel format that encoder takes.
namespace {

using Codec = VideoCompressor::Codec;

const Codec kCodecs[] = {
    {"MJPG", "mjpeg", AV_PIX_FMT_YUVJ420P, 24, true},
    {"MSVC", "msvideo1", AV_PIX_FMT_RGB555LE, 16, true},
    {"CRAM", "msvideo1", AV_PIX_FMT_RGB555LE, 16, true},
    {"XVID", "mpeg4", AV_PIX_FMT_YUV420P, 24, true},
    {"FMP4", "mpeg4", AV_PIX_FMT_YUV420P, 24, true},
    {"H264", "libx264", AV_PIX_FMT_YUV420P, 24, false},
    {"FFV1", "ffv1", AV_PIX_FMT_BGR0, 32, false},
    {"HFYU", "huffyuv", AV_PIX_FMT_YUV422P, 24, false},
};

uint32_t CodeOf(const char* text) {
    uint32_t code;
    std::memcpy(&code, text, 4);
    return code;
}

const Codec* FindCodec(uint32_t fourcc) {
    for (const Codec& codec : kCodecs)
        if (CodeOf(codec.fourcc) == fourcc) return &codec;
    return nullptr;
}

AVPixelFormat CapturePixelFormat(int bits) {
    switch (bits) {
        case 32: return AV_PIX_FMT_BGR0;
        case 24: return AV_PIX_FMT_BGR24;
        case 16: return AV_PIX_FMT_RGB555LE;
        default: return AV_PIX_FMT_PAL8;
    }
}

}  // namespace

int QualityToQscale(int quality) {
    quality = std::clamp(quality, 0, 10000);
    return 2 + (10000 - quality) * 29 / 10000;
}

VideoCompressor::~VideoCompressor() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool VideoCompressor::Known(uint32_t fourcc) { return FindCodec(fourcc) != nullptr; }

std::vector<uint32_t> VideoCompressor::TableCodes() {
    std::vector<uint32_t> codes;
    for (const Codec& codec : kCodecs) codes.push_back(CodeOf(codec.fourcc));
    return codes;
}

std::string VideoCompressor::EncoderName(uint32_t fourcc) {
    const Codec* codec = FindCodec(fourcc);
    return codec ? codec->encoder : "";
}

int VideoCompressor::InputBits(uint32_t fourcc, int captureBits) {
    // Video 1 takes 24-bit frames from a 32-bit screen, as its frames are 16-bit anyway.
    if (captureBits == 32 && (fourcc == avi::FourCC("MSVC") || fourcc == avi::FourCC("CRAM"))) return 24;
    return captureBits;
}

std::unique_ptr<VideoCompressor> VideoCompressor::Open(uint32_t fourcc) {
    // libswscale warns about the JPEG pixel formats on every start; errors still show.
    av_log_set_level(AV_LOG_ERROR);
    const Codec* codec = FindCodec(fourcc);
    if (!codec || !avcodec_find_encoder_by_name(codec->encoder)) return nullptr;
    std::unique_ptr<VideoCompressor> compressor(new VideoCompressor);
    compressor->codec_ = codec;
    compressor->fourcc_ = fourcc;
    return compressor;
}

bool VideoCompressor::Start(const CaptureFormat& input, int quality, int keyFrames) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec_->encoder);
    context_ = avcodec_alloc_context3(encoder);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) return false;
    input_ = input;
    context_->width = input.width();
    context_->height = input.height();
    context_->pix_fmt = codec_->pixelFormat;
    context_->time_base = {1, 1000};
    context_->gop_size = std::max(1, keyFrames);
    context_->max_b_frames = 0;
    context_->thread_count = 1;
    context_->codec_tag = fourcc_;
    context_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    const int qscale = QualityToQscale(quality);
    if (codec_->qscale) {
        context_->flags |= AV_CODEC_FLAG_QSCALE;
        context_->global_quality = qscale * FF_QP2LAMBDA;
        context_->qmin = context_->qmax = qscale;
    } else if (std::strcmp(codec_->encoder, "libx264") == 0) {
        av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
        av_opt_set_double(context_->priv_data, "crf", (10000 - std::clamp(quality, 0, 10000)) * 51 / 10000.0, 0);
    }
    if (avcodec_open2(context_, encoder, nullptr) < 0) return false;
    frame_->format = codec_->pixelFormat;
    frame_->width = input.width();
    frame_->height = input.height();
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    scaler_ = sws_getContext(input.width(), input.height(), CapturePixelFormat(input.bits()), input.width(),
                             input.height(), codec_->pixelFormat, SWS_POINT, nullptr, nullptr, nullptr);
    return scaler_ != nullptr;
}

std::vector<uint8_t> VideoCompressor::OutputFormat() const {
    avi::BitmapInfoHeader header;
    header.biWidth = input_.width();
    header.biHeight = input_.height();
    header.biBitCount = uint16_t(codec_->bitCount);
    header.biCompression = fourcc_;
    header.biSizeImage = uint32_t(std::min<uint64_t>(DibStride(input_.width(), 24) * input_.height(), UINT32_MAX));
    // The encoder's global header (HuffYUV's tables, for one) follows the bitmap header, which
    // counts it in its size, as readers of the format expect.
    const size_t extra = context_ && context_->extradata ? size_t(context_->extradata_size) : 0;
    header.biSize = uint32_t(sizeof(header) + extra);
    std::vector<uint8_t> bytes(sizeof(header) + extra);
    std::memcpy(bytes.data(), &header, sizeof(header));
    if (extra) std::memcpy(bytes.data() + sizeof(header), context_->extradata, extra);
    return bytes;
}

VideoCompressor::Packet VideoCompressor::Compress(const uint8_t* bits) {
    if (av_frame_make_writable(frame_) < 0) return {};
    // The bottom row first with a negative stride: the encoder sees the picture top-down.
    const uint8_t* source[4] = {bits + uint64_t(input_.height() - 1) * input_.stride, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {-int(input_.stride), 0, 0, 0};
    if (input_.bits() <= 8) source[1] = reinterpret_cast<const uint8_t*>(input_.colorTable.data());
    sws_scale(scaler_, source, sourceStride, 0, input_.height(), frame_->data, frame_->linesize);
    frame_->pts = frameNumber_++;
    if (codec_->qscale) frame_->quality = context_->global_quality;
    frame_->pict_type = AV_PICTURE_TYPE_NONE;
    av_packet_unref(packet_);
    if (avcodec_send_frame(context_, frame_) < 0 || avcodec_receive_packet(context_, packet_) < 0) {
        platform::LogLine(0, "Zorvex2: the %s encoder gave no data for a frame\n", codec_->encoder);
        return {};
    }
    return {packet_->data, uint32_t(packet_->size), (packet_->flags & AV_PKT_FLAG_KEY) != 0};
}
