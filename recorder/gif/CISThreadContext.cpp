#include "recorder/gif/CISThreadContext.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace ImgSource {
namespace {

// Every context ever created, so that they live until the process ends.
struct ContextRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<CISThreadContext>> contexts;
};

ContextRegistry& Registry() {
    static ContextRegistry registry;
    return registry;
}

}  // namespace

CISThreadContext& CISThreadContext::Current() {
    thread_local CISThreadContext* context = nullptr;
    if (!context) {
        ContextRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        registry.contexts.push_back(std::unique_ptr<CISThreadContext>(new CISThreadContext));
        context = registry.contexts.back().get();
    }
    return *context;
}

void CISThreadContext::RecordError(uint32_t code, const char* function, const char* extra) {
    lastError_ = code;
    if (code == 0 || errorSuppressionDepth > 0) return;
    const char* name = function ? function : "(unspecified function)";
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    char text[1000];
    if (extra)
        std::snprintf(text, sizeof text, "Error %u in %s (%s) [%s]", code, name, clock, extra);
    else
        std::snprintf(text, sizeof text, "Error %u in %s (%s)", code, name, clock);
    if (errorCallback) errorCallback(code, name, errorUser);
    Log(code, 3, text);
}

void CISThreadContext::Log(uint32_t code, int level, std::string text) {
    std::lock_guard lock(logMutex_);
    while (log_.size() > kMessagesKept) log_.pop_front();
    log_.push_back({code, level, std::move(text)});
}

std::vector<LoggedMessage> CISThreadContext::messages() const {
    std::lock_guard lock(logMutex_);
    return {log_.begin(), log_.end()};
}

}  // namespace ImgSource
