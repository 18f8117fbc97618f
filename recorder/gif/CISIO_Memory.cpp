#include "recorder/gif/CISIO_Memory.h"

#include <cstring>

namespace ImgSource {

bool CISIO_Memory::OpenForReading(const void* data, size_t size) {
    if (!data || size == 0) return false;
    data_ = static_cast<uint8_t*>(const_cast<void*>(data));
    size_ = size;
    position_ = highestWritten_ = 0;
    writing_ = false;
    mode_ = 2;
    return true;
}

bool CISIO_Memory::OpenForWriting(void* data, size_t size) {
    if (!OpenForReading(data, size)) return false;
    writing_ = true;
    return true;
}

size_t CISIO_Memory::Read(void* out, size_t length) {
    if (mode_ == 0 || position_ >= Limit()) return 0;
    uint64_t available = Limit() - position_;
    size_t n = length < available ? length : size_t(available);
    std::memcpy(out, data_ + position_, n);
    position_ += n;
    return n;
}

bool CISIO_Memory::Seek(int64_t offset, Origin origin) {
    int64_t target = 0;
    switch (origin) {
    case Origin::Start: target = offset; break;
    case Origin::Current: target = int64_t(position_) + offset; break;
    case Origin::End:
        if (offset > 0) return false;
        target = int64_t(Limit()) + offset;
        break;
    }
    // Never before the start; from the start or the current place, never at or past the end.
    if (target < 0 || (origin != Origin::End && uint64_t(target) >= size_)) return false;
    position_ = uint64_t(target);
    if (writing_ && origin != Origin::End && position_ > highestWritten_) highestWritten_ = position_;
    return true;
}

bool CISIO_Memory::Size(uint64_t& size) const {
    size = Limit();
    return true;
}

bool CISIO_Memory::Position(uint64_t& position) const {
    position = position_;
    return true;
}

bool CISIO_Memory::AtEnd() const { return position_ + 1 >= size_; }

bool CISIO_Memory::Write(const void* data, size_t elementSize, size_t count) {
    if (mode_ == 0 || !writing_) return false;
    if (elementSize != 0 && count > (size_ - position_) / elementSize) return false;
    size_t length = elementSize * count;
    if (position_ + length > size_) return false;
    std::memcpy(data_ + position_, data, length);
    position_ += length;
    if (position_ > highestWritten_) highestWritten_ = position_;
    return true;
}

bool CISIO_Memory::Close() {
    mode_ = 0;
    return true;
}

bool CISIO_Memory::Usable() const { return mode_ == 2 && data_ && size_ != 0; }

}  // namespace ImgSource
