#include "bench/common/Sandbox.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "pipeline/FileMapping.h"

namespace benchcommon {

Sandbox::Sandbox(const std::string& name) {
    std::string pattern = "/tmp/pelzora-" + name + ".XXXXXX";
    root_ = mkdtemp(pattern.data());
    for (const char* sub : {"config", "data", "state"}) std::filesystem::create_directories(root_ + "/" + sub);
    runtime_ = MemoryRuntimeFolder(name);
    if (runtime_.empty()) {
        runtime_ = root_ + "/run";
        std::filesystem::create_directories(runtime_);
    }
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    channel_ = "Pelzora-" + name + "." + std::to_string(getpid());
    // GStreamer's plug-in registry stays where it is: a new one would cost a rebuild.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    Set("XDG_CACHE_HOME", cache && *cache ? cache : std::string(home ? home : "/tmp") + "/.cache");
    Set("HOME", root_);
    Set("XDG_CONFIG_HOME", root_ + "/config");
    Set("XDG_DATA_HOME", DataFolder());
    Set("XDG_STATE_HOME", StateFolder());
    Set("XDG_RUNTIME_DIR", runtime_);
    Set("PELZORA_CHANNEL", channel_);
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) StartSessionBus();
}

Sandbox::~Sandbox() {
    bus_.reset();
    for (const auto& [name, value] : saved_) {
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
    CFileMapping::RemoveObjects(channel_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::remove_all(runtime_, ignored);
}

// A login session's runtime folder lies in memory (/run/user/<uid>), so the lock file's flush
// to disk costs nothing there; the benchmark's lies in memory too where it can.
std::string Sandbox::MemoryRuntimeFolder(const std::string& name) {
    std::string pattern = "/dev/shm/pelzora-" + name + "-run.XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? made : "";
}

void Sandbox::StartSessionBus() {
    const std::string socket = runtime_ + "/bus";
    bus_ = std::make_unique<Process>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
    const auto deadline = Process::Clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket) && Process::Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
}

void Sandbox::Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? old : "");
    setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace benchcommon
