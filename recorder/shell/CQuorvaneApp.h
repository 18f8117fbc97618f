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
    CQuorvaneApp(std::string programPath, std::vector<std::string> args);
    ~CQuorvaneApp();

    // The whole run; the process's exit code.
    int Run();

private:
    std::optional<int> FirstArgument(RunningRecorder* running);
    std::optional<int> ProcessCommandLine();
    int ReadOptions();
    std::optional<int> HandOverOrTakeTheName(std::unique_ptr<DBusRunningRecorder> running, bool browser);
    std::unique_ptr<DBusRunningRecorder> StartRecorderForBrowser();
    int RunDialog();
    // The screen notes learn the dialog, the resource library, key names, the AVI name and
    // the capture engine's auto-pan.
    void ConnectScreenNotes(CQuorvaneDlg& dialog, NotesFollower& follower);

    std::string programPath_;
    std::string programFolder_;
    std::string startFolder_;
    std::vector<std::string> args_;
    bool comStarted_ = false;
    RecorderSettings settings_;
    std::unique_ptr<SettingsStore> store_;
};
