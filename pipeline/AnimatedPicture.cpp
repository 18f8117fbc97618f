#include "pipeline/AnimatedPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

struct AnimatedPicture::Reader {
    explicit Reader(const std::string& bytes)
        : data(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))), buffer(&data) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    QByteArray data;  // borrows the picture's bytes
    QBuffer buffer;
    QImageReader reader;
};

namespace {

// The picture as bottom-up B,G,R rows padded to 4 bytes.
Frame ToFrame(const QImage& image) {
    QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    Frame frame(bgr.width(), bgr.height());
    FrameView view = frame.view();
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(view.row(bgr.height() - 1 - y), bgr.constScanLine(y), static_cast<size_t>(bgr.width()) * 3);
    return frame;
}

}  // namespace

AnimatedPicture::AnimatedPicture(size_t maxKeptBytes) : maxKeptBytes_(maxKeptBytes) {}
AnimatedPicture::~AnimatedPicture() = default;

AnimatedPicture::Status AnimatedPicture::Open(std::string bytes, int maxWidth, int maxHeight) {
    bytes_ = std::move(bytes);
    if (!RestartReader()) return Status::kUnreadable;
    QSize size = reader_->reader.size();
    auto tooLarge = [&](int width, int height) { return width > maxWidth || height > maxHeight; };
    if (size.isValid() && tooLarge(size.width(), size.height())) return Status::kTooLarge;
    frameCount_ = reader_->reader.supportsAnimation() ? std::max(0, reader_->reader.imageCount()) : 0;

    DecodedFrame first;
    if (!ReadNext(first)) return Status::kUnreadable;
    if (tooLarge(first.frame.width(), first.frame.height())) return Status::kTooLarge;
    kept_.push_back(std::move(first));
    keptBytes_ = kept_.back().frame.byteSize();
    Show(kept_.back());
    return Status::kOk;
}

bool AnimatedPicture::RestartReader() {
    reader_ = std::make_unique<Reader>(bytes_);
    nextToRead_ = 0;
    return reader_->reader.canRead();
}

bool AnimatedPicture::ReadNext(DecodedFrame& decoded) {
    QImage image;
    if (!reader_ || !reader_->reader.read(&image) || image.isNull()) return false;
    ++nextToRead_;
    decoded.frame = ToFrame(image);
    // The reader gives the shown frame's delay in milliseconds; the file holds hundredths.
    decoded.delay = std::max(0, reader_->reader.nextImageDelay()) / 10;
    return !decoded.frame.empty();
}

void AnimatedPicture::Show(const DecodedFrame& decoded) {
    current_ = &decoded.frame;
    currentDelay_ = decoded.delay;
}

bool AnimatedPicture::SelectFrame(int index) {
    if (index < 0 || (index > 0 && index >= frameCount_) || kept_.empty()) return false;
    if (index < static_cast<int>(kept_.size())) {
        Show(kept_[static_cast<size_t>(index)]);
        return true;
    }
    // Frames come out of the reader in order; an earlier one not kept means starting again
    // from the bytes in memory.
    if (index < nextToRead_ && !RestartReader()) return false;
    DecodedFrame decoded;
    while (nextToRead_ <= index) {
        if (!ReadNext(decoded)) return false;
    }
    bool keep = index == static_cast<int>(kept_.size()) && keptBytes_ + decoded.frame.byteSize() <= maxKeptBytes_;
    if (keep) {
        keptBytes_ += decoded.frame.byteSize();
        kept_.push_back(std::move(decoded));
        Show(kept_.back());
    } else {
        scratch_ = std::move(decoded);
        Show(scratch_);
    }
    return true;
}
