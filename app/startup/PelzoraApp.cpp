#include "app/startup/PelzoraApp.h"

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "app/CommandLine.h"
#include "app/IPelzoraModel.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/model/DeviceNotifier.h"
#include "platform/ui/TerminationSignals.h"
#include "effects/EffectPacker.h"
#include "platform/ProcessRunner.h"
#include "platform/paint/LogFont.h"
#include "platform/ui/SingleInstance.h"
#include "ui/CMainDlg.h"
#include "ui/CTrayIcon.h"
#include "ui/SystemTrayArea.h"

namespace {

// The first copy listens once its window system is up, which takes a second or more on a
// loaded machine; a second start waits that long and more for the copy to take its command,
// and says so when it cannot hand over. It looks in between whether the first copy is still
// there. PELZORA_HANDOVER_TIMEOUT_MS shortens the wait (for tests).
std::chrono::milliseconds HandOverTimeout() {
    return platform::TimeoutFromEnvironment("PELZORA_HANDOVER_TIMEOUT_MS", std::chrono::seconds(60));
}
constexpr std::chrono::milliseconds kHandOverSlice{250};

std::string InSeconds(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", time.count() / 1000.0);
    return text;
}

std::chrono::milliseconds Remaining(std::chrono::steady_clock::time_point deadline) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, milliseconds(0));
}

// Why the effect package at `path` cannot be read, or empty. Opened without blocking (a named
// pipe would hold the start) and refused unless it is a regular file.
std::string UnreadablePackage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::strerror(errno);
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? std::string() : "it is not a regular file";
}

// The running copy has another working folder: a package named by a relative path is
// handed over as the absolute path it names here.
std::string AbsolutePath(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

void HandOverEffect(CMainDlg& window, const std::string& path) {
    CTraceScope trace(0, std::string("OpenPzf()"));
    window.SendMessage(WM_COPYDATA, 0, static_cast<LParam>(COPYDATA_OPEN_EFFECT),
                       CopyDataBlock{COPYDATA_OPEN_EFFECT, path});
}

// The running copy's part of an "effect" message: empty once the add-effect dialog is on its
// way, else why not.
std::string TakeEffect(CMainDlg& window, const std::string& path) {
    const std::string unreadable = UnreadablePackage(path);
    if (!unreadable.empty()) return "the package \"" + path + "\" cannot be read: " + unreadable;
    if (!window.IsInitialised()) return "the running copy did not start, so it cannot add effects";
    HandOverEffect(window, path);
    return {};
}

// A message from a second start of the program (or from the installer): empty once it is
// acted on, else why not, which is logged and answered. A shut-down is queued, so that the
// sender is answered before the end's saving.
std::string OnInstanceMessage(CMainDlg& window, const std::string& message) {
    static const std::string kEffect = "effect ";
    g_LogFile.PrintLevel(1, "Message from another instance: %s\n", message.c_str());
    std::string refusal;
    if (message == "show") window.ShowAndRaise();
    else if (message.rfind(kEffect, 0) == 0) refusal = TakeEffect(window, message.substr(kEffect.size()));
    else if (message == "shutdown") window.PostMessage(WM_SHUTDOWN_FROM_INSTALLER);
    else refusal = "unknown message";
    if (!refusal.empty()) g_LogFile.PrintLevel(0, "Message from another instance refused: %s.\n", refusal.c_str());
    return refusal;
}

}  // namespace

int CPelzoraApp::Run(int argc, char** argv) {
    CTraceScope trace(0, std::string("Run()"));
    const CommandLine line = CommandLine::Parse(std::vector<std::string>(argv, argv + argc));
    if (line.mode == CommandLine::Mode::Compile) return Compile(line.source, line.target);
    const std::string package = line.mode == CommandLine::Mode::Effect ? AbsolutePath(line.package) : std::string();
    return RunMainWindow(argc, argv, line.mode == CommandLine::Mode::Silent, package);
}

int CPelzoraApp::Compile(const std::string& source, const std::string& target) {
    CEffectPacker packer;
    std::vector<std::string> failures, notices;
    const bool packed = packer.CompileTree(source, target, &failures, &notices);
    for (const std::string& notice : notices) std::fprintf(stderr, "pelzora: %s\n", notice.c_str());  // logged
    for (const std::string& failure : failures) {
        std::fprintf(stderr, "pelzora: %s\n", failure.c_str());
        g_LogFile.PrintLevel(0, "Compiling: %s\n", failure.c_str());
    }
    g_LogFile.PrintLevel(0, "Compiling %s into %s %s.\n", source.c_str(), target.c_str(),
                         packed ? "done" : "failed");
    return packed ? 0 : 1;
}

int CPelzoraApp::HandOver(platform::SingleInstanceGuard& instance, bool silent, const std::string& package) {
    if (silent) {
        g_LogFile.PrintLevel(0, "Another instance is running; left alone.\n");
        return 0;
    }
    g_LogFile.PrintLevel(0, "Another instance is running; handing over to it.\n");
    const std::string failure = SendToFirstCopy(instance, package);
    if (failure.empty()) return 0;
    std::fprintf(stderr, "pelzora: %s\n", failure.c_str());
    g_LogFile.PrintLevel(0, "%s\n", failure.c_str());
    return 1;
}

std::string CPelzoraApp::SendToFirstCopy(platform::SingleInstanceGuard& instance, const std::string& package) {
    using Result = platform::SingleInstanceClient::Result;
    const std::string command = package.empty() ? "the start" : "the package \"" + package + "\"";
    if (!package.empty()) {
        const std::string unreadable = UnreadablePackage(package);
        if (!unreadable.empty()) return command + " cannot be read: " + unreadable + "; nothing was handed over";
    }
    platform::SingleInstanceClient client;
    const std::chrono::milliseconds timeout = HandOverTimeout();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    platform::SingleInstanceClient::Answer answer{Result::NoInstance, {}};
    while (answer.result == Result::NoInstance && Remaining(deadline).count() > 0) {
        // The first copy is still starting until it listens.
        answer = client.ask("show", kHandOverSlice, Remaining(deadline));
        if (answer.result == Result::NoInstance && instance.tryLock()) {
            instance.release();
            return "the running copy ended before it took " + command + "; start the program again";
        }
    }
    if (answer.result == Result::Taken && !package.empty())
        answer = client.ask("effect " + package, Remaining(deadline), Remaining(deadline));
    if (answer.result == Result::Taken) return {};
    if (answer.result == Result::Refused) return "the running copy refused " + command + ": " + answer.reason;
    // The answer's own wait ends on whole milliseconds, a hair before the deadline.
    if (answer.result == Result::TimedOut || Remaining(deadline).count() == 0)
        return "the running copy did not answer within " + InSeconds(timeout) + "; " + command + " was not handed over";
    return "the running copy did not take " + command + ": " + answer.reason;
}

bool CPelzoraApp::HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int CPelzoraApp::RunMainWindow(int argc, char** argv, bool silent, const std::string& package) {
    // Without a display the window module would abort the process (and leave a crash report).
    if (!HasDisplay()) {
        std::fprintf(stderr, "pelzora: no display to show the window on (DISPLAY is not set)\n");
        g_LogFile.PrintLevel(0, "No display; nothing started.\n");
        return 1;
    }
    if (platform::SingleInstanceLockPath().empty()) {
        // Without a runtime folder the lock lies in /tmp/pelzora-<uid>, which someone else made.
        const std::string folder = "/tmp/pelzora-" + std::to_string(::geteuid());
        std::fprintf(stderr, "pelzora: %s is not a folder of this user's alone (mode 0700); not started\n",
                     folder.c_str());
        g_LogFile.PrintLevel(0, "%s is not a folder of this user's alone; not started.\n", folder.c_str());
        return 1;
    }
    // The lock comes first: a second copy only hands over, and starts nothing it would wait for.
    platform::SingleInstanceGuard instance;
    if (!instance.tryLock()) return HandOver(instance, silent, package);

    // The toolkit sets the process's locale from the environment as it comes up. The locale
    // is every thread's at once, so no other thread runs before it.
    g_LogFile.PrintLevel(0, "Initializing module\n");
    QApplication application(argc, argv);
    // GStreamer reads its plug-in registry and starts the device monitor while the window
    // and the model are made; the model's first use of them waits for the rest (GStreamer's
    // initialisation serialises its callers, the notifier waits for the monitor's start).
    // Declared before the thread, so the monitor is discarded after its end on every path.
    struct MonitorStartedAhead {
        ~MonitorStartedAhead() { CDeviceNotifier::DiscardAhead(); }
    } monitorStartedAhead;
    std::jthread mediaStart([] {
        g_LogFile.PrintLevel(0, "Starting the media ahead.\n");
        CDeviceNotifier::StartAhead();
    });
    // The font configuration is read beside them too: the model's start draws the paused
    // picture's text, and the first frame waits for that start.
    std::jthread fontStart([] { FcInit(); });
    QApplication::setApplicationName("Pelzora");
    QApplication::setQuitOnLastWindowClosed(false);  // a hidden main window is a running program
    InstallFontSubstitutions();  // the faces skins and dialogs name, before anything is drawn

    // A later start's client waits until the socket listens. Its notifiers go before the
    // application does, on every path.
    struct Listening {
        platform::SingleInstanceGuard& instance;
        ~Listening() { instance.release(); }
    } listening{instance};
    if (!instance.listen()) {
        const std::string socket = platform::SingleInstanceSocketPath();
        std::fprintf(stderr, "pelzora: a later start could not reach this one at %s; not started\n", socket.c_str());
        g_LogFile.PrintLevel(0, "Couldn't listen at %s; not started.\n", socket.c_str());
        return 1;
    }
    return RunFirstCopy(instance, silent, package);
}

int CPelzoraApp::RunFirstCopy(platform::SingleInstanceGuard& instance, bool silent, const std::string& package) {
    std::unique_ptr<IPelzoraModel> model = CreatePelzoraModel();
    int exitCode = 0;
    {
        CMainDlg window(model.get());
        window.UseTrayIcon(std::make_unique<CTrayIcon>(
            window.handle(), std::make_unique<SystemTrayArea>(),
            [&window](int index) { return window.TrayMenuImage(index); },
            QCoreApplication::applicationFilePath().toStdString(), &window));
        // Handled from the message loop: a signal during the start ends the program once it runs.
        TerminationSignals termination([&window] { window.EndFromSignal(); });
        if (!window.Create()) {
            model.reset();
            return 0;
        }
        instance.setHandler([&window](const std::string& message) { return OnInstanceMessage(window, message); });
        // A failed start shows only its error box, whose closing ends the run.
        if (!silent && window.IsInitialised()) window.show();
        if (!package.empty()) {
            g_LogFile.PrintLevel(0, "Opening PZF file: %s\n", package.c_str());
            HandOverEffect(window, package);
        }
        g_LogFile.PrintLevel(0, "Entering the message loop.\n");
        exitCode = QApplication::exec();
        g_LogFile.PrintLevel(0, "Message loop exited with code %d.\n", exitCode);
        instance.setHandler(nullptr);
    }
    g_LogFile.PrintLevel(0, "Destroying app model\n");
    model->Destroy();
    model.reset();
    instance.release();
    g_LogFile.PrintLevel(0, "Terminating module.\n");
    return exitCode;
}
