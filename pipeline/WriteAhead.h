#pragma once
// Rows written in descending memory order (a top-down picture stored bottom-up) each start a
// stream of their own, which the processor's prefetcher does not follow: every row's first
// writes wait for memory. Asking for the next rows' cache lines while the current ones are
// converted hides most of that wait.
#include <cstddef>
#include <cstdint>

// Asks for `rows` rows of `bytes` bytes, from `first` on at `stride` bytes apart, to be
// brought into the cache for writing. Only a hint: it reads and writes nothing.
inline void PrefetchRowsForWriting(const uint8_t* first, int rows, ptrdiff_t stride, size_t bytes) {
    constexpr size_t kCacheLine = 64;
    for (int row = 0; row < rows; ++row, first += stride)
        for (size_t offset = 0; offset < bytes; offset += kCacheLine) __builtin_prefetch(first + offset, 1, 3);
}
