#pragma once
// A data source over the caller's bytes (not copied, not freed), or a sink into the caller's
// buffer. One thread at a time.
#include "recorder/gif/CISIO.h"

namespace ImgSource {

class CISIO_Memory : public CISIO {
public:
    // Both fail for null data or a size of 0.
    bool OpenForReading(const void* data, size_t size);
    bool OpenForWriting(void* data, size_t size);

    size_t Read(void* out, size_t length) override;
    bool Seek(int64_t offset, Origin origin) override;
    bool Size(uint64_t& size) const override;
    bool Position(uint64_t& position) const override;
    bool AtEnd() const override;
    bool Write(const void* data, size_t elementSize, size_t count) override;
    bool Close() override;
    const char* Name() const override { return "[Memory]"; }
    bool Usable() const override;

private:
    uint64_t Limit() const { return writing_ ? highestWritten_ : size_; }

    bool writing_ = false;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    uint64_t highestWritten_ = 0;
};

}  // namespace ImgSource
