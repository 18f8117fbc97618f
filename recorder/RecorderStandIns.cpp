#include "recorder/RecorderStandIns.h"

#include "platform/registry/RegistryKey.h"
#include "recorder/RecorderRegistry.h"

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
