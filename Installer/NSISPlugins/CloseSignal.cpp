#include "Installer/NSISPlugins/CloseSignal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Installer/NSISPlugins/InstallLog.h"
#include "platform/ProcessRunner.h"
#include "platform/ipc/SharedEvent.h"
#include "platform/ipc/SharedMutex.h"

namespace closesignal {
namespace {

// System-wide objects are the named objects without the per-user suffix; tests add a suffix
// of their own (PELZORA_CLOSE_SIGNAL_SUFFIX), so they never touch the real ones.
std::string SystemName(const char* name) {
    std::string text = name;
    const std::string prefix = "Global\\";
    if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
    const char* suffix = std::getenv("PELZORA_CLOSE_SIGNAL_SUFFIX");
    return suffix ? text + suffix : text;
}

void ReportTimeout(std::chrono::milliseconds timeout) {
    const char* text = "The exit mutex was not released within %lld ms; going on without it.\n";
    std::fprintf(stderr, text, static_cast<long long>(timeout.count()));
    const bool opened = !g_InstallLog.IsOpen() && g_InstallLog.OpenDefault();
    g_InstallLog.Write(text, static_cast<long long>(timeout.count()));
    if (opened) g_InstallLog.Close();
}

}  // namespace

bool SignalCloseAndWait() {
    const std::string eventName = SystemName(kCloseEventName);
    platform::SharedEvent closeEvent;
    if (!closeEvent.Open(eventName, platform::SharedEvent::Reset::Manual, platform::IpcScope::System)) {
        std::fprintf(stderr, "Cant create event\n");
        return false;
    }
    closeEvent.set();
    // Only processes that already watch the event see it. After the wait it is cleared and
    // its name removed, so a listener that starts later never finds it set.
    struct ClearAfterWait {
        platform::SharedEvent& event;
        const std::string& name;
        ~ClearAfterWait() {
            event.reset();
            event.Close();
            platform::SharedMemory::Remove(name, platform::IpcScope::System);
        }
    } clear{closeEvent, eventName};
    platform::SharedMutex exitMutex;
    if (!exitMutex.Open(SystemName(kExitMutexName), 0, platform::IpcScope::System)) {
        std::fprintf(stderr, "Can't create exit mutex\n");
        return false;
    }
    auto timeout = platform::TimeoutFromEnvironment("PELZORA_CLOSE_TIMEOUT_MS", std::chrono::seconds(60));
    // Taking the mutex tells that every listener has let go of it; it is handed back at once.
    platform::SharedMutexLock lock(exitMutex, timeout);
    if (!lock.owns()) ReportTimeout(timeout);
    return lock.owns();
}

}  // namespace closesignal
