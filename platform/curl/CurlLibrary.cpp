#include "platform/curl/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/DiagnosticLog.h"

namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CCurlLibrary::Calls* Load() {
    static CCurlLibrary::Calls calls;
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    CURLcode (*globalInit)(long) = nullptr;
    const bool resolved = library && Resolve(library, "curl_global_init", globalInit) &&
                          Resolve(library, "curl_easy_init", calls.easyInit) &&
                          Resolve(library, "curl_easy_cleanup", calls.easyCleanup) &&
                          Resolve(library, "curl_easy_setopt", calls.easySetopt) &&
                          Resolve(library, "curl_easy_perform", calls.easyPerform) &&
                          Resolve(library, "curl_easy_escape", calls.easyEscape) &&
                          Resolve(library, "curl_free", calls.free);
    if (!resolved || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        platform::LogLine(0, "Couldn't load libcurl: %s\n", library ? "a call is missing" : dlerror());
        return nullptr;
    }
    return &calls;
}

}  // namespace

const CCurlLibrary::Calls* CCurlLibrary::Get() {
    static std::once_flag once;
    static const Calls* calls = nullptr;
    std::call_once(once, [] { calls = Load(); });
    return calls;
}
