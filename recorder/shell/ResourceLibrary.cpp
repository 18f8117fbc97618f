#include "recorder/shell/ResourceLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

#include "recorder/settings/RecorderStandIns.h"

namespace {
std::atomic<const OrvalisResources*> gInstance{nullptr};
std::atomic<uint64_t*> gWindowHandle{nullptr};
void* gLibrary = nullptr;  // kept loaded for the whole run

const void* ProgramBase() {
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(&ProgramBase), &info) ? info.dli_fbase : nullptr;
}
}  // namespace

bool ResourceLibrary::Load(const std::string& folder) {
    if (!gLibrary) gLibrary = dlopen((folder + "/" + kFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return IsBound();
}

int ResourceLibrary::Bind(const void* module, const OrvalisResources* instance, uint64_t* windowHandle) {
    if (!instance) _exit(1);
    gInstance = instance;
    gWindowHandle = windowHandle;
    RecorderStandIns::BindStrings(instance->String);
    return module == ProgramBase() ? 1223 : 0;
}

bool ResourceLibrary::IsBound() { return gInstance.load() != nullptr; }
const OrvalisResources* ResourceLibrary::Instance() { return gInstance.load(); }

std::string ResourceLibrary::String(int id) {
    const OrvalisResources* instance = gInstance.load();
    const char* text = instance ? instance->String(id) : nullptr;
    return text ? text : "";
}

void ResourceLibrary::StoreWindowHandle(uint64_t handle) {
    if (uint64_t* variable = gWindowHandle.load()) *variable = handle;
}

std::vector<NoteMenuItem> ResourceLibrary::Menu(int id) {
    std::vector<NoteMenuItem> items;
    const OrvalisResources* resources = Instance();
    int count = 0;
    const OrvalisMenuItem* menu = resources && resources->Menu ? resources->Menu(id, &count) : nullptr;
    for (int i = 0; menu && i < count; ++i)
        items.push_back({menu[i].depth, menu[i].command, menu[i].popup != 0, menu[i].text ? menu[i].text : ""});
    return items;
}
