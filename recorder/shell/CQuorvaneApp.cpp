#include "recorder/shell/CQuorvaneApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/ProcWalker.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/x11/X11ErrorTrap.h"
#include "recorder/keys/KeyTable.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/capture/CaptureFormat.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteSet.h"
#include "recorder/notes/NotesAreaFollower.h"
#include "recorder/pages/SettingLimits.h"
#include "recorder/shell/AutomationService.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "recorder/vcheck/AdvertImage.h"
#include "recorder/vcheck/VersionCheckState.h"
#include "recorder/vcheck/VersionChecker.h"
#include "recorder/shell/CommandLine.h"
#include "recorder/shell/HandOver.h"
#include "recorder/shell/HookLibrary.h"
#include "recorder/shell/RecorderBus.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/shell/SetupSwitches.h"
#include "recorder/shell/ShellMessages.h"

#include <X11/Xlib.h>  // last: its macros clash with Qt's names

extern char** environ;

namespace {

void LogLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// "-hw": an existing window's rectangle on the screen, asked on a connection of our own.
bool WindowRectangle(unsigned long window, int rect[4]) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    X11ErrorTrap::Install();
    bool found = false;
    {
        X11ErrorTrap trap(display);
        XWindowAttributes attributes{};
        Window child = 0;
        int x = 0, y = 0;
        if (XGetWindowAttributes(display, window, &attributes) && trap.TakeError() == 0 &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) &&
            trap.TakeError() == 0) {
            rect[0] = x;
            rect[1] = y;
            rect[2] = attributes.width;
            rect[3] = attributes.height;
            found = true;
        }
        XSync(display, False);
        trap.TakeError();
    }
    XCloseDisplay(display);
    return found;
}

// A take the run started with has its first frame before the recorder takes hand-overs: a
// second start's "-rec" pauses it then as it would a take that ran a while, and a take
// paused before its first frame would leave no file. At most kFirstFrameWaitMs.
constexpr int kFirstFrameWaitMs = 5000;

void WaitForFirstFrame(CQuorvaneDlg& dialog, const bool& ended) {
    auto taken = [&] { return ended || dialog.recordState() == 0 || dialog.engine().framesTaken() > 0; };
    if (taken()) return;
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (taken()) wait.quit();
    });
    poll.start(10);
    QTimer::singleShot(kFirstFrameWaitMs, &wait, &QEventLoop::quit);
    wait.exec();
}

}  // namespace

CQuorvaneApp::CQuorvaneApp(std::string programPath, std::vector<std::string> args, std::string noDisplay,
                           std::string noBus)
    : programPath_(std::move(programPath)),
      args_(std::move(args)),
      noDisplay_(std::move(noDisplay)),
      noBus_(std::move(noBus)) {
    const size_t slash = programPath_.rfind('/');
    programFolder_ = slash == std::string::npos ? "." : programPath_.substr(0, slash);
}

CQuorvaneApp::~CQuorvaneApp() = default;

std::string CQuorvaneApp::DisplayProblem() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0) return {};
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "DISPLAY is not set";
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::string("the display ") + name + " cannot be opened";
    XCloseDisplay(display);
    return {};
}

int CQuorvaneApp::WithoutDisplay(const std::string& what) const {
    LogLine("zorvex2: " + what + " without a display: " + noDisplay_);
    return 1;
}

int CQuorvaneApp::Run() {
    // Without its resource library the recorder has no texts, and no settings key to use:
    // it stops before touching any setting.
    if (!ResourceLibrary::Load(programFolder_)) {
        std::fprintf(stderr, "zorvex2: the resource library %s/%s cannot be loaded\n", programFolder_.c_str(),
                     ResourceLibrary::kFileName);
        return 1;
    }
    char folder[4096];
    startFolder_ = getcwd(folder, sizeof folder) ? folder : ".";
    // A relative file name on the command line means the folder the program starts in.
    CommandLine::ResolveFileNames(args_, startFolder_);
    store_ = std::make_unique<SettingsStore>(settings_, programFolder_);
    store_->setCompressorCheck(SettingLimits::CompressorKnown);
    for (const std::string& argument : args_)
        if (argument == "-Embedding" || argument == "-Automation") comStarted_ = true;
    if (!comStarted_) {
        if (auto ended = ProcessCommandLine()) return *ended;
    }
    if (!recorderbus::SessionBusConnected()) {
        LogLine("zorvex2: " + ResourceLibrary::String(100));
        if (CommandLine::FindSwitch(args_, "-hidden") == 0 && !comStarted_ && noDisplay_.empty())
            QMessageBox::critical(nullptr, QString::fromStdString(ResourceLibrary::String(148)),
                                  QString::fromStdString(ResourceLibrary::String(100)));
        return 1;
    }
    if (!noDisplay_.empty()) return WithoutDisplay("the recorder cannot start");
    if (!store_->initFromPath) store_->ImportIfOptionFileChanged(uint32_t(std::time(nullptr)));
    store_->LoadStateSettings();
    store_->LoadKeySettings();
    return RunDialog();
}

std::optional<int> CQuorvaneApp::FirstArgument(RunningRecorder* running) {
    if (args_.empty()) return std::nullopt;
    const std::string& first = args_[0];
    // Both ask in dialogs.
    if ((first == "-install" || first == "-uninstall") && !noDisplay_.empty()) return WithoutDisplay(first + " cannot run");
    if (first == "-install") return SetupSwitches::Install(programFolder_, args_, running, *store_);
    if (first == "-uninstall") return SetupSwitches::Uninstall();
    if (first == "-dumpopts") return store_->ExportOptions() ? 0 : 1;
    if (first == "-readopts") return ReadOptions();
    if (first == "-initfrom" && args_.size() >= 2) {
        // A relative path means the folder the program was started in.
        std::string path = args_[1];
        if (!path.empty() && path[0] != '/') path = startFolder_ + "/" + path;
        if (!store_->StartRunOnOptionFile(path)) LogLine("zorvex2: cannot read the option file " + args_[1]);
    }
    return std::nullopt;
}

// "-readopts": 1 and why when no option file was read (one that cannot be read the store
// names itself).
int CQuorvaneApp::ReadOptions() {
    if (store_->ImportOptions()) return 0;
    if (::access(store_->DefaultOptionFileForReading().c_str(), F_OK) != 0)
        LogLine("zorvex2: there is no option file to read: neither " + SettingsStore::UserOptionFile() + " nor " +
                programFolder_ + "/" + SettingsStore::kOptionFileName + " exists");
    else
        LogLine("zorvex2: the option file " + store_->optionFilePath + " was not read");
    return 1;
}

int CQuorvaneApp::RegisterOnly() const {
    const bool written = recorderbus::WriteServiceFile(programPath_);
    if (!written) LogLine("zorvex2: the service file cannot be written");
    return written ? 0 : 1;
}

std::optional<int> CQuorvaneApp::ProcessCommandLine() {
    // Without a bus no recorder can be found: "none" would be a guess.
    if (!noBus_.empty() && HandOver::AsksARunningRecorder(args_)) {
        LogLine("zorvex2: " + noBus_ + "; whether a recorder is running is not known");
        return HandOver::kNoSessionBus;
    }
    DBusRunningRecorder::Found found = DBusRunningRecorder::Found::NotRunning;
    std::unique_ptr<DBusRunningRecorder> running = DBusRunningRecorder::Find(found);
    if (found == DBusRunningRecorder::Found::NoAnswer && CommandLine::FindSwitch(args_, "-getstat")) {
        LogLine("zorvex2: the running recorder does not answer; its state is not known");
        return HandOver::kGetStatNoAnswer;
    }
    // "-newwin" starts a recorder of its own beside one that does not answer; with "-start" it
    // is a "-rec", which that recorder should have carried out.
    if (found == DBusRunningRecorder::Found::NoAnswer &&
        (CommandLine::FindSwitch(args_, "-newwin") == 0 || CommandLine::NewwinStart(args_))) {
        LogLine("zorvex2: the running recorder does not answer");
        return 1;
    }
    if (auto ended = FirstArgument(running.get())) return ended;
    // It needs no recorder: done here, whether one runs or not.
    if (CommandLine::FindSwitch(args_, "-regonly")) return RegisterOnly();
    platform::ProcWalker walker;
    const auto parent = walker.parentPid(getpid());
    const bool browser = parent && HandOver::IsLaunchedByBrowser(walker.executableName(*parent));
    if (browser && !running && CommandLine::FindSwitch(args_, "-newwin") == 0 &&
        CommandLine::FindSwitch(args_, "-getstat") == 0)
        running = StartRecorderForBrowser();  // found, so it answered
    return HandOverOrTakeTheName(std::move(running), browser);
}

// Finding no recorder and becoming it are one step: the copy that gets the bus name is the
// recorder, and a copy that finds the name taken (another one started at the same moment)
// hands its command to the owner as a later start would. A "-newwin" copy (but one with
// "-start", which records as "-rec" does), and one with "-install" after the first argument,
// wait in line for the name instead.
std::optional<int> CQuorvaneApp::HandOverOrTakeTheName(std::unique_ptr<DBusRunningRecorder> running, bool browser) {
    const bool queue = (CommandLine::FindSwitch(args_, "-newwin") != 0 && !CommandLine::NewwinStart(args_)) ||
                       CommandLine::FindSwitch(args_, "-install") != 0;
    // An owner that ends before it answers frees the name again: a few turns, not one.
    for (int turn = 0; turn < 3; ++turn) {
        const int state = running ? StateFromCaptions(running->FoundCaptions()) : 0;
        if (auto ended = HandOver::Run(args_, running.get(), state, browser, LogLine)) return ended;
        // Without a session bus the run ends with its own message.
        if (!recorderbus::SessionBusConnected()) return std::nullopt;
        // Nothing took the command: a recorder of its own would show windows. The name is
        // left to a copy that can.
        if (!noDisplay_.empty())
            return WithoutDisplay(running ? "a recorder of its own cannot start" : "no recorder is running, and one cannot start");
        if (recorderbus::OwnName(queue)) return std::nullopt;
        DBusRunningRecorder::Found found = DBusRunningRecorder::Found::NotRunning;
        running = DBusRunningRecorder::Find(found);
        if (found == DBusRunningRecorder::Found::NoAnswer) {
            LogLine("zorvex2: the running recorder does not answer");
            return 1;
        }
    }
    LogLine(std::string("zorvex2: the bus name ") + recorderbus::kServiceName + " cannot be taken");
    return 1;
}

void CQuorvaneApp::ConnectScreenNotes(CQuorvaneDlg& dialog, NotesFollower& follower) {
    NoteSet& notes = CNoteDlg::Set();
    notes.mainDialog = dialog.handle();
    notes.resources.string = [](int id) { return ResourceLibrary::String(id); };
    notes.resources.menu = [](int id) { return ResourceLibrary::Menu(id); };
    notes.resources.keyName = [](unsigned vk, int64_t) {
        const KeyEntry* key = KeyTable::FindByVk(int(vk));
        return std::string(key ? key->name : "");
    };
    notes.resources.aviFileName = [this] { return settings_.TakePath(); };
    notes.resources.openHelp = [helpFolder = programFolder_ + "/../Help/Zorvex2"](const std::string& topic) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpFolder + "/html/" + topic + ".html")));
    };
    dialog.needKeyHook = [] { return CNoteDlg::NeedKeyHook(); };
    dialog.notesOnKeyEvent = [](uintptr_t vk, intptr_t keyData, int modifiers) -> intptr_t {
        return CNoteDlg::NotesOnKeyEvent(unsigned(vk), keyData, modifiers);
    };
    dialog.engine().setNotesFollower(&follower);
}

// Started from a web browser with no recorder running: a copy of its own starts (with "-na"
// when it is to record, so it stays in the background) and this one hands over to it once it
// answers. It is waited for as long as a start-up may take on a busy machine; when it ends
// first, or does not answer in that time, this process becomes the recorder.
std::unique_ptr<DBusRunningRecorder> CQuorvaneApp::StartRecorderForBrowser() {
    std::vector<std::string> argv = {programPath_};
    if (CommandLine::FindSwitch(args_, "-rec")) argv.push_back("-na");
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The copy outlives this process: it keeps none of its standard streams.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, programPath_.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return nullptr;
    constexpr int kPollMs = 50;
    for (int waited = 0; waited < recorderbus::kStartUpWaitMs; waited += kPollMs) {
        usleep(kPollMs * 1000);
        DBusRunningRecorder::Found found = DBusRunningRecorder::Found::NotRunning;
        if (auto running = DBusRunningRecorder::Find(found)) return running;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) break;  // the copy ended without answering
    }
    return nullptr;
}

int CQuorvaneApp::RunDialog() {
    // The version check's state before the dialog, which it outlives.
    VersionCheckState versionCheck;
    versionCheck.Load();
    VersionChecker checker(versionCheck);
    checker.SetLanguageCode(ResourceLibrary::String(27000));
    CQuorvaneDlg dialog(settings_, *store_, programFolder_ + "/../data", programFolder_ + "/../Help/Zorvex2");
    const RunSwitches run = CommandLine::ApplyRunSwitches(args_, settings_, LogLine, WindowRectangle);
    if (run.regOnly) return RegisterOnly();
    // Qt cannot draw on a screen of 8 bits, and the capture cannot read one: the run ends
    // before any window shows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::string depthProblem = ScreenDepthProblem(screen ? screen->depth() : 0);
    if (!depthProblem.empty()) {
        LogLine("zorvex2: " + depthProblem);
        return 1;
    }
    dialog.closeAfterRecording = run.closeAfterRecording;
    ControlService control({[&dialog] {
                                return std::array<std::string, 2>{dialog.startStopCaption().toStdString(),
                                                                  dialog.pauseCaption().toStdString()};
                            },
                            [&dialog](uint32_t command, uint64_t lParam) {
                                if (command == 1005 || command == 1006) dialog.OnCommand(int(command), int64_t(lParam));
                                else if (command == shell::kCmdExit)
                                    QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.ExitFromOutside(); },
                                                              Qt::QueuedConnection);
                                else postMessage(dialog.handle(), 0x0111, command, LParam(lParam));
                            },
                            [&dialog](int command) { dialog.ShowWindowCommand(command); },
                            [&dialog](std::function<void(const std::string&)> finished) {
                                dialog.StopForCaller(std::move(finished));
                            },
                            [&dialog] { return dialog.finishing(); },
                            [&dialog](std::function<void(const std::string&)> recording) {
                                dialog.RecordForCaller(std::move(recording));
                            },
                            [&dialog] { return dialog.PlayForCaller(); },
                            [&dialog] { return dialog.PauseForCaller(); }});
    AutomationService automation(dialog, *store_);
    automation.Register();
    // A copy the bus started serves its objects before it takes the name, so the call that
    // started it finds them; another copy that holds the name already is the recorder.
    if (comStarted_) {
        control.Register();
        if (!recorderbus::OwnName(false)) {
            LogLine("zorvex2: another recorder owns the bus name; this copy ends");
            return 1;
        }
    }
    dialog.hasAutomationClient = [&automation] { return automation.HasClients(); };
    NotesAreaFollower notesFollower;
    ConnectScreenNotes(dialog, notesFollower);

    QEventLoop loop;
    bool ended = false;
    dialog.onEnded = [&] {
        ended = true;
        loop.quit();
    };
    // A signal or the session's end: open boxes are cancelled, the recording is finished and
    // the run ends, a connected automation client or not.
    auto endRun = [&dialog] { dialog.Terminate(); };
    TerminationSignals terminationSignals(endRun);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [&](QSessionManager&) { endRun(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, endRun);

    HookLibrary::Load(programFolder_);
    HookLibrary::SetClickEngine(&dialog.engine());
    dialog.SetVersionCheck(versionCheck, checker, AdvertImage::DecodeAdvertImage(versionCheck));
    dialog.OnInitDialog(run.hiddenTabs);
    dialog.startHidden = run.startHidden || comStarted_;
    automation.setBusStarted(comStarted_);
    dialog.RegisterHotKeys();
    if (run.recordAtStart) {
        if (!run.startHidden) dialog.ShowWindowCommand(7);
        dialog.OnStartStop();
        // "-recx" whose recording could not start: the run was only for it.
        if (run.closeAfterRecording && dialog.recordState() == 0) dialog.OnExit();
    }
    if (!comStarted_ && !run.startHidden && !ended) dialog.ShowWindowCommand(5);
    // Started from the command line, the copy has held the name since before the dialog; a
    // second start hands over to it once it answers, and it answers once started.
    if (!comStarted_ && !ended) {
        WaitForFirstFrame(dialog, ended);
        control.Register();
    }
    if (!ended) loop.exec();
    if (dialog.recordState() != 0) dialog.engine().StopRecording();
    HookLibrary::ResetMouseHook();
    HookLibrary::ResetKeyHook();
    HookLibrary::SetClickEngine(nullptr);
    dialog.engine().setNotesFollower(nullptr);
    dialog.UnregisterHotKeys();
    store_->SaveStateSettings();
    store_->SaveKeySettings();
    if (store_->initFromPath) store_->FinishRunOnOptionFile();
    // A script that asked for one recording ("-recx"), or ran the recorder hidden, learns
    // whether its recordings were made as asked.
    return dialog.recordingFailed() ? 1 : 0;
}
