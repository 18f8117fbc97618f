#include "recorder/settings/RecorderStandIns.h"

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/RecorderRegistry.h"

#include <atomic>

namespace {
std::atomic<RecorderStandIns::StringLookup> gLookup{nullptr};
}

void RecorderStandIns::BindStrings(StringLookup lookup) { gLookup = lookup; }

std::string RecorderStandIns::Text(int id, const char* unbound) {
    const StringLookup lookup = gLookup.load();
    if (!lookup) return unbound;
    const char* text = lookup(id);
    return text ? text : "";
}

uint32_t RecorderStandIns::ReadIniReadTime() {
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, RecorderRegistry::GetAppProfileKeyPath() + "Window") != registry::kSuccess)
        return 0;
    return key.getDword("IniReadTime").value_or(0);
}

void RecorderStandIns::WriteIniReadTime(uint32_t secondsSince1970) {
    registry::RegistryKey key;
    if (key.create(registry::Root::CurrentUser, RecorderRegistry::GetAppProfileKeyPath() + "Window") == registry::kSuccess)
        key.setDword("IniReadTime", secondsSince1970);
}
