#include "tests/effects/glimmet/GlimmetTestFrames.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

FreshGlimmet::FreshGlimmet() {
    static std::atomic<int> copies{0};
    const std::string copy = folder_.file("libglimmet-" + std::to_string(copies++) + ".so");
    std::filesystem::copy_file(testsupport::BuildDir() + "/bin/libglimmet.so", copy);
    binding_ = std::make_unique<CGlimmetLibrary>(copy, testsupport::BuildDir() + "/data/effect_data");
}

Frame IndexFrame(int width, int height) {
    Frame frame(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.view().row(y);
        for (int x = 0; x < frame.stride(); ++x) row[x] = kPadding;
        for (int x = 0; x < width; ++x) {
            const int index = y * width + x;
            row[x * 3] = static_cast<uint8_t>(index);
            row[x * 3 + 1] = static_cast<uint8_t>(index >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(index >> 16);
        }
    }
    return frame;
}

bool PaddingIsUntouched(const Frame& frame) {
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* row = frame.view().row(y);
        for (int x = frame.width() * 3; x < frame.stride(); ++x) {
            if (row[x] != kPadding) return false;
        }
    }
    return true;
}

bool IsMirroredIndexFrame(const Frame& frame) {
    const int width = frame.width();
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            // In place from left to right: with an odd width the column after the middle reads
            // the middle column after it was written, and so keeps its own value.
            int source = x < width / 2 ? x : width - x;
            if (width % 2 == 1 && x == width / 2 + 1) source = x;
            if (PixelIndex(frame.view().pixel(x, y)) != y * width + source) return false;
        }
    }
    return PaddingIsUntouched(frame);
}

bool SameBytes(const Frame& a, const Frame& b) {
    return a.byteSize() == b.byteSize() && std::equal(a.data(), a.data() + a.byteSize(), b.data());
}
