#include "app/Version.h"

#include <cstring>

#include "BuildVersion.h"

#include "platform/registry/RegistryKey.h"

std::string GetPelzoraVersion() {
    // The installed version, as the installation wrote it: "AppVersion" (at most 63
    // characters) of the machine's "SOFTWARE\Pelzora". Without it (a build tree, a damaged
    // installation) the build's own version.
    registry::RegistryKey key;
    if (key.open(registry::Root::LocalMachine, "SOFTWARE\\Pelzora", true) == registry::kSuccess) {
        char text[64] = {};
        uint32_t type = registry::kTypeNone;
        uint32_t size = sizeof text;
        if (key.queryValue("AppVersion", &type, text, &size) == registry::kSuccess &&
            (type == registry::kTypeString || type == registry::kTypeExpandString)) {
            std::string version(text, strnlen(text, size));
            if (!version.empty() && version.size() < size) return version;  // a terminated text
        }
    }
    return PELZORA_BUILD_VERSION;
}
