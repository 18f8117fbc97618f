#include "recorder/pages/CompressorList.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>

#include "recorder/avi/AviFormat.h"
#include "recorder/capture/CaptureFormat.h"
#include "recorder/capture/VideoCompressor.h"
#include "recorder/pages/PageHost.h"

namespace {

constexpr int kStringByDepth = 134, kStringNoCompression = 135;

// Whether the compressor for `code` opens for `format` and compresses a black frame of it.
bool Accepts(uint32_t code, const CaptureFormat& format) {
    std::unique_ptr<VideoCompressor> compressor = VideoCompressor::Open(code);
    if (!compressor) return false;
    CaptureFormat input = format;
    input.SetBits(VideoCompressor::InputBits(code, format.bits()));
    if (!compressor->Start(input, 8500, 100)) return false;
    const std::vector<uint8_t> frame(input.imageSize, 0);
    return compressor->Compress(frame.data()).data != nullptr;
}

std::string Description(uint32_t code) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(VideoCompressor::EncoderName(code).c_str());
    return encoder && encoder->long_name ? encoder->long_name : VideoCompressor::EncoderName(code);
}

}  // namespace

std::vector<CompressorEntry> CompressorList::Build(PageHost& host, int width, int height, int maxBpp) {
    std::vector<CompressorEntry> entries{{host.LoadString(kStringByDepth), 0}};
    if (width > 0 && height > 0) {
        const CaptureFormat format = BuildCaptureBitmapInfo(width, height, kScreenBits, maxBpp);
        for (uint32_t code : VideoCompressor::TableCodes())
            if (Accepts(code, format)) entries.push_back({Description(code), code});
    }
    entries.push_back({host.LoadString(kStringNoCompression), avi::FourCC("DIB ")});
    return entries;
}

bool CompressorList::HasOptions(uint32_t code) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(VideoCompressor::EncoderName(code).c_str());
    if (!encoder || !encoder->priv_class) return false;
    const AVClass* options = encoder->priv_class;
    for (const AVOption* option = nullptr; (option = av_opt_next(&options, option));)
        if (option->type != AV_OPT_TYPE_CONST) return true;
    return false;
}

std::string CompressorList::ListText(const CompressorEntry& entry) {
    if (entry.code == 0 || entry.code == avi::FourCC("DIB ")) return entry.text;
    return entry.text + " (" + std::string(reinterpret_cast<const char*>(&entry.code), 4) + ")";
}

std::string CompressorList::AutomationText(const CompressorEntry& entry) {
    std::string text(reinterpret_cast<const char*>(&entry.code), 4);
    text += "*" + entry.text;
    return text.substr(0, text.find('\0'));
}
