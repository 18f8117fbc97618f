#pragma once
// The image library's state of one calling thread: its last error, its callbacks and its
// log of error messages. Each thread gets its own on its first call into the library; the
// contexts live until the process ends. Every operation acts on the calling thread's own
// context, except messages(), which any thread may call for any context.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ImgSource {

using ErrorCallback = void (*)(uint32_t code, const char* function, void* user);
using ProgressCallback = int (*)(uint32_t done, uint32_t total, void* user);  // 0 cancels
using AllocateCallback = void* (*)(size_t size, void* user);
using ReallocateCallback = void* (*)(void* block, size_t size, void* user);
using FreeCallback = void (*)(void* block, void* user);

struct LoggedMessage {
    uint32_t code;
    int level;
    std::string text;
};

class CISThreadContext {
public:
    static constexpr size_t kMessagesKept = 50;  // before an append; so at most 51

    // The calling thread's context, created on its first call.
    static CISThreadContext& Current();

    // Records `code` as the last error; a non-zero code also formats a message, calls the
    // error callback and logs the message (unless errors are suppressed).
    void RecordError(uint32_t code, const char* function, const char* extra = nullptr);
    uint32_t lastError() const { return lastError_; }

    int callDepth = 0;
    int errorSuppressionDepth = 0;
    ErrorCallback errorCallback = nullptr;
    void* errorUser = nullptr;
    ProgressCallback progressCallback = nullptr;
    void* progressUser = nullptr;
    AllocateCallback allocateCallback = nullptr;
    ReallocateCallback reallocateCallback = nullptr;
    FreeCallback freeCallback = nullptr;
    void* allocationUser = nullptr;

    std::vector<LoggedMessage> messages() const;

private:
    CISThreadContext() = default;
    void Log(uint32_t code, int level, std::string text);

    uint32_t lastError_ = 0;
    mutable std::mutex logMutex_;
    std::deque<LoggedMessage> log_;
};

}  // namespace ImgSource
