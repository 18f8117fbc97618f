#include "recorder/gif/ImgSource.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "recorder/gif/CISGifReader.h"
#include "recorder/gif/CISIO_Memory.h"
#include "recorder/gif/CISWorkerPool.h"

namespace ImgSource {
namespace {

constexpr uint32_t kOutOfMemory = 1;
constexpr uint32_t kBadArgument = 5;
constexpr uint32_t kNotUsable = 38;

// Every call starts by clearing the thread's last error under its own name.
CISThreadContext& Enter(const char* function) {
    CISThreadContext& context = CISThreadContext::Current();
    context.RecordError(0, function);
    return context;
}

}  // namespace

bool is5_Initialize() {
    Enter("is5_Initialize");
    CISWorkerPool::Instance().Start();
    return true;
}

void is5_StopWorkerPool() { CISWorkerPool::Instance().Stop(); }

CISIO* is5_OpenMemorySource(const void* bytes, size_t length) {
    CISThreadContext& context = Enter("is5_OpenMemorySource");
    std::unique_ptr<CISIO_Memory> source(new (std::nothrow) CISIO_Memory);
    if (!source) {
        context.RecordError(kOutOfMemory, "is5_OpenMemorySource");
        return nullptr;
    }
    if (!source->OpenForReading(bytes, length)) {
        context.RecordError(kBadArgument, "is5_OpenMemorySource");
        return nullptr;
    }
    return source.release();  // the caller hands it back to is5_CloseSource
}

uint64_t is5_CloseSource(CISIO* source) {
    CISThreadContext& context = Enter("is5_CloseSource");
    if (!source) {
        context.RecordError(kBadArgument, "is5_CloseSource");
        return 0;
    }
    std::unique_ptr<CISIO> owned(source);
    uint64_t position = 0;
    owned->Position(position);
    owned->Close();
    return position;
}

void* is5_ReadGIF(CISIO* source, uint32_t* width, uint32_t* height, int32_t* transparentIndex, uint8_t* palette,
                  uint32_t flags) {
    CISThreadContext& context = Enter("is5_ReadGIF");
    if (!source) {
        context.RecordError(kBadArgument, "is5_ReadGIF");
        return nullptr;
    }
    if (!source->Usable()) {
        context.RecordError(kNotUsable, "is5_ReadGIF");
        return nullptr;
    }
    ++context.callDepth;
    CISGifReader::Result result = CISGifReader::Read(*source, flags, palette);
    context.RecordError(result.error, "is5_ReadGIF");
    --context.callDepth;
    if (result.block) {
        if (width) *width = result.width;
        if (height) *height = result.height;
        if (transparentIndex) *transparentIndex = result.transparentIndex;
    }
    return result.block;
}

void is5_FreeBlock(void* block) { std::free(block); }

uint32_t is5_GetLastError() { return CISThreadContext::Current().lastError(); }

void is5_SetErrorCallback(ErrorCallback callback, void* user) {
    CISThreadContext& context = CISThreadContext::Current();
    context.errorCallback = callback;
    context.errorUser = user;
}

void is5_SetProgressCallback(ProgressCallback callback, void* user) {
    CISThreadContext& context = CISThreadContext::Current();
    context.progressCallback = callback;
    context.progressUser = user;
}

void is5_SetAllocationCallbacks(AllocateCallback allocate, ReallocateCallback reallocate, FreeCallback free,
                                void* user) {
    CISThreadContext& context = CISThreadContext::Current();
    context.allocateCallback = allocate;
    context.reallocateCallback = reallocate;
    context.freeCallback = free;
    context.allocationUser = user;
}

std::vector<std::string> is5_GetErrorMessages() {
    std::vector<std::string> texts;
    for (const auto& message : CISThreadContext::Current().messages()) texts.push_back(message.text);
    return texts;
}

}  // namespace ImgSource
