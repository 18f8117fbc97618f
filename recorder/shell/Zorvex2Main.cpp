// zorvex2, the screen recorder. It exports VM6Callback, which its resource library calls
// while it is loaded, and Zorvex2PostHookMessage, through which its hook library reports.
#include <QApplication>

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paint/LogFont.h"
#include "recorder/Orvalis2/OrvalisResources.h"
#include "recorder/shell/CQuorvaneApp.h"
#include "recorder/shell/CommandLine.h"
#include "recorder/shell/HookLibrary.h"
#include "recorder/shell/PlainDialogStyle.h"
#include "recorder/shell/ResourceLibrary.h"

extern "C" __attribute__((visibility("default"))) int VM6Callback(const void* module, const OrvalisResources* instance,
                                                                  uint64_t* windowHandle) {
    return ResourceLibrary::Bind(module, instance, windowHandle);
}

// The hook library hands its clicks and key events over here (on its own thread).
extern "C" __attribute__((visibility("default"))) int Zorvex2PostHookMessage(uint64_t window, uint32_t message,
                                                                             uintptr_t wParam, intptr_t lParam,
                                                                             uint32_t modifiers) {
    return HookLibrary::Deliver(window, message, wParam, lParam, modifiers);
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
    // Before Qt: the usage needs no display.
    if (CommandLine::AsksForHelp(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(CommandLine::Usage().c_str(), stdout);
        return 0;
    }
    // A file-size limit makes the take's writes fail (EFBIG), which the take reports, instead
    // of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();  // the faces the notes name, before the first window
    QApplication::setStyle(new PlainDialogStyle);  // the application owns its style
    std::vector<std::string> args(argv + 1, argv + argc);
    CQuorvaneApp app(ProgramPath(argv[0]), std::move(args));
    return app.Run();
}
