// zorvex2, the screen recorder. It exports VM6Callback, which its resource library calls
// while it is loaded, and Zorvex2PostHookMessage, through which its hook library reports.
#include <QApplication>

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/paint/LogFont.h"
#include "recorder/Orvalis2/OrvalisResources.h"
#include "recorder/shell/CQuorvaneApp.h"
#include "recorder/shell/CommandLine.h"
#include "recorder/shell/HookLibrary.h"
#include "recorder/shell/PlainDialogStyle.h"
#include "recorder/shell/RecorderBus.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/shell/SessionBusAddress.h"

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
    // Before any thread: a script outside the user's session finds the session's bus.
    const std::string noBus = SessionBusAddress::Choose();
    // Without a display (a script over ssh, cron, a service) Qt's windowing cannot start: a
    // command for a running recorder goes over the session bus all the same, and the run ends
    // with a line where it would need a window.
    const std::string noDisplay = CQuorvaneApp::DisplayProblem();
    std::unique_ptr<QCoreApplication> application;
    if (noDisplay.empty()) {
        auto windows = std::make_unique<QApplication>(argc, argv);
        windows->setQuitOnLastWindowClosed(false);
        InstallFontSubstitutions();  // the faces the notes name, before the first window
        QApplication::setStyle(new PlainDialogStyle);  // the application owns its style
        application = std::move(windows);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
        recorderbus::RegisterBusTypes();
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    CQuorvaneApp app(ProgramPath(argv[0]), std::move(args), noDisplay, noBus);
    return app.Run();
}
