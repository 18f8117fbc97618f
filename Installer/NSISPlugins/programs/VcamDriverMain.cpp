// pelzora-vcam-driver: installs or removes the virtual camera's device, the v4l2loopback
// module, for the installer plug-in.
//   pelzora-vcam-driver \i HARDWARE_ID INF_PATH    configure and load the module
//   pelzora-vcam-driver \r HARDWARE_ID             unload the module and remove its configuration
// The hardware id and the path are accepted for the installer's sake; the module's own
// configuration file is the installed "inf". Exit codes: see VcamModule::Status.
#include <cstdio>
#include <string>

#include "platform/VcamModule.h"
#include "platform/VcamModuleConfig.h"

using platform::VcamModule;
using platform::VcamModuleConfig;

namespace {

int Install() {
    VcamModuleConfig config;
    std::string label = config.ReadLabel();
    std::string error;
    if (!VcamModule::IsInstalled()) {
        std::fprintf(stderr, "pelzora-vcam-driver: the v4l2loopback module is not installed "
                             "(install the package v4l2loopback-dkms)\n");
        return VcamModule::kNotInstalled;
    }
    if (!config.Write(label, &error)) {
        std::fprintf(stderr, "pelzora-vcam-driver: %s\n", error.c_str());
        return VcamModule::kConfigFailed;
    }
    return VcamModule::Load(label);
}

int Remove() {
    int status = VcamModule::Unload();
    VcamModuleConfig().Remove();
    return status;
}

bool IsSwitch(const std::string& argument, char letter) {
    return argument.size() == 2 && (argument[0] == '\\' || argument[0] == '-' || argument[0] == '/') &&
           (argument[1] == letter || argument[1] == letter - 'a' + 'A');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && IsSwitch(argv[1], 'i')) return Install();
    if (argc >= 2 && IsSwitch(argv[1], 'r')) return Remove();
    std::fprintf(stderr, "usage: pelzora-vcam-driver \\i HARDWARE_ID INF_PATH | \\r HARDWARE_ID\n");
    return VcamModule::kUsage;
}
