#pragma once
// The recorder's image library: the is5_ calls. They report failure through the calling
// thread's last error (is5_GetLastError) and never throw. Any thread may call them; each
// thread has its own last error, callbacks and message log.
//
// Error codes: 1 out of memory, 3 the data ended early, 5 a bad argument, 12 not a GIF or
// damaged GIF data, 14 cancelled by the progress callback, 38 the source is not usable,
// 84 pool jobs timed out, 89 the pool has no workers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/gif/CISIO.h"
#include "recorder/gif/CISThreadContext.h"

namespace ImgSource {

// Brings the library into service: the caller's thread state and the worker pool.
bool is5_Initialize();
// Stops the worker pool (at shut-down).
void is5_StopWorkerPool();

// A source over `length` bytes of the caller's, which must outlive it; null on failure.
CISIO* is5_OpenMemorySource(const void* bytes, size_t length);
// Closes and deletes the source; its position before closing (0 for a null source).
uint64_t is5_CloseSource(CISIO* source);

// Decodes the first image of a GIF into 8-bit palette indices: a block the caller frees with
// is5_FreeBlock (or through its own allocation callbacks when it set them). Flags: 2 a
// packed bitmap (header, 256 colours, rows bottom-up), 8 rows padded to 4 bytes. `palette`
// takes 256 × (blue, green, red, alpha) unless flag 2 puts them in the block. Returns the
// block whenever it was allocated, also when the pixels ended early (last error non-zero).
void* is5_ReadGIF(CISIO* source, uint32_t* width, uint32_t* height, int32_t* transparentIndex, uint8_t* palette,
                  uint32_t flags);
void is5_FreeBlock(void* block);

uint32_t is5_GetLastError();
void is5_SetErrorCallback(ErrorCallback callback, void* user);
void is5_SetProgressCallback(ProgressCallback callback, void* user);
void is5_SetAllocationCallbacks(AllocateCallback allocate, ReallocateCallback reallocate, FreeCallback free,
                                void* user);
// The calling thread's recorded error messages, oldest first (at most 51).
std::vector<std::string> is5_GetErrorMessages();

}  // namespace ImgSource
