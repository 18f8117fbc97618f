#include "platform/image/CxImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/OutsideFile.h"
#include "platform/SafeFile.h"

namespace {

constexpr size_t kHeaderBytes = 40;

void PutLE32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutLE16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

QByteArray FormatName(uint32_t imageType) {
    if (imageType == CxImage::kFormatJpeg) return "jpeg";
    if (imageType == CxImage::kFormatPng) return "png";
    return QByteArray();
}

bool SizeAcceptable(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= CxImage::kMaxSide &&
           size.height() <= CxImage::kMaxSide &&
           int64_t(size.width()) * int64_t(size.height()) <= CxImage::kMaxPixels;
}

std::string SizeText(const QSize& size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

// ---- Resampling -------------------------------------------------------------------------

// Which source samples make one target sample, and how much each weighs.
struct Tap {
    int source;
    float weight;
};
using Taps = std::vector<std::vector<Tap>>;

// Catmull-Rom cubic (a = -0.5).
float Cubic(float t) {
    t = std::fabs(t);
    if (t < 1.0f) return (1.5f * t - 2.5f) * t * t + 1.0f;
    if (t < 2.0f) return ((-0.5f * t + 2.5f) * t - 4.0f) * t + 2.0f;
    return 0.0f;
}

// Sample centres line up ((i + 0.5) · scale − 0.5). When shrinking, the kernel widens by the
// scale so that every source sample counts; samples beyond the edge repeat the edge.
Taps MakeTaps(int sourceSize, int targetSize, bool nearest) {
    Taps taps(static_cast<size_t>(targetSize));
    double scale = static_cast<double>(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
        double centre = (i + 0.5) * scale - 0.5;
        if (nearest) {
            int source = std::clamp(static_cast<int>(std::floor((i + 0.5) * scale)), 0, sourceSize - 1);
            taps[i].push_back({source, 1.0f});
            continue;
        }
        double stretch = std::max(scale, 1.0);
        int first = static_cast<int>(std::floor(centre - 2.0 * stretch)) + 1;
        int last = static_cast<int>(std::floor(centre + 2.0 * stretch));
        float total = 0.0f;
        for (int j = first; j <= last; ++j) {
            float weight = Cubic(static_cast<float>((j - centre) / stretch));
            if (weight == 0.0f) continue;
            taps[i].push_back({std::clamp(j, 0, sourceSize - 1), weight});
            total += weight;
        }
        for (Tap& tap : taps[i]) tap.weight /= total;
    }
    return taps;
}

uint8_t ToByte(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// Resamples interleaved 8-bit samples: rows first, then columns.
void ResamplePlane(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride, uint8_t* target,
                   int targetWidth, int targetHeight, size_t targetStride, int channels, const Taps& columns,
                   const Taps& rows) {
    size_t rowFloats = static_cast<size_t>(targetWidth) * channels;
    std::vector<float> across(rowFloats * sourceHeight);
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* in = source + y * sourceStride;
        float* out = across.data() + y * rowFloats;
        for (int x = 0; x < targetWidth; ++x)
            for (const Tap& tap : columns[x])
                for (int c = 0; c < channels; ++c) out[x * channels + c] += tap.weight * in[tap.source * channels + c];
    }
    (void)sourceWidth;
    std::vector<float> sums(rowFloats);
    for (int y = 0; y < targetHeight; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (const Tap& tap : rows[y]) {
            const float* in = across.data() + tap.source * rowFloats;
            for (size_t i = 0; i < rowFloats; ++i) sums[i] += tap.weight * in[i];
        }
        uint8_t* out = target + y * targetStride;
        for (size_t i = 0; i < rowFloats; ++i) out[i] = ToByte(sums[i]);
    }
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------

CxImage::CxImage(uint32_t imageType) : type_(imageType) {}

CxImage::CxImage(const std::string& path, uint32_t imageType) : type_(imageType) { Load(path, imageType); }

CxImage::CxImage(const uint8_t* bytes, size_t size, uint32_t imageType) : type_(imageType) {
    Decode(bytes, size, imageType);
}

CxImage::CxImage(const CxImage& source, bool copyPixels, bool copySelection, bool copyAlpha) {
    Copy(source, copyPixels, copySelection, copyAlpha);
}

CxImage& CxImage::operator=(const CxImage& source) {
    if (this != &source) Copy(source);
    return *this;
}

CxImage::CxImage(CxImage&&) noexcept = default;
CxImage& CxImage::operator=(CxImage&&) noexcept = default;
CxImage::~CxImage() = default;

bool CxImage::Copy(const CxImage& source, bool copyPixels, bool /*copySelection*/, bool copyAlpha) {
    if (this == &source) return true;
    width_ = source.width_;
    height_ = source.height_;
    dib_ = source.dib_;
    if (!copyPixels && !dib_.empty()) std::fill(dib_.begin() + kHeaderBytes, dib_.end(), 0);
    alpha_ = copyAlpha ? source.alpha_ : std::vector<uint8_t>();
    type_ = source.type_;
    retrieveAllFrames_ = source.retrieveAllFrames_;
    frame_ = source.frame_;
    numFrames_ = source.numFrames_;
    frameDelay_ = source.frameDelay_;
    frames_.clear();
    for (const auto& frame : source.frames_) frames_.push_back(std::make_unique<CxImage>(*frame));
    lastError_.clear();
    return true;
}

bool CxImage::Destroy() {
    dib_.clear();
    alpha_.clear();
    width_ = height_ = 0;
    return true;
}

bool CxImage::Fail(const std::string& reason) const {
    lastError_ = reason;
    return false;
}

bool CxImage::Allocate(int width, int height) {
    Destroy();
    if (!SizeAcceptable(QSize(width, height))) return Fail("picture size not supported: " + SizeText(QSize(width, height)));
    width_ = width;
    height_ = height;
    dib_.assign(kHeaderBytes + static_cast<size_t>(Stride()) * height, 0);
    WriteHeader();
    return true;
}

void CxImage::WriteHeader() {
    uint8_t* header = dib_.data();
    PutLE32(header + 0, kHeaderBytes);
    PutLE32(header + 4, static_cast<uint32_t>(width_));
    PutLE32(header + 8, static_cast<uint32_t>(height_));  // positive: bottom row first
    PutLE16(header + 12, 1);
    PutLE16(header + 14, 24);
    PutLE32(header + 16, 0);  // uncompressed
    PutLE32(header + 20, static_cast<uint32_t>(dib_.size() - kHeaderBytes));
}

uint8_t* CxImage::GetBits(uint32_t row) {
    return const_cast<uint8_t*>(static_cast<const CxImage*>(this)->GetBits(row));
}

const uint8_t* CxImage::GetBits(uint32_t row) const {
    if (!IsValid() || row >= static_cast<uint32_t>(height_)) return nullptr;
    return dib_.data() + kHeaderBytes + static_cast<size_t>(row) * Stride();
}

uint8_t* CxImage::AlphaGetPointer(uint32_t x, uint32_t row) {
    if (alpha_.empty() || x >= GetWidth() || row >= GetHeight()) return nullptr;
    return alpha_.data() + static_cast<size_t>(row) * width_ + x;
}

bool CxImage::AlphaCreate() {
    if (!IsValid()) return false;
    if (alpha_.empty()) alpha_.assign(static_cast<size_t>(width_) * height_, 255);
    return true;
}

bool CxImage::CreateFromArray(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                              uint32_t bytesPerLine, bool flipImage) {
    if (!pixels || (bitsPerPixel != 24 && bitsPerPixel != 32)) return Fail("unsupported pixel layout");
    uint32_t pixelBytes = bitsPerPixel / 8;
    if (width > uint32_t(kMaxSide) || bytesPerLine < width * pixelBytes) return Fail("rows too short for the width");
    if (!Allocate(static_cast<int>(width), static_cast<int>(height))) return false;
    if (bitsPerPixel == 32) alpha_.assign(static_cast<size_t>(width) * height, 255);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(flipImage ? height - 1 - y : y) * bytesPerLine;
        uint8_t* out = GetBits(y);
        if (bitsPerPixel == 24) {
            std::memcpy(out, in, static_cast<size_t>(width) * 3);
            continue;
        }
        uint8_t* alpha = AlphaGetPointer(0, y);
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            alpha[x] = in[3];
        }
    }
    return true;
}

// ---- Conversion to and from Qt's pictures -----------------------------------------------

namespace {

// Qt's pictures run top-down; ours bottom-up. The one flip happens here, both ways.
bool StoreQImage(const QImage& image, CxImage& target) {
    if (image.hasAlphaChannel()) {
        QImage argb = image.convertToFormat(QImage::Format_ARGB32);  // B,G,R,A bytes in memory
        return target.CreateFromArray(argb.constBits(), argb.width(), argb.height(), 32, argb.bytesPerLine(), true);
    }
    QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    return target.CreateFromArray(bgr.constBits(), bgr.width(), bgr.height(), 24, bgr.bytesPerLine(), true);
}

QImage MakeQImage(const CxImage& picture, bool withAlpha) {
    int width = static_cast<int>(picture.GetWidth()), height = static_cast<int>(picture.GetHeight());
    bool alpha = withAlpha && picture.AlphaIsValid();
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return image;
    auto& source = const_cast<CxImage&>(picture);
    for (int y = 0; y < height; ++y) {
        uint32_t row = static_cast<uint32_t>(height - 1 - y);
        const uint8_t* in = source.GetBits(row);
        const uint8_t* opacity = alpha ? source.AlphaGetPointer(0, row) : nullptr;
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = opacity ? opacity[x] : 255;
        }
    }
    return image;
}

}  // namespace

// ---- Reading ----------------------------------------------------------------------------

bool CxImage::Load(const std::string& path, uint32_t imageType) {
    platform::OutsideFile file(path);
    return Load(file, imageType);
}

bool CxImage::Load(const platform::OutsideFile& file, uint32_t imageType) {
    QFile device;
    if (!file.IsOpen() || !device.open(file.Descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        Destroy();
        return Fail(file.IsOpen() ? "cannot read the picture: " + device.errorString().toStdString() : file.Reason());
    }
    return ReadImages(&device, imageType);
}

bool CxImage::Decode(const uint8_t* bytes, size_t size, uint32_t imageType) {
    if (!bytes || size == 0 || size > size_t(INT32_MAX)) {
        Destroy();
        return Fail("no picture data");
    }
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ReadImages(&buffer, imageType);
}

bool CxImage::ReadImages(QIODevice* device, uint32_t imageType) {
    Destroy();
    frames_.clear();
    numFrames_ = 0;
    frameDelay_ = 0;
    type_ = imageType;
    QImageReader reader(device, FormatName(imageType));
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kDecoderLimitMegabytes);
    QSize announced = reader.size();
    if (announced.isValid() && !SizeAcceptable(announced))
        return Fail("picture too large or empty: " + SizeText(announced));
    if (decodeWidth_ > 0 && announced.isValid() && announced.width() > decodeWidth_)
        reader.setScaledSize(QSize(decodeWidth_, std::max(1, int(int64_t(announced.height()) * decodeWidth_ /
                                                                    announced.width()))));

    int64_t keptBytes = 0;
    int read = 0;
    for (; retrieveAllFrames_ || read <= frame_; ++read) {
        QImage image;
        if (!reader.read(&image)) {
            if (read == 0) return Fail("cannot decode the picture: " + reader.errorString().toStdString());
            break;  // the end of an animation, or a damaged frame after good ones
        }
        if (!SizeAcceptable(image.size())) return Destroy(), Fail("picture too large: " + SizeText(image.size()));
        int delay = std::max(0, reader.nextImageDelay()) / 10;
        if (read == frame_) {
            if (!StoreQImage(image, *this)) return false;
            frameDelay_ = delay;
        }
        if (retrieveAllFrames_) {
            keptBytes += int64_t(image.width()) * image.height() * 4;
            if (keptBytes > kMaxFrameBytes) return Destroy(), frames_.clear(), Fail("too many frames to keep");
            auto frame = std::make_unique<CxImage>();
            if (!StoreQImage(image, *frame)) return Destroy(), frames_.clear(), Fail(frame->GetLastError());
            frame->frameDelay_ = delay;
            frames_.push_back(std::move(frame));
        }
    }
    numFrames_ = std::max(reader.imageCount(), read);
    if (!IsValid()) return frames_.clear(), Fail("the picture has no frame " + std::to_string(frame_));
    lastError_.clear();
    return true;
}

const CxImage* CxImage::GetFrame(int frame) const {
    if (frame < 0 || frame >= static_cast<int>(frames_.size())) return nullptr;
    return frames_[static_cast<size_t>(frame)].get();
}

// ---- Writing ----------------------------------------------------------------------------

bool CxImage::Save(const std::string& path, uint32_t imageType, bool rebuildable) const {
    std::string bytes;
    if (!Encode(bytes, imageType)) return false;
    std::string error;
    if (!(rebuildable ? platform::WriteRebuildableFileSafely(path, bytes, &error)
                      : platform::WriteFileSafely(path, bytes, &error)))
        return Fail(error);
    return true;
}

bool CxImage::Encode(std::string& bytes, uint32_t imageType) const {
    if (!IsValid()) return Fail("nothing to save");
    QByteArray format = FormatName(imageType);
    if (format.isEmpty()) return Fail("only JPEG and PNG can be saved");
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (imageType == kFormatJpeg) writer.setQuality(90);
    if (!writer.write(MakeQImage(*this, imageType == kFormatPng)))
        return Fail("cannot encode: " + writer.errorString().toStdString());
    bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}

bool CxImage::Encode2RGBA(std::vector<uint8_t>& buffer, bool flipY) const {
    if (!IsValid()) return Fail("nothing to encode");
    buffer.resize(static_cast<size_t>(width_) * height_ * 4);
    for (int row = 0; row < height_; ++row) {
        const uint8_t* in = GetBits(static_cast<uint32_t>(row));
        const uint8_t* alpha = alpha_.empty() ? nullptr : alpha_.data() + static_cast<size_t>(row) * width_;
        uint8_t* out = buffer.data() + static_cast<size_t>(flipY ? height_ - 1 - row : row) * width_ * 4;
        for (int x = 0; x < width_; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = alpha ? alpha[x] : 255;
        }
    }
    return true;
}

// ---- Changing the pixels ----------------------------------------------------------------

bool CxImage::Resample(int newWidth, int newHeight, int mode, CxImage* output) {
    return ResampleWith(newWidth, newHeight, mode == kResampleNearest, output);
}

bool CxImage::Resample2(int newWidth, int newHeight, int, int, CxImage* output, bool) {
    return ResampleWith(newWidth, newHeight, false, output);
}

bool CxImage::ResampleWith(int newWidth, int newHeight, bool nearest, CxImage* output) {
    if (!IsValid()) return Fail("nothing to resample");
    if (newWidth == width_ && newHeight == height_) {
        if (output && output != this) *output = *this;
        return true;
    }
    CxImage result;
    if (!result.Allocate(newWidth, newHeight)) return Fail(result.GetLastError());
    Taps columns = MakeTaps(width_, newWidth, nearest), rows = MakeTaps(height_, newHeight, nearest);
    ResamplePlane(GetBits(), width_, height_, Stride(), result.GetBits(), newWidth, newHeight, result.Stride(), 3,
                  columns, rows);
    if (!alpha_.empty()) {
        result.alpha_.resize(static_cast<size_t>(newWidth) * newHeight);
        ResamplePlane(alpha_.data(), width_, height_, width_, result.alpha_.data(), newWidth, newHeight, newWidth, 1,
                      columns, rows);
    }
    CxImage& target = output ? *output : *this;
    target.dib_ = std::move(result.dib_);
    target.alpha_ = std::move(result.alpha_);
    target.width_ = newWidth;
    target.height_ = newHeight;
    return true;
}

bool CxImage::Flip(bool, bool flipAlpha) {
    if (!IsValid()) return false;
    size_t stride = static_cast<size_t>(Stride());
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(GetBits(top), GetBits(top) + stride, GetBits(bottom));
        if (flipAlpha && !alpha_.empty()) std::swap_ranges(AlphaGetPointer(0, top), AlphaGetPointer(0, top) + width_,
                                                           AlphaGetPointer(0, bottom));
    }
    return true;
}

void CxImage::SwapRGB2BGR() {
    for (int row = 0; row < height_; ++row) {
        uint8_t* pixel = GetBits(static_cast<uint32_t>(row));
        for (int x = 0; x < width_; ++x, pixel += 3) std::swap(pixel[0], pixel[2]);
    }
}

// ---- Painting ---------------------------------------------------------------------------

bool CxImage::Draw(QPainter* painter, int x, int y, int cx, int cy, bool smooth) const {
    if (!painter || !IsValid()) return false;
    QRect target(x, y, cx < 0 ? width_ : cx, cy < 0 ? height_ : cy);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->drawImage(target, MakeQImage(*this, true));
    painter->restore();
    return true;
}

bool CxImage::DrawString(int x, int y, const std::string& text, uint32_t colour, const std::string& face, int size,
                         int weight, bool italic, bool underline, bool setAlpha) {
    if (!IsValid() || text.empty()) return false;
    QFont font(QString::fromStdString(face));
    font.setPixelSize(std::max(1, size));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setItalic(italic);
    font.setUnderline(underline);
    QString words = QString::fromStdString(text);
    QRect box(x, y, std::max(width_ - x, 1) + 4 * width_, std::max(height_ - y, 1) + 4 * height_);
    auto paint = [&](QImage& canvas, const QColor& pen) {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, words);
    };

    QImage canvas = MakeQImage(*this, false);
    paint(canvas, QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)));
    QImage coverage(width_, height_, QImage::Format_Alpha8);
    bool markAlpha = setAlpha && !alpha_.empty();
    if (markAlpha) {
        coverage.fill(0);
        paint(coverage, QColor(0, 0, 0, 255));
    }
    for (int y2 = 0; y2 < height_; ++y2) {
        uint32_t row = static_cast<uint32_t>(height_ - 1 - y2);
        const uint8_t* in = canvas.constScanLine(y2);
        uint8_t* out = GetBits(row);
        for (int x2 = 0; x2 < width_; ++x2, in += 4, out += 3) std::memcpy(out, in, 3);
        if (!markAlpha) continue;
        const uint8_t* covered = coverage.constScanLine(y2);
        uint8_t* alpha = AlphaGetPointer(0, row);
        for (int x2 = 0; x2 < width_; ++x2) alpha[x2] = std::max(alpha[x2], covered[x2]);
    }
    return true;
}
