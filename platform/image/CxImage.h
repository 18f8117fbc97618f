#pragma once
// A picture as the program's callers hold it: a device-independent bitmap of 24-bit B,G,R
// pixels, the first stored row being the bottom row, each row padded to a multiple of 4 bytes,
// with an optional alpha channel kept apart (one byte a pixel, rows in the same order).
// Decoding, encoding and text go through Qt's image classes, hidden in the source file.
//
// Threads: an object is used by one thread at a time; any thread may use its own objects.
// DrawString and Draw need the application object (fonts); Draw paints with the caller's
// painter, on that painter's thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
class QPainter;
namespace platform {
class OutsideFile;
}

class CxImage {
public:
    // Format codes.
    static constexpr uint32_t kFormatUnknown = 0;  // detect from the content
    static constexpr uint32_t kFormatJpeg = 3;
    static constexpr uint32_t kFormatPng = 4;

    // Pictures above either bound are refused before they are decoded.
    static constexpr int kMaxSide = 30000;
    static constexpr int64_t kMaxPixels = 60'000'000;
    // The most memory the decoder may take for one picture, and all frames kept together.
    static constexpr int kDecoderLimitMegabytes = 512;
    static constexpr int64_t kMaxFrameBytes = int64_t(512) << 20;

    // Resample modes.
    static constexpr int kResampleNearest = 1;
    static constexpr int kResampleBicubic = 2;

    explicit CxImage(uint32_t imageType = kFormatUnknown);
    CxImage(const std::string& path, uint32_t imageType);
    CxImage(const uint8_t* bytes, size_t size, uint32_t imageType);
    // A whole copy, alpha included (the flags say which parts; the selection does not exist).
    CxImage(const CxImage& source, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
    CxImage& operator=(const CxImage& source);
    CxImage(CxImage&&) noexcept;
    CxImage& operator=(CxImage&&) noexcept;
    ~CxImage();

    // Reads a file or a picture in memory. The dimensions are checked before decoding, so a
    // huge or damaged picture fails with a reason in GetLastError and leaves the object empty.
    // With SetRetreiveAllFrames the frames of an animation are kept; SetFrame picks the one
    // that becomes the pixels.
    // A path is opened as a file from outside (platform/OutsideFile): a named pipe or a
    // folder fails at once. The second form decodes a file the caller opened and checked.
    bool Load(const std::string& path, uint32_t imageType = kFormatUnknown);
    bool Load(const platform::OutsideFile& file, uint32_t imageType = kFormatUnknown);
    bool Decode(const uint8_t* bytes, size_t size, uint32_t imageType = kFormatUnknown);
    bool Copy(const CxImage& source, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
    // JPEG or PNG (PNG with the alpha channel), written safely. False for other formats.
    // `rebuildable`: a file made again when lost, not flushed to disk (see SafeFile).
    bool Save(const std::string& path, uint32_t imageType, bool rebuildable = false) const;
    // The bytes Save would write. False for other formats.
    bool Encode(std::string& bytes, uint32_t imageType) const;

    bool IsValid() const { return width_ > 0 && height_ > 0; }
    uint32_t GetWidth() const { return static_cast<uint32_t>(width_); }
    uint32_t GetHeight() const { return static_cast<uint32_t>(height_); }
    uint16_t GetBpp() const { return IsValid() ? 24 : 0; }
    // Bytes of one stored row (3·width rounded up to 4).
    uint32_t GetEffWidth() const { return static_cast<uint32_t>(Stride()); }
    // The stored row `row` (0: the first stored, the bottom of the picture); null when empty.
    uint8_t* GetBits(uint32_t row = 0);
    const uint8_t* GetBits(uint32_t row = 0) const;
    // The 40-byte bitmap header followed by the pixels, and its size in bytes.
    uint8_t* GetDIB() { return IsValid() ? dib_.data() : nullptr; }
    uint32_t GetSize() const { return IsValid() ? static_cast<uint32_t>(dib_.size()) : 0; }
    // The pixels are always 24 bits: true for 24 and below.
    bool IncreaseBpp(uint32_t bitsPerPixel) const { return bitsPerPixel <= 24; }

    // Copies `pixels` (24-bit B,G,R or 32-bit B,G,R,A rows of `bytesPerLine`); the first row
    // given becomes the first stored unless `flipImage` is set. 32-bit input keeps its alpha.
    bool CreateFromArray(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                         uint32_t bytesPerLine, bool flipImage);

    // Scales to the new size: mode 1 the nearest pixel, 2 bicubic (edge pixels repeated). In
    // place, or into `output` when given.
    bool Resample(int newWidth, int newHeight, int mode = kResampleNearest, CxImage* output = nullptr);
    // Bicubic with edge pixels repeated, whatever the method numbers say.
    bool Resample2(int newWidth, int newHeight, int interpolation = 5, int overflow = 5, CxImage* output = nullptr,
                   bool disableAveraging = false);
    // Upside down; the alpha channel too unless told otherwise.
    bool Flip(bool flipSelection = false, bool flipAlpha = true);
    void SwapRGB2BGR();

    bool AlphaIsValid() const { return !alpha_.empty(); }
    // Adds an opaque alpha channel (keeps an existing one).
    bool AlphaCreate();
    void AlphaDelete() { alpha_.clear(); }
    // Alpha of the stored row `row`; null without alpha.
    uint8_t* AlphaGetPointer(uint32_t x = 0, uint32_t row = 0);

    // R,G,B,A, width × height × 4 bytes, bottom row first (top row first with flipY).
    bool Encode2RGBA(std::vector<uint8_t>& buffer, bool flipY = false) const;

    // Paints the picture stretched into (x, y, cx, cy) of the painter (cx, cy of -1: its own
    // size), alpha blended over what is there; smooth scaling when asked.
    bool Draw(QPainter* painter, int x, int y, int cx = -1, int cy = -1, bool smooth = false) const;
    // Writes text into the pixels: (x, y) is the top-left corner of the text in picture
    // coordinates (y down from the top), `colour` is 0x00BBGGRR, `size` the font's height in
    // pixels, `weight` 100..900 (400 normal, 700 bold). With `setAlpha` the text's pixels
    // also become opaque in an existing alpha channel.
    bool DrawString(int x, int y, const std::string& text, uint32_t colour, const std::string& face, int size,
                    int weight, bool italic, bool underline, bool setAlpha);

    // Before Load: keep every frame of an animation; read frame `frame` into the pixels.
    void SetRetreiveAllFrames(bool retrieveAll) { retrieveAllFrames_ = retrieveAll; }
    // Pictures wider than this are decoded at this width, keeping their shape (a JPEG
    // decoder scales while it decodes); 0, the default, decodes at full size.
    void SetDecodeWidth(int width) { decodeWidth_ = width; }
    void SetFrame(int frame) { frame_ = frame; }
    int GetFrame() const { return frame_; }
    // Frames in the last file read (1 for a still picture), the kept ones and their delays.
    int GetNumFrames() const { return numFrames_; }
    // The delay of the frame read, in hundredths of a second.
    int GetFrameDelay() const { return frameDelay_; }
    void SetFrameDelay(int hundredths) { frameDelay_ = hundredths; }
    // A kept frame, or null.
    const CxImage* GetFrame(int frame) const;
    int GetKeptFrameCount() const { return static_cast<int>(frames_.size()); }
    void DestroyFrames() { frames_.clear(); }
    // Releases the pixels and the alpha channel (the frames stay until DestroyFrames).
    bool Destroy();

    const std::string& GetLastError() const { return lastError_; }

private:
    int Stride() const { return (width_ * 3 + 3) & ~3; }
    bool Allocate(int width, int height);
    void WriteHeader();
    bool Fail(const std::string& reason) const;
    bool ResampleWith(int newWidth, int newHeight, bool nearest, CxImage* output);
    bool ReadImages(QIODevice* device, uint32_t imageType);

    std::vector<uint8_t> dib_;    // header, then the pixels
    std::vector<uint8_t> alpha_;  // width × height, or empty
    int width_ = 0;
    int height_ = 0;
    uint32_t type_ = kFormatUnknown;

    bool retrieveAllFrames_ = false;
    int decodeWidth_ = 0;
    int frame_ = 0;
    int numFrames_ = 0;
    int frameDelay_ = 0;
    std::vector<std::unique_ptr<CxImage>> frames_;
    mutable std::string lastError_;
};
