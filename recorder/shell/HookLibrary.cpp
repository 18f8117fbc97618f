#include "recorder/shell/HookLibrary.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/ui/MessageTarget.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/capture/CaptureMessages.h"

namespace {
void* gLibrary = nullptr;
std::atomic<CaptureEngine*> gEngine{nullptr};

template <typename Function>
Function Lookup(const char* name) {
    return gLibrary ? reinterpret_cast<Function>(dlsym(gLibrary, name)) : nullptr;
}
}  // namespace

bool HookLibrary::Load(const std::string& folder) {
    if (!gLibrary) gLibrary = dlopen((folder + "/" + kFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return gLibrary != nullptr;
}

void HookLibrary::SetClickEngine(CaptureEngine* engine) { gEngine = engine; }

bool HookLibrary::SetMouseHook(uint64_t window) {
    auto set = Lookup<int (*)(uint64_t)>("SetMouseHook");
    return set && set(window);
}

void HookLibrary::ResetMouseHook() {
    if (auto reset = Lookup<void (*)()>("ResetMouseHook")) reset();
}

bool HookLibrary::SetKeyHook(uint64_t window) {
    auto set = Lookup<int (*)(uint64_t)>("SetKeyHook");
    return set && set(window);
}

void HookLibrary::ResetKeyHook() {
    if (auto reset = Lookup<void (*)()>("ResetKeyHook")) reset();
}

int HookLibrary::Deliver(uint64_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t modifiers) {
    if (message == capture::kWmMouseClick) {
        CaptureEngine* engine = gEngine.load();
        if (!engine) return 0;
        engine->QueueMouseClick(unsigned(wParam));
        return postMessage(engine->handle(), capture::kWmMouseClick, 0, 0) ? 1 : 0;
    }
    const HookKeyModifiers payload{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
    return postMessage(window, MessageId(message), wParam, lParam, payload) ? 1 : 0;
}
