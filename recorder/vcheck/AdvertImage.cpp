#include "recorder/vcheck/AdvertImage.h"

#include <cstring>
#include <memory>

#include "recorder/gif/ImgSource.h"

using namespace ImgSource;

QImage AdvertImage::DecodeAdvertImage(const VersionCheckState& state) {
    if (state.info.advertCount < 1 || state.currentAdvert < 0 || state.currentAdvert >= state.info.advertCount)
        return {};
    return DecodeGif(state.info.adverts[static_cast<size_t>(state.currentAdvert)].picture);
}

QImage AdvertImage::DecodeGif(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return {};
    std::unique_ptr<CISIO, uint64_t (*)(CISIO*)> source(is5_OpenMemorySource(bytes.data(), bytes.size()),
                                                       is5_CloseSource);
    if (!source) return {};
    uint32_t width = 0, height = 0;
    int32_t transparent = -1;
    uint8_t palette[1024] = {};
    std::unique_ptr<void, void (*)(void*)> pixels(
        is5_ReadGIF(source.get(), &width, &height, &transparent, palette, 0), is5_FreeBlock);
    if (!pixels || is5_GetLastError() != 0 || width == 0 || height == 0) return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Indexed8);
    if (image.isNull()) return {};
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = qRgb(palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]);
    image.setColorTable(colours);
    // The decoder's rows are exactly `width` bytes, top row first.
    const auto* rows = static_cast<const uint8_t*>(pixels.get());
    for (uint32_t y = 0; y < height; ++y) std::memcpy(image.scanLine(static_cast<int>(y)), rows + size_t(y) * width, width);
    return image;
}
