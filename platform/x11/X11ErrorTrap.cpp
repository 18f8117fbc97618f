#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<Display*, int> lastError;  // registered connections and their last error code
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::atomic<XErrorHandler> g_previousHandler{nullptr};

int HandleError(Display* display, XErrorEvent* error) {
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.lastError.find(display);
        if (found != registry.lastError.end()) {
            found->second = error->error_code;
            return 0;
        }
    }
    XErrorHandler previous = g_previousHandler.load();
    return previous ? previous(display, error) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay* display) : display_(display) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.lastError[display_] = 0;
}

X11ErrorTrap::~X11ErrorTrap() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.lastError.erase(display_);
}

void X11ErrorTrap::Install() {
    XErrorHandler replaced = XSetErrorHandler(HandleError);
    if (replaced != HandleError) g_previousHandler.store(replaced);
}

int X11ErrorTrap::TakeError() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    int& code = registry.lastError[display_];
    int taken = code;
    code = 0;
    return taken;
}
