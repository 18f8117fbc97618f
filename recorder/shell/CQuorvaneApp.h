#pragma once
// The recorder process from start to end: binds the resource library, reads the command
// line (one-shot switches, the hand-over to a running recorder, the switches of a new run),
// loads the settings, runs the main dialog with its hot keys and bus services until it ends,
// and saves the settings. SIGTERM, SIGINT, SIGHUP and the session's end finish a recording and end
// the run. The user-interface thread; `Run` is called once from main after QApplication.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recorder/settings/RecorderSettings.h"

class CQuorvaneDlg;
class NotesFollower;
class DBusRunningRecorder;
class RunningRecorder;
class SettingsStore;

class CQuorvaneApp {
public:
    // `noDisplay`: why there is no display to show windows on (DisplayProblem), empty when
    // there is one. Without one, main made a QCoreApplication: commands for a running recorder
    // go over the session bus, and what would need a window ends the run with a line and 1.
    // `noBus`: why no session bus answers (SessionBusAddress::Choose), empty when one does:
    // whether a recorder runs is not known then, and a command for one ends with
    // HandOver::kNoSessionBus.
    CQuorvaneApp(std::string programPath, std::vector<std::string> args, std::string noDisplay = {},
                 std::string noBus = {});
    ~CQuorvaneApp();

    // The whole run; the process's exit code.
    int Run();

    // Why Qt's windowing cannot start here (DISPLAY unset, or an X server that does not
    // answer); empty when it can, or when another platform than X11 is asked for
    // (QT_QPA_PLATFORM). Before any Qt application exists.
    static std::string DisplayProblem();

private:
    std::optional<int> FirstArgument(RunningRecorder* running);
    std::optional<int> ProcessCommandLine();
    int ReadOptions();
    // "-regonly": the service file, with or without a recorder running.
    int RegisterOnly() const;
    std::optional<int> HandOverOrTakeTheName(std::unique_ptr<DBusRunningRecorder> running, bool browser);
    std::unique_ptr<DBusRunningRecorder> StartRecorderForBrowser();
    int RunDialog();
    // A run that would show windows, without a display: the line, and 1.
    int WithoutDisplay(const std::string& what) const;
    // The screen notes learn the dialog, the resource library, key names, the AVI name and
    // the capture engine's auto-pan.
    void ConnectScreenNotes(CQuorvaneDlg& dialog, NotesFollower& follower);

    std::string programPath_;
    std::string programFolder_;
    std::string startFolder_;
    std::vector<std::string> args_;
    std::string noDisplay_;
    std::string noBus_;
    bool comStarted_ = false;
    RecorderSettings settings_;
    std::unique_ptr<SettingsStore> store_;
};
