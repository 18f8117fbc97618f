#include "recorder/capture/CaptureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int SupportedBits(int bits) {
    if (bits >= 32) return 32;
    if (bits >= 24) return 24;
    if (bits >= 16) return 16;
    return 8;
}

std::vector<uint32_t> FixedPalette() {
    std::vector<uint32_t> table(256);
    for (uint32_t index = 0; index < 256; ++index) {
        const uint32_t red = (index >> 5) * 255 / 7, green = ((index >> 2) & 7) * 255 / 7, blue = (index & 3) * 255 / 3;
        table[index] = blue | green << 8 | red << 16;
    }
    return table;
}

}  // namespace

int ScreenCaptureBits(int depth) { return depth == 15 || depth == 16 ? 24 : kScreenBits; }

std::string ScreenDepthProblem(int depth) {
    if (depth <= 0 || depth >= 15) return {};
    return "The screen's colour depth is " + std::to_string(depth) +
           " bits; only screens of 15 bits or more can be recorded.";
}

uint64_t DibStride(int64_t width, int bits) { return uint64_t((width * bits / 8 + 3) / 4) * 4; }

std::vector<uint8_t> CaptureFormat::Bytes() const {
    std::vector<uint8_t> bytes(sizeof(header) + 4 * colorTable.size());
    std::memcpy(bytes.data(), &header, sizeof(header));
    if (!colorTable.empty()) std::memcpy(bytes.data() + sizeof(header), colorTable.data(), 4 * colorTable.size());
    return bytes;
}

void CaptureFormat::SetBits(int bits) {
    header.biBitCount = static_cast<uint16_t>(bits);
    colorTable = bits <= 8 ? FixedPalette() : std::vector<uint32_t>{};
    header.biClrUsed = static_cast<uint32_t>(colorTable.size());
    stride = static_cast<uint32_t>(DibStride(header.biWidth, bits));
    imageSize = uint64_t(stride) * uint64_t(header.biHeight);
    header.biSizeImage = static_cast<uint32_t>(imageSize);
}

CaptureFormat BuildCaptureBitmapInfo(int width, int height, int screenBits, int maxBpp) {
    int bits = screenBits;
    if (maxBpp != 0 && maxBpp < bits) bits = maxBpp;
    CaptureFormat format;
    format.header.biWidth = width;
    format.header.biHeight = height;
    format.header.biCompression = avi::kBiRgb;
    format.SetBits(SupportedBits(bits));
    return format;
}

StreamRate VideoStreamRate(double framesPerSecond) {
    uint32_t scale = 1000;
    while (scale < 1'000'000'000 && framesPerSecond * scale < 1000) scale *= 10;
    const double rate = std::clamp(std::round(framesPerSecond * scale), 1.0, 4294967295.0);
    return {uint32_t(rate), scale};
}
