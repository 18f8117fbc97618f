#pragma once
// Zeroed memory for large pixel buffers, taken from the kernel with all its pages mapped in
// one call. A buffer written for the first time then takes no page fault per 4 KiB, which on
// virtual machines can cost more than the writing itself. Smaller buffers (and every buffer
// of a sanitizer build, which checks heap bounds) come zeroed from the heap. Move-only; the
// memory goes back when the buffer does.
//
// Threads: one object is used by one thread at a time.
#include <cstddef>
#include <cstdint>

namespace platform {

class PageBuffer {
public:
    // From this size on the pages come straight from the kernel.
    static constexpr size_t kMappedFrom = size_t{128} << 10;

    PageBuffer() = default;
    // `bytes` zero bytes (no memory for 0). Throws std::bad_alloc when they cannot be had.
    explicit PageBuffer(size_t bytes);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void Release() noexcept;

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace platform
