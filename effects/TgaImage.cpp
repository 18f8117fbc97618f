#include "effects/TgaImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/SafeFile.h"

namespace {

constexpr int kUncompressed = 2;
constexpr int kRunLength = 10;

// One file pixel (B,G,R[,A]) as R,G,B[,A].
void StorePixel(const uint8_t* source, uint8_t* target, int pixelBytes) {
    target[0] = source[2];
    target[1] = source[1];
    target[2] = source[0];
    if (pixelBytes == 4) target[3] = source[3];
}

}  // namespace

bool TgaImage::Decode(const uint8_t* bytes, size_t size) {
    pixels_.clear();
    width_ = height_ = bitsPerPixel_ = 0;
    if (!bytes || size < kHeaderSize) return false;
    const int idLength = bytes[0], type = bytes[2];
    width_ = bytes[12] | (bytes[13] << 8);
    height_ = bytes[14] | (bytes[15] << 8);
    bitsPerPixel_ = bytes[16];
    if ((type != kUncompressed && type != kRunLength) || width_ <= 0 || height_ <= 0 ||
        (bitsPerPixel_ != 24 && bitsPerPixel_ != 32))
        return false;
    const size_t start = kHeaderSize + size_t(idLength);
    if (start > size) return false;
    const int pixelBytes = bitsPerPixel_ / 8;
    const size_t pixelCount = size_t(width_) * size_t(height_);
    const uint8_t* data = bytes + start;
    const size_t available = size - start;
    // Checked before allocating: the data must be there (uncompressed) or the size sane.
    if (type == kUncompressed ? pixelCount * pixelBytes > available : int64_t(pixelCount) > kMaxPixels) return false;
    try {
        pixels_.resize(pixelCount * pixelBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (type == kRunLength) return DecodeRunLength(data, available, pixelCount, pixelBytes);
    for (size_t i = 0; i < pixelCount; ++i) StorePixel(data + i * pixelBytes, pixels_.data() + i * pixelBytes, pixelBytes);
    return true;
}

bool TgaImage::DecodeRunLength(const uint8_t* data, size_t size, size_t pixelCount, int pixelBytes) {
    size_t read = 0, stored = 0;
    while (stored < pixelCount) {
        if (read >= size) break;
        const int header = data[read++];
        const bool run = header & 0x80;
        // A run stores its one pixel header - 127 times; a raw packet has header + 1 pixels.
        const size_t count = run ? size_t(header - 127) : size_t(header + 1);
        const size_t needed = run ? size_t(pixelBytes) : count * pixelBytes;
        if (stored + count > pixelCount || needed > size - read) break;
        for (size_t i = 0; i < count; ++i)
            StorePixel(data + read + (run ? 0 : i * pixelBytes), pixels_.data() + (stored + i) * pixelBytes, pixelBytes);
        read += needed;
        stored += count;
    }
    if (stored == pixelCount) return true;
    pixels_.clear();
    return false;
}

bool TgaImage::Load(const std::string& path) {
    pixels_.clear();
    width_ = height_ = bitsPerPixel_ = 0;
    std::string bytes;
    try {
        if (!platform::ReadWholeFile(path, bytes, size_t(kMaxFileBytes))) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
