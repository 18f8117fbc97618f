#pragma once
// Loading and removing the v4l2loopback kernel module with modprobe (looked up in PATH, so
// tests can stand a stub in for it). Needs root to act; any thread.
#include <string>

namespace platform {

class VcamModule {
public:
    // Exit codes of the driver and rename programs.
    enum Status : int {
        kDone = 0,
        kUsage = 2,
        kNotInstalled = 3,  // the module is not on this system (package v4l2loopback-dkms)
        kLoadFailed = 4,
        kUnloadFailed = 5,
        kConfigFailed = 6,
    };

    // True when modinfo finds the module.
    static bool IsInstalled();
    // True when the module is in the running kernel.
    static bool IsLoaded();
    // Unloads a loaded copy, then loads the module with the camera's label.
    static Status Load(const std::string& label);
    // A module that is not loaded (or not even installed) needs no unloading: done.
    static Status Unload();
};

}  // namespace platform
