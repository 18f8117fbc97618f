#include "Installer/NSISPlugins/programs/PluginHost.h"

#include <dlfcn.h>

#include <cstdlib>

#include "Installer/NSISPlugins/PluginStack.h"

namespace {
using StackExport = void (*)(void*, int, char*, StackEntry**, void*);
using InstallExport = uint32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*);
using UninstallExport = uint32_t (*)(const char16_t*, const char16_t*);
using CodecExport = int (*)();
}  // namespace

PluginHost::PluginHost(const std::string& libraryPath) {
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) error_ = dlerror();
}

PluginHost::~PluginHost() {
    ClearStack();
    if (library_) dlclose(library_);
}

void* PluginHost::Symbol(const std::string& name) const { return library_ ? dlsym(library_, name.c_str()) : nullptr; }

bool PluginHost::HasExport(const std::string& name) const { return Symbol(name) != nullptr; }

void PluginHost::ClearStack() {
    while (top_) {
        StackEntry* next = top_->next;
        std::free(top_);
        top_ = next;
    }
}

void PluginHost::SetStack(const std::vector<std::string>& valuesTopFirst) {
    ClearStack();
    for (auto value = valuesTopFirst.rbegin(); value != valuesTopFirst.rend(); ++value) {
        auto* entry = static_cast<StackEntry*>(std::calloc(1, kStackTextOffset + static_cast<size_t>(stringSize_)));
        SetEntryText(*entry, stringSize_, *value);
        entry->next = top_;
        top_ = entry;
    }
}

std::vector<std::string> PluginHost::Stack() const {
    std::vector<std::string> values;
    for (StackEntry* entry = top_; entry; entry = entry->next)
        values.push_back(EntryText(*entry, stringSize_));
    return values;
}

bool PluginHost::CallStackExport(const std::string& name, bool nullStack) {
    auto call = reinterpret_cast<StackExport>(Symbol(name));
    if (!call) return false;
    char variables[64] = {};
    call(nullptr, stringSize_, variables, nullStack ? nullptr : &top_, nullptr);
    return true;
}

uint32_t PluginHost::Install(const std::u16string& folder, const std::u16string& inf32, const std::u16string& inf64,
                             const std::u16string& hardwareId) {
    auto call = reinterpret_cast<InstallExport>(Symbol("install"));
    return call ? call(folder.c_str(), inf32.c_str(), inf64.c_str(), hardwareId.c_str()) : 0xFFFFFFFFu;
}

uint32_t PluginHost::UninstallDriver(const std::u16string& folder, const std::u16string& hardwareId) {
    auto call = reinterpret_cast<UninstallExport>(Symbol("uninstall_driver"));
    return call ? call(folder.c_str(), hardwareId.c_str()) : 0xFFFFFFFFu;
}

int PluginHost::InstallIndeoCodec() {
    auto call = reinterpret_cast<CodecExport>(Symbol("install_indeo_codec"));
    return call ? call() : -1;
}
