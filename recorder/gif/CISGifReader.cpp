#include "recorder/gif/CISGifReader.h"

#include <cstring>

#include "recorder/gif/CISOutBufAllocator.h"
#include "recorder/gif/CISThreadContext.h"

namespace ImgSource {
namespace {

constexpr uint32_t kOutOfMemory = 1;
constexpr uint32_t kDataEnded = 3;
constexpr uint32_t kBadArgument = 5;
constexpr uint32_t kBadGif = 12;
constexpr uint32_t kCancelled = 14;

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;
constexpr int kStackSize = 8192;
constexpr uint32_t kPackedHeaderBytes = 40 + 256 * 4;

uint16_t Le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

struct ColourTable {
    uint32_t count = 0;
    uint8_t rgb[256 * 3] = {};
};

struct Frame {
    int32_t transparentIndex = -1;
    ColourTable globalTable;
    ColourTable localTable;
    uint32_t screenTableCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
};

// Reads a chain of data sub-blocks bit by bit, least significant bit first.
class CodeReader {
public:
    explicit CodeReader(CISIO& source) : source_(source) {}
    // The next code of `bits` bits, or -1 at the end of the data.
    int Next(int bits) {
        while (count_ < bits) {
            if (left_ == 0 && !NextBlock()) return -1;
            uint8_t byte;
            if (!source_.ReadExact(&byte, 1)) return ended(), -1;
            --left_;
            buffer_ |= uint32_t(byte) << count_;
            count_ += 8;
        }
        int code = int(buffer_ & ((1u << bits) - 1));
        buffer_ >>= bits;
        count_ -= bits;
        return code;
    }

private:
    bool NextBlock() {
        if (ended_) return false;
        uint8_t length;
        if (!source_.ReadExact(&length, 1) || length == 0) return ended(), false;
        left_ = length;
        return true;
    }
    void ended() { ended_ = true; }

    CISIO& source_;
    uint32_t buffer_ = 0;
    int count_ = 0;
    int left_ = 0;
    bool ended_ = false;
};

bool SkipSubBlocks(CISIO& source) {
    for (;;) {
        uint8_t length;
        if (!source.ReadExact(&length, 1)) return false;
        if (length == 0) return true;
        uint8_t skipped[255];
        if (!source.ReadExact(skipped, length)) return false;
    }
}

bool ReadColourTable(CISIO& source, ColourTable& table, uint32_t count) {
    table.count = count;
    return source.ReadExact(table.rgb, size_t(count) * 3);
}

// Extensions before the image: the graphic control's transparency is all that is kept.
bool ReadExtension(CISIO& source, Frame& frame) {
    uint8_t label;
    if (!source.ReadExact(&label, 1)) return false;
    if (label == 0xF9) {
        uint8_t length;
        if (!source.ReadExact(&length, 1)) return false;
        if (length == 0) return true;
        uint8_t block[255];
        if (!source.ReadExact(block, length)) return false;
        if (length >= 4) frame.transparentIndex = (block[0] & 1) ? block[3] : -1;
    }
    // Comments, application blocks (a loop count nobody here uses) and others are skipped.
    return SkipSubBlocks(source);
}

// Where the pixels of the image go, row by row in the order the GIF delivers them.
class PixelSink {
public:
    PixelSink(uint8_t* rows, uint64_t rowLength, const Frame& frame, bool bottomUp, uint32_t bound)
        : rows_(rows), rowLength_(rowLength), frame_(frame), bottomUp_(bottomUp), bound_(bound) {}

    bool done() const { return rowsDone_ == frame_.height; }
    bool outOfRange() const { return outOfRange_; }
    // Puts one pixel; true when it completed a row.
    bool Put(uint8_t value) {
        if (done()) return false;
        if (value > bound_) outOfRange_ = true;
        uint32_t target = bottomUp_ ? frame_.height - 1 - row_ : row_;
        rows_[uint64_t(target) * rowLength_ + column_] = value;
        if (++column_ < frame_.width) return false;
        column_ = 0;
        ++rowsDone_;
        NextRow();
        return true;
    }
    uint32_t rowsDone() const { return rowsDone_; }

private:
    void NextRow() {
        if (!frame_.interlaced) {
            ++row_;
            return;
        }
        static const uint32_t start[4] = {0, 4, 2, 1};
        static const uint32_t step[4] = {8, 8, 4, 2};
        row_ += step[pass_];
        while (row_ >= frame_.height && pass_ < 3) row_ = start[++pass_];
    }

    uint8_t* rows_;
    uint64_t rowLength_;
    const Frame& frame_;
    bool bottomUp_;
    uint32_t bound_;
    uint32_t row_ = 0;
    uint32_t column_ = 0;
    uint32_t rowsDone_ = 0;
    int pass_ = 0;
    bool outOfRange_ = false;
};

// The LZW decoder of GIF89a. Returns the error that stopped it, 0 when the image is whole.
uint32_t DecodePixels(CISIO& source, PixelSink& sink, uint32_t height) {
    uint8_t minimumBits;
    if (!source.ReadExact(&minimumBits, 1)) return kDataEnded;
    if (minimumBits < 1 || minimumBits > kMaxCodeBits - 1) return kBadGif;

    CISThreadContext& context = CISThreadContext::Current();
    const int clear = 1 << minimumBits;
    const int end = clear + 1;
    static thread_local uint16_t prefix[kTableSize];
    static thread_local uint8_t suffix[kTableSize];
    static thread_local uint8_t stack[kStackSize];
    for (int i = 0; i < clear; ++i) suffix[i] = uint8_t(i);

    CodeReader codes(source);
    int bits = minimumBits + 1;
    int next = clear + 2;
    int previous = -1;
    uint8_t first = 0;
    while (!sink.done()) {
        int code = codes.Next(bits);
        if (code < 0) return kBadGif;
        if (code == clear) {
            bits = minimumBits + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return sink.done() ? 0 : kBadGif;

        int top = 0;
        if (previous < 0) {
            if (code >= clear) return kBadGif;
            first = uint8_t(code);
            stack[top++] = first;
        } else {
            int walk = code;
            if (code >= next) {
                if (code > next) return kBadGif;
                stack[top++] = first;
                walk = previous;
            }
            while (walk >= clear) {
                if (top >= kStackSize || prefix[walk] == walk) return kBadGif;
                stack[top++] = suffix[walk];
                walk = prefix[walk];
            }
            if (top >= kStackSize) return kBadGif;
            first = uint8_t(walk);
            stack[top++] = first;
            // An encoder that lets the table fill up without a clear code ends the image here.
            if (next >= kTableSize) return kBadGif;
            prefix[next] = uint16_t(previous);
            suffix[next] = first;
            ++next;
            if (next == (1 << bits) && bits < kMaxCodeBits) ++bits;
        }
        previous = code;
        while (top > 0) {
            if (!sink.Put(stack[--top])) continue;
            if (context.progressCallback && context.callDepth == 1 &&
                context.progressCallback(sink.rowsDone(), height, context.progressUser) == 0)
                return kCancelled;
        }
    }
    return 0;
}

// The palette as blue, green, red, alpha; alpha 0 for the transparent index (index 0 when
// there is none). Entries beyond the table stay as they were.
void FillPalette(uint8_t* palette, const ColourTable& table, int32_t transparentIndex) {
    const uint32_t clearIndex = transparentIndex >= 0 ? uint32_t(transparentIndex) : 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        palette[4 * i + 0] = table.rgb[3 * i + 2];
        palette[4 * i + 1] = table.rgb[3 * i + 1];
        palette[4 * i + 2] = table.rgb[3 * i + 0];
        palette[4 * i + 3] = i == clearIndex ? 0 : 255;
    }
}

void FillPackedHeader(uint8_t* block, const Frame& frame, uint64_t imageSize) {
    const uint32_t words[10] = {40, frame.width, frame.height, 1u | 8u << 16, 0, uint32_t(imageSize), 0, 0, 256, 0};
    std::memcpy(block, words, sizeof words);
}

}  // namespace

CISGifReader::Result CISGifReader::Read(CISIO& source, uint32_t flags, uint8_t* palette) {
    Result result;
    Frame frame;
    uint8_t header[13];
    if (!source.ReadExact(header, 6) || std::memcmp(header, "GIF", 3) != 0 ||
        (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0) ||
        !source.ReadExact(header + 6, 7) || Le16(header + 6) == 0 || Le16(header + 8) == 0)
        return result.error = kBadGif, result;
    frame.screenTableCount = 2u << (header[10] & 7);
    if ((header[10] & 0x80) && !ReadColourTable(source, frame.globalTable, frame.screenTableCount))
        return result.error = kBadGif, result;
    if ((flags & kPackedBitmap) && (flags & kPadRows)) return result.error = kBadArgument, result;

    for (;;) {
        uint8_t introducer;
        if (!source.ReadExact(&introducer, 1)) return result.error = kDataEnded, result;
        if (introducer == 0x2C) break;
        if (introducer == 0x21 && !ReadExtension(source, frame)) return result.error = kDataEnded, result;
    }

    uint8_t descriptor[9];
    if (!source.ReadExact(descriptor, 9)) return result.error = kDataEnded, result;
    frame.width = Le16(descriptor + 4);
    frame.height = Le16(descriptor + 6);
    if (frame.width == 0 || frame.height == 0) return result.error = kBadGif, result;
    if ((descriptor[8] & 0x80) && !ReadColourTable(source, frame.localTable, 1u << ((descriptor[8] & 7) + 1)))
        return result.error = kBadGif, result;
    frame.interlaced = (descriptor[8] & 0x40) != 0;
    const ColourTable& table = frame.localTable.count ? frame.localTable : frame.globalTable;

    uint64_t rowLength = frame.width;
    if (flags & kPackedBitmap) rowLength = (uint64_t(frame.width) * 8 + 31) / 32 * 4;
    if (flags & kPadRows) rowLength = (uint64_t(frame.width) + 3) / 4 * 4;
    const uint64_t imageSize = rowLength * frame.height;
    const uint64_t headerBytes = (flags & kPackedBitmap) ? kPackedHeaderBytes : 0;
    CISOutBufAllocator allocator;
    auto block = static_cast<uint8_t*>(allocator.Allocate(imageSize + headerBytes));
    if (!block) return result.error = kOutOfMemory, result;
    if (allocator.fromCallbacks()) std::memset(block, 0, size_t(imageSize + headerBytes));
    if (flags & kPackedBitmap) FillPackedHeader(block, frame, imageSize);

    // Pixel values are checked against the table in use; a picture with only a local table
    // would otherwise be bounded by the screen's unused count.
    const uint32_t bound = table.count ? table.count : frame.screenTableCount;
    PixelSink sink(block + headerBytes, rowLength, frame, (flags & kPackedBitmap) != 0, bound);
    uint32_t error = DecodePixels(source, sink, frame.height);
    if (error == 0 && sink.outOfRange()) error = kBadGif;

    uint8_t* colours = (flags & kPackedBitmap) ? block + 40 : palette;
    if (colours) FillPalette(colours, table, frame.transparentIndex);
    result.block = block;
    result.width = frame.width;
    result.height = frame.height;
    result.transparentIndex = frame.transparentIndex;
    result.error = error;
    return result;
}

}  // namespace ImgSource
