#include "recorder/gif/CISOutBufAllocator.h"

#include <cstdlib>

#include "recorder/gif/CISThreadContext.h"

namespace ImgSource {

void* CISOutBufAllocator::Allocate(uint64_t size) {
    CISThreadContext& context = CISThreadContext::Current();
    if (context.allocateCallback) {
        mode_ = 1;
        if (size == 0 || size > SIZE_MAX) return nullptr;
        return context.allocateCallback(size_t(size), context.allocationUser);
    }
    mode_ = 0;
    if (size == 0 || size > kLargestBlock) return nullptr;
    return std::calloc(1, size_t(size));
}

void* CISOutBufAllocator::Reallocate(void* block, uint64_t size) {
    CISThreadContext& context = CISThreadContext::Current();
    if (mode_ == 1)
        return context.reallocateCallback ? context.reallocateCallback(block, size_t(size), context.allocationUser)
                                          : nullptr;
    if (size == 0 || size > kLargestBlock) return nullptr;
    return std::realloc(block, size_t(size));
}

void CISOutBufAllocator::Free(void* block) {
    CISThreadContext& context = CISThreadContext::Current();
    if (mode_ == 1) {
        if (context.freeCallback) context.freeCallback(block, context.allocationUser);
    } else {
        std::free(block);
    }
}

}  // namespace ImgSource
