// pelzora-vcam-rename: gives the virtual camera a new name. Run (under pkexec) by the main
// program with five arguments:
//   pelzora-vcam-rename NEW_FLAG OLD_NAME OLD_ID NEW_NAME NEW_ID
// NEW_FLAG 1 uses NEW_NAME, 0 returns to the default name. The name becomes the module's
// card label: the configuration is rewritten and the module reloaded. Exit 0 on success.
#include <cstdio>
#include <string>

#include "platform/VcamModule.h"
#include "platform/VcamModuleConfig.h"

using platform::VcamModule;
using platform::VcamModuleConfig;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: pelzora-vcam-rename NEW_FLAG OLD_NAME OLD_ID NEW_NAME NEW_ID\n");
        return VcamModule::kUsage;
    }
    bool useNewName = std::string(argv[1]) != "0";
    std::string label = useNewName ? argv[4] : VcamModuleConfig::kDefaultLabel;
    std::string error;
    if (!VcamModuleConfig().Write(label, &error)) {
        std::fprintf(stderr, "pelzora-vcam-rename: %s\n", error.c_str());
        return VcamModule::kConfigFailed;
    }
    return VcamModule::Load(label);
}
