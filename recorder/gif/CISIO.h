#pragma once
// A data source or sink of the image library. One thread at a time.
#include <cstddef>
#include <cstdint>

namespace ImgSource {

class CISIO {
public:
    enum class Origin { Start = 0, Current = 1, End = 2 };

    virtual ~CISIO() = default;
    // True when all `length` bytes were read.
    virtual bool ReadExact(void* out, size_t length) { return Read(out, length) == length; }
    // Reads up to `length` bytes; the number read.
    virtual size_t Read(void* out, size_t length) = 0;
    virtual bool Seek(int64_t offset, Origin origin) = 0;
    virtual bool SeekToStart() { return Seek(0, Origin::Start); }
    virtual bool Size(uint64_t& size) const = 0;
    virtual bool Position(uint64_t& position) const = 0;
    virtual bool AtEnd() const = 0;
    virtual bool Write(const void* data, size_t elementSize, size_t count) = 0;
    virtual bool WriteBytes(const void* data, size_t length) { return Write(data, 1, length); }
    virtual bool Close() = 0;
    virtual const char* Name() const = 0;
    virtual bool Usable() const = 0;

protected:
    int mode_ = 0;  // 0 closed
};

}  // namespace ImgSource
