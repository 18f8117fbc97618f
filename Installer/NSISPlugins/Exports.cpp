// The plug-in's exported calls, as the installer engine and other programs call them.
#include <cstdint>
#include <string>
#include <vector>

#include "Installer/NSISPlugins/CloseSignal.h"
#include "Installer/NSISPlugins/CodecCheck.h"
#include "Installer/NSISPlugins/DeviceMatcher.h"
#include "Installer/NSISPlugins/DriverCalls.h"
#include "Installer/NSISPlugins/FileLists.h"
#include "Installer/NSISPlugins/PluginStack.h"
#include "Installer/NSISPlugins/Queries.h"
#include "Installer/NSISPlugins/WhoUsesDll.h"
#include "platform/Utf16.h"

#include <unistd.h>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string FromPlain(const char16_t* text) {
    return text ? platform::ToUtf8(std::u16string(text)) : std::string();
}

// The folder part of a path (up to its last "/" or "\"), or the whole path without one.
std::string FolderOf(const std::string& path) {
    size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

std::string CurrentFolderOr(const std::string& folder) {
    if (!folder.empty()) return folder;
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// Pops `count` values into `values`; false (and the export stops) when the stack runs empty.
bool PopValues(std::vector<std::string>& values, size_t count) {
    values.resize(count);
    for (std::string& value : values)
        if (!g_PluginStack.Pop(value)) return false;
    return true;
}

}  // namespace

#define STACK_EXPORT(name) \
    PLUGIN_EXPORT void name(void* /*parent*/, int stringSize, char* variables, StackEntry** stackTop, void* /*extra*/)

PLUGIN_EXPORT int DllMain(void*, uint32_t, void*) { return 1; }

PLUGIN_EXPORT uint32_t install(const char16_t* driverFolder, const char16_t* infPath32, const char16_t* infPath64,
                               const char16_t* hardwareId) {
    return drivercalls::Install(FromPlain(driverFolder), FromPlain(infPath32), FromPlain(infPath64),
                                FromPlain(hardwareId));
}

PLUGIN_EXPORT uint32_t uninstall_driver(const char16_t* driverFolder, const char16_t* hardwareId) {
    return drivercalls::Uninstall(FromPlain(driverFolder), FromPlain(hardwareId));
}

PLUGIN_EXPORT int install_indeo_codec() { return codeccheck::RegisterIndeoCodec(); }

STACK_EXPORT(InstallDriver) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    closesignal::SignalCloseAndWait();
    std::vector<std::string> values;  // hardware id, 64-bit inf, 32-bit inf, unused
    if (!PopValues(values, 4)) return;
    const std::string& hardwareId = values[0];
    const std::string& infPath64 = values[1];
    const std::string& infPath32 = values[2];
    std::string driverFolder = FolderOf(infPath32);
    drivercalls::Uninstall(driverFolder, hardwareId);
    uint32_t result = drivercalls::Install(driverFolder, infPath32, infPath64, hardwareId);
    g_PluginStack.PushStackString(std::to_string(result));
    g_PluginStack.PushStackString(hardwareId);
    g_PluginStack.PushStackString(infPath32);
    g_PluginStack.PushStackString(infPath64);
}

STACK_EXPORT(UninstallDriver) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    std::vector<std::string> values;  // hardware id, driver folder
    if (!PopValues(values, 2)) return;
    uint32_t result = values[1].empty() ? 0 : drivercalls::Uninstall(values[1], values[0]);
    g_PluginStack.PushStackString(std::to_string(result));
    g_PluginStack.PushStackString(values[1]);
}

STACK_EXPORT(GetDriverInstalledInfPath) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    std::string pattern;
    if (!g_PluginStack.Pop(pattern)) return;
    DeviceValueQuery query;
    std::unique_ptr<DeviceList> devices = MakeDeviceList();
    if (FindDevicesByHardwareId({pattern}, query, *devices) != 0) return;
    // With no matching device there is no value: push an empty text rather than nothing,
    // so the script always gets its answer.
    g_PluginStack.PushStackString(query.value.value_or(std::string()));
}

STACK_EXPORT(UninstallCodec) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    std::string libraryPath;
    g_PluginStack.Pop(libraryPath);  // nothing to unregister on Linux; the value is consumed
}

STACK_EXPORT(CloseApplication) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    closesignal::SignalCloseAndWait();
}

STACK_EXPORT(CreateFilesList) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    std::vector<std::string> values;  // folder, output list, exclusion list
    if (!PopValues(values, 3)) return;
    filelists::WriteFilesList(CurrentFolderOr(values[0]), values[1], values[2]);
}

STACK_EXPORT(DeleteFilesInList) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    std::vector<std::string> values;  // folder, list path
    if (!PopValues(values, 2)) return;
    bool processed = filelists::DeleteListedFiles(CurrentFolderOr(values[0]), values[1]);
    g_PluginStack.PushStackString(processed ? "false" : "success");
}

STACK_EXPORT(FinalUninstallRoutine) {
    (void)stringSize, (void)variables, (void)stackTop;  // nothing to tell the desktop on Linux
}

STACK_EXPORT(WhoUsesDLL) {
    (void)variables;
    whousesdll::Run(stackTop, stringSize);
}

STACK_EXPORT(GetCountryCode) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    if (!g_PluginStack.HasStack()) return;
    std::string path;
    g_PluginStack.PushStackString(g_PluginStack.Pop(path) ? queries::FirstLine(path) : "error");
}

STACK_EXPORT(IsBundleOffered) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    if (!g_PluginStack.HasStack()) return;
    std::vector<std::string> values;  // offer key, offer file
    if (!PopValues(values, 2)) {
        g_PluginStack.PushStackString("error");
        return;
    }
    std::vector<std::string> parameters;
    std::string answer = queries::FindOffer(values[0], values[1], parameters);
    for (const std::string& parameter : parameters) g_PluginStack.PushStackString(parameter);
    g_PluginStack.PushStackString(answer);
}

STACK_EXPORT(GetFileMD5) {
    g_PluginStack.TakeOver(stringSize, variables, stackTop);
    if (!g_PluginStack.HasStack()) return;
    std::string path, digest;
    bool ok = g_PluginStack.Pop(path) && queries::ComputeFileMD5(path, digest) == 0;
    g_PluginStack.PushStackString(ok ? digest : "error");
}
