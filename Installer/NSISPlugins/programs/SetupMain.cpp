// pelzora-setup: what the installer engine does for a Linux installation.
//   pelzora-setup call EXPORT [VALUE...]     call a stack export; VALUEs top first; prints
//                                            the stack it leaves, top first, one a line
//   pelzora-setup install DIR INF32 INF64 HWID | uninstall_driver DIR HWID | install_indeo_codec
//                                            call a plain export; prints its result
//   pelzora-setup camera install|remove      set up or remove the virtual camera's device
//   pelzora-setup register                   write the installed version to the machine's settings
//   pelzora-setup close                      ask a running pelzora to shut down

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Installer/NSISPlugins/programs/PluginHost.h"
#include "BuildVersion.h"
#include "platform/SpecialFolders.h"
#include "platform/Utf16.h"
#include "platform/registry/RegistryKey.h"
#include "platform/ui/SingleInstance.h"

namespace {

// The virtual camera's device as the installer script names it.
constexpr const char* kCameraHardwareId = "video4linux\\Pelzora Video Source";

int Usage() {
    std::fprintf(stderr,
                 "usage: pelzora-setup call EXPORT [VALUE...] | install DIR INF32 INF64 HWID |\n"
                 "       uninstall_driver DIR HWID | install_indeo_codec | camera install|remove |\n"
                 "       register | close\n");
    return 2;
}

std::string PluginPath() { return platform::ExecutableFolder() + "/libpelzora-installer.so"; }

int CallStackExport(PluginHost& host, const std::string& name, const std::vector<std::string>& values) {
    host.SetStack(values);
    if (!host.CallStackExport(name)) {
        std::fprintf(stderr, "pelzora-setup: no export %s\n", name.c_str());
        return 2;
    }
    for (const std::string& value : host.Stack()) std::printf("%s\n", value.c_str());
    return 0;
}

int Camera(PluginHost& host, const std::string& action) {
    std::string folder = platform::ExecutableFolder();
    std::string inf = folder + "/pelzora-v4l2loopback.conf";
    if (action == "install") {
        host.SetStack({kCameraHardwareId, inf, inf, ""});
        host.CallStackExport("InstallDriver");
        std::vector<std::string> left = host.Stack();
        std::string result = left.size() >= 4 ? left[3] : "?";
        std::printf("driver program result: %s\n", result.c_str());
        return result == "0" ? 0 : 1;
    }
    if (action == "remove") {
        host.SetStack({kCameraHardwareId, folder});
        host.CallStackExport("UninstallDriver");
        std::vector<std::string> left = host.Stack();
        std::string result = left.size() >= 2 ? left[1] : "?";
        std::printf("driver program result: %s\n", result.c_str());
        return result == "0" ? 0 : 1;
    }
    return Usage();
}

int Register() {
    registry::RegistryKey key;
    int32_t status = key.create(registry::Root::LocalMachine, "SOFTWARE\\Pelzora");
    if (status == registry::kSuccess) status = key.setString("AppVersion", PELZORA_BUILD_VERSION);
    if (status != registry::kSuccess) {
        std::fprintf(stderr, "pelzora-setup: cannot write the machine settings (error %d); run it as root\n", status);
        return 1;
    }
    return 0;
}

// 0 once the running program answered that its shut-down is under way. Under pkexec the
// program is the invoking user's, found where that user's copy listens.
int Close() {
    using Result = platform::SingleInstanceClient::Result;
    platform::SingleInstanceClient client(platform::SingleInstanceSocketPath());
    const std::chrono::milliseconds timeout(3000);
    const platform::SingleInstanceClient::Answer answer = client.ask("shutdown", timeout, timeout);
    if (answer.result == Result::Taken) return 0;
    if (answer.result == Result::NoInstance)
        std::fprintf(stderr, "pelzora-setup: no running pelzora answered at %s\n", client.socketPath().c_str());
    else
        std::fprintf(stderr, "pelzora-setup: the running pelzora at %s did not take the shut-down: %s\n",
                     client.socketPath().c_str(), answer.reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "register") return Register();
    if (command == "close") return Close();

    PluginHost host(PluginPath());
    if (!host.IsLoaded()) {
        std::fprintf(stderr, "pelzora-setup: %s\n", host.Error().c_str());
        return 1;
    }
    auto wide = [](const std::string& text) { return platform::ToUtf16(text); };
    if (command == "call" && !arguments.empty())
        return CallStackExport(host, arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    if (command == "install" && arguments.size() == 4) {
        std::printf("%u\n", host.Install(wide(arguments[0]), wide(arguments[1]), wide(arguments[2]), wide(arguments[3])));
        return 0;
    }
    if (command == "uninstall_driver" && arguments.size() == 2) {
        std::printf("%u\n", host.UninstallDriver(wide(arguments[0]), wide(arguments[1])));
        return 0;
    }
    if (command == "install_indeo_codec") {
        std::printf("%d\n", host.InstallIndeoCodec());
        return 0;
    }
    if (command == "camera" && arguments.size() == 1) return Camera(host, arguments[0]);
    return Usage();
}
