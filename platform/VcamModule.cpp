#include "platform/VcamModule.h"

#include <unistd.h>

#include "platform/ProcessRunner.h"
#include "platform/VcamModuleConfig.h"

namespace platform {
namespace {

std::chrono::milliseconds ModuleToolTimeout() {
    return TimeoutFromEnvironment("PELZORA_MODPROBE_TIMEOUT_MS", std::chrono::seconds(60));
}

bool Succeeds(const std::vector<std::string>& argv) {
    ProcessResult result = RunProgram(argv, ModuleToolTimeout(), /*searchPath=*/true);
    return result.started && !result.timedOut && result.exitCode == 0;
}

}  // namespace

bool VcamModule::IsInstalled() { return Succeeds({"modinfo", VcamModuleConfig::kModuleName}); }

VcamModule::Status VcamModule::Load(const std::string& label) {
    if (!IsInstalled()) return kNotInstalled;
    Succeeds({"modprobe", "-r", VcamModuleConfig::kModuleName});  // not loaded is fine
    bool loaded = Succeeds({"modprobe", VcamModuleConfig::kModuleName, "exclusive_caps=1",
                            VcamModuleConfig::CardLabelArgument(label)});
    return loaded ? kDone : kLoadFailed;
}

bool VcamModule::IsLoaded() {
    std::string entry = std::string("/sys/module/") + VcamModuleConfig::kModuleName;
    return ::access(entry.c_str(), F_OK) == 0;
}

VcamModule::Status VcamModule::Unload() {
    if (Succeeds({"modprobe", "-r", VcamModuleConfig::kModuleName})) return kDone;
    // modprobe -r fails for a module that is not in the kernel; removing it is then done.
    return IsLoaded() ? kUnloadFailed : kDone;
}

}  // namespace platform
