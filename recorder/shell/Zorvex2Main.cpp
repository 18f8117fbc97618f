// zorvex2, the screen recorder. The program's one export besides the hook entry is
// VM6Callback, which its resource library calls while it is loaded.
#include <QApplication>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "recorder/Orvalis2/OrvalisResources.h"
#include "recorder/shell/CQuorvaneApp.h"
#include "recorder/shell/ResourceLibrary.h"

extern "C" __attribute__((visibility("default"))) int VM6Callback(const void* module, const OrvalisResources* instance,
                                                                  uint64_t* windowHandle) {
    return ResourceLibrary::Bind(module, instance, windowHandle);
}

namespace {
std::string ProgramPath(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return argv0;
    return std::string(path, size_t(length));
}
}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    CQuorvaneApp app(ProgramPath(argv[0]), std::move(args));
    return app.Run();
}
