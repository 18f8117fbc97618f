#include "platform/PageBuffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

#include "platform/AddressSanitizer.h"

namespace platform {

namespace {

constexpr bool kHeapOnly = kAddressSanitizer;

}  // namespace

PageBuffer::PageBuffer(size_t bytes) : size_(bytes) {
    if (bytes == 0) return;
    if (kHeapOnly || bytes < kMappedFrom) {
        // Refused by a null rather than by the throwing form: AddressSanitizer, even when its
        // allocator may return null, ends the program in a throwing new that finds no memory.
        data_ = new (std::nothrow) uint8_t[bytes]();
        if (!data_) throw std::bad_alloc();
        return;
    }
    // Anonymous pages are zero; MAP_POPULATE maps them all now instead of one fault each.
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(pages);
    mapped_ = true;
}

PageBuffer::~PageBuffer() { Release(); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void PageBuffer::Release() noexcept {
    if (mapped_)
        ::munmap(data_, size_);
    else
        delete[] data_;
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

}  // namespace platform
