#include "Installer/NSISPlugins/CloseSignal.h"

#include <cstdio>
#include <string>

#include "platform/ProcessRunner.h"
#include "platform/ipc/SharedEvent.h"
#include "platform/ipc/SharedMutex.h"

namespace closesignal {
namespace {

// System-wide objects are the named objects without the per-user suffix.
std::string SystemName(const char* name) {
    std::string text = name;
    const std::string prefix = "Global\\";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

bool SignalCloseAndWait() {
    {
        platform::SharedEvent closeEvent;
        if (!closeEvent.Open(SystemName(kCloseEventName), platform::SharedEvent::Reset::Manual,
                             platform::IpcScope::System)) {
            std::fprintf(stderr, "Cant create event\n");
            return false;
        }
        closeEvent.set();
        // Only processes that already watch the event see it; nobody did when it is new,
        // and a listener that starts later must not find it set.
        if (closeEvent.createdNew()) {
            closeEvent.Close();
            platform::SharedMemory::Remove(SystemName(kCloseEventName), platform::IpcScope::System);
        }
    }
    platform::SharedMutex exitMutex;
    if (!exitMutex.Open(SystemName(kExitMutexName), 0, platform::IpcScope::System)) {
        std::fprintf(stderr, "Can't create exit mutex\n");
        return false;
    }
    auto timeout = platform::TimeoutFromEnvironment("PELZORA_CLOSE_TIMEOUT_MS", std::chrono::seconds(60));
    // Taking the mutex tells that every listener has let go of it; it is handed back at once.
    platform::SharedMutexLock lock(exitMutex, timeout);
    return lock.owns();
}

}  // namespace closesignal
