#include "platform/VcamModule.h"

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

VcamModule::Status VcamModule::Unload() {
    return Succeeds({"modprobe", "-r", VcamModuleConfig::kModuleName}) ? kDone : kUnloadFailed;
}

}  // namespace platform
