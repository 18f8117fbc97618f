#pragma once
// A video compressor chosen by four-character code, over libavcodec: frames of the capture
// format (bottom-up bitmaps) go through libswscale into the encoder's pixel format, one
// packet comes back per frame. Only encoders without delay are used (no frame threads, no
// B-frames), so every frame gives its packet at once. "DIB " means no compressor.
// The user-interface thread (the recording's writer).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recorder/capture/CaptureFormat.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class VideoCompressor {
public:
    struct Packet {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        bool keyFrame = false;
    };

    ~VideoCompressor();

    // The compressor for `fourcc`; nothing when the table has none ("DIB ", or a code such
    // as "MRLE" that has no encoder here).
    static std::unique_ptr<VideoCompressor> Open(uint32_t fourcc);
    // Whether the table knows `fourcc` (all but "DIB ").
    static bool Known(uint32_t fourcc);
    // The table's codes, in its order.
    static std::vector<uint32_t> TableCodes();
    // libavcodec's name of the encoder for `fourcc`; empty when the table has none.
    static std::string EncoderName(uint32_t fourcc);
    // The capture bit count the compressor takes (Start converts from it).
    static int InputBits(uint32_t fourcc, int captureBits);

    // Starts compressing frames of `input` with quality lQ (0..10000) and a key frame every
    // `keyFrames` frames; false when the encoder refuses.
    bool Start(const CaptureFormat& input, int quality, int keyFrames);
    // The stream format of the compressed frames: a bitmap header naming the code, followed by
    // the encoder's global header when it has one.
    std::vector<uint8_t> OutputFormat() const;
    // Compresses one frame; a packet without data on failure. Valid until the next call.
    Packet Compress(const uint8_t* bits);

    struct Codec;  // a row of the table

private:
    VideoCompressor() = default;

    const Codec* codec_ = nullptr;
    uint32_t fourcc_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    CaptureFormat input_;
    int64_t frameNumber_ = 0;
};

// The MJPEG scale for lQ: 2 + (10000 − lQ) × 29 / 10000.
int QualityToQscale(int quality);
