// The recorder's GIF decoder on arbitrary bytes. The first byte picks the flags; output
// blocks come from callbacks that refuse more than 16 MiB, as a program short of memory would.
#include <cstdint>
#include <cstdlib>

#include "recorder/gif/ImgSource.h"

using namespace ImgSource;

namespace {

void* Allocate(size_t size, void*) { return size <= (16u << 20) ? std::calloc(1, size) : nullptr; }
void* Reallocate(void* block, size_t size, void*) { return size <= (16u << 20) ? std::realloc(block, size) : nullptr; }
void Free(void* block, void*) { std::free(block); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool ready = [] {
        is5_SetAllocationCallbacks(Allocate, Reallocate, Free, nullptr);
        return true;
    }();
    (void)ready;
    const uint32_t flags[4] = {0, 2, 8, 10};
    CISIO* source = is5_OpenMemorySource(data + 1, size - 1);
    if (!source) return 0;
    uint32_t width = 0, height = 0;
    int32_t transparent = 0;
    uint8_t palette[1024];
    void* block = is5_ReadGIF(source, &width, &height, &transparent, palette, flags[data[0] & 3]);
    Free(block, nullptr);
    is5_CloseSource(source);
    return 0;
}
