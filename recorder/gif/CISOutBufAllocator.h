#pragma once
// Output blocks of the image library: from the calling thread's allocation callbacks when
// it has set them, otherwise zero-filled memory of our own that the caller frees with
// is5_FreeBlock. The calling thread only.
#include <cstddef>
#include <cstdint>

namespace ImgSource {

class CISOutBufAllocator {
public:
    static constexpr uint64_t kLargestBlock = 2147348478;

    // Null when the size is 0, too large, or the memory cannot be had. Sizes are 64-bit so
    // that a product of picture dimensions cannot wrap.
    void* Allocate(uint64_t size);
    void* Reallocate(void* block, uint64_t size);
    void Free(void* block);
    bool fromCallbacks() const { return mode_ == 1; }

private:
    int mode_ = 0;  // 0 our own memory, 1 the thread's callbacks
};

}  // namespace ImgSource
