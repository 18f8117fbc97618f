#pragma once
// The recorder's main dialog and only top-level window: the Start/Stop, Pause, Play and
// Defaults buttons, the settings tabs, the panel with its picture, the status line. It shows
// the record state, which the capture engine owns (it is the engine's RecorderHost), and it
// receives every command: its buttons, the global hot keys (its HotKeyGrabber), the commands
// of a second process and of the automation service, and the hook library's key events.
// Each control's object name is its number ("1000", "1065", ...).
//
// Every operation: the user-interface thread. Messages from other threads arrive through the
// dialog's message target (`handle()`).
#include <QIcon>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recorder/settings/RecorderSettings.h"
#include "recorder/capture/RecorderHost.h"

class CAdButton;
class CVerBarDlg;
class CaptureEngine;
class FunctionMessageTarget;
class HotKeyGrabber;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class SettingsPages;
class SettingsStore;
class VersionChecker;
struct Message;
struct VersionCheckState;

class CQuorvaneDlg : public QWidget, public RecorderHost {
public:
    static constexpr int kTabCount = 5;
    // The settings pages' slots, tab by tab; the pages fill them.
    static constexpr std::array<int, kTabCount> kTabLabels = {141, 142, 143, 144, 169};
    static constexpr std::array<const char*, kTabCount> kHelpTopics = {"Screen_Area", "Hot_Keys", "AVI_File_Options",
                                                                       "Sound_Parameters", "Other_Options"};

    CQuorvaneDlg(RecorderSettings& settings, SettingsStore& store, std::string dataFolder, std::string helpFolder);
    ~CQuorvaneDlg() override;

    // The dialog's message target: WM_COMMAND, WM_HOTKEY, WM_CLOSE, WM_KEY_EVENT ...
    uint64_t handle() const;
    CaptureEngine& engine() { return *engine_; }
    // The settings pages in the tab slots; null before OnInitDialog.
    SettingsPages* settingsPages() const { return settingsPages_.get(); }
    RecorderSettings& settings() { return settings_; }

    // The version check the dialog shows and starts (both outlive the dialog) and the current
    // advert's decoded picture (null for none). Before OnInitDialog.
    void SetVersionCheck(VersionCheckState& state, VersionChecker& checker, QImage advert);
    // Creates the controls, pages, menu, and places the dialog (once).
    void OnInitDialog(const std::array<bool, 10>& hiddenTabs);

    // Start, or stop: a stop returns at once, and the file is finished in the background while
    // the dialog shows it (the record state stays 1 until the file is whole).
    void OnStartStop();
    void OnPause();
    // Opens the take's file in the user's player; false when no program to open it was found.
    bool OnPlay();
    void OnDefaults();
    void OnExit();
    // Ends the run from outside (a signal, the session's end, the bus's Terminate): every
    // modal window open now or later is answered cancel, a recording is finished, and the
    // dialog ends even while an automation client holds it.
    void Terminate();
    // Exit asked by another process ("-exit", an installation): the modal windows open now are
    // answered cancel and the run ends as Terminate ends it; while an automation client holds
    // the dialog it is only hidden, as by Exit.
    void ExitFromOutside();
    // A start from idle asked over the bus, carried out now (`paused`: a recording that starts
    // paused). Its messages go back to the caller instead of into a box: empty when the
    // recording started, else why it did not.
    std::string StartForCaller(bool paused);
    // A stop asked by a caller who waits for the file: stops the recording (or joins the stop
    // under way), and `finished` is called once the take is whole in its file (with an empty
    // text) or could not be finished (with the reason). At once while idle: with why the last
    // take ended on its own in failure when no stop has told it yet, else an empty text.
    void StopForCaller(std::function<void(const std::string& problem)> finished);
    // A start asked by a caller who waits until the take records: an idle recorder starts a
    // take, one finishing its last take starts it once that file is whole, a recording one
    // goes on. `recording` is called once the take has its first picture (an empty text, or
    // why its sound asked for is not recorded), or with why it did not start, failed (once
    // its file is finished, as the stop tells it), ended before its first picture or had none
    // within kFirstPictureWaitMs.
    void RecordForCaller(std::function<void(const std::string& problem)> recording);
    // A stopped take's file is being finished (recordState() says 1 meanwhile).
    bool finishing() const;
    // The last take ended on its own in failure and no stop asked for since has told it.
    bool failureUntold() const { return untoldFailure_.has_value(); }
    // Play asked by a caller: the file opened in the user's player; an empty text, or why
    // it cannot be (it is not there, or no program to open it was found).
    std::string PlayForCaller();
    // Pause asked by a caller: an idle recorder starts a take paused (StartForCaller), a
    // recording one pauses, a paused one stays so; an empty text, or why the take did not
    // start or there is none to pause.
    std::string PauseForCaller();
    // True when a recording of this run could not start, was cut short or lacked what was
    // asked for, and only standard error said so (no box, no result line in a shown window,
    // no answer to a bus caller): the run's exit code tells it.
    bool recordingFailed() const { return recordingFailed_; }
    void ShowPanel(bool open);
    void DeleteTab(int index);
    void ActivateTab(int index);
    void RestoreAllTabs();
    void OnHelp();
    // Activation: the version bar for a newer version; deactivation while idle: the
    // automatic check when it is due (tested at most once a minute).
    void OnActivate(bool active);
    // Hides and destroys the version bar and gives its room back.
    void CloseVersionBar();
    bool versionBarShown() const { return verBar_ != nullptr; }
    // The picture's click: the advert's page, nothing while recording.
    void OnAdvertClick();
    // The version-check dialog (modal), from the context menu.
    void OnVersionCheck();
    void OnHotKey(int id);
    // Second process: 1005 (area from a window), 1006 (re-read a value group of "\State").
    void OnCommand(int command, int64_t lParam);
    // −1: record state + 1.
    void SetStatusValue(int value);
    // ShowWindow's commands, without activation where they say so.
    void ShowWindowCommand(int command);
    // 0 while hidden at start, else 1 normal, 2 minimised, 3 maximised.
    int WindowStateValue() const;

    // The four global hot keys; false and a box (unless nobody watches) when one is taken.
    bool RegisterHotKeys();
    void UnregisterHotKeys();

    // The engine's state, and 1 while a stopped recording's file is being finished.
    int recordState() const;
    QString startStopCaption() const;
    QString pauseCaption() const;
    int tabCount() const;
    int currentTab() const;
    std::string helpPathForCurrentTab() const;

    bool startHidden = false;
    bool hotKeysDisabled = false;
    bool automationStarted = false;
    bool closeAfterRecording = false;
    // True while an automation client holds the dialog (Exit then only hides it).
    std::function<bool()> hasAutomationClient;
    // Called once when the dialog ends (the run's loop ends).
    std::function<void()> onEnded;
    // Hooks for the screen notes (key events, the key hook's need).
    // The key event's modifiers are those the hook saw with it (Shift 1, Ctrl 2, Alt 4).
    std::function<intptr_t(uintptr_t vk, intptr_t keyData, int modifiers)> notesOnKeyEvent;
    std::function<bool()> needKeyHook;

    // RecorderHost
    void RecordStateChanged(int state) override;
    void RecordingFinishing() override;
    void RecordingFinished(const std::optional<HostText>& problem) override;
    void ApplyWndHide(int wndHide, int startState) override;
    void ShowAfterRecording() override;
    bool ExitAfterRecording() const override { return closeAfterRecording; }
    void ShowMessage(const HostText& text) override;
    void SetStatusLine(const HostText& text) override;
    void RecordingIncomplete(const std::string& why) override;
    void ShowFrameRateInfo() override;
    void RecordingEnded(int startX, int startY) override;
    void PostClose() override;

    // A resource string filled with the text's arguments (%s, %d, %u in order).
    static std::string FormatHostText(const HostText& text);
    static QIcon ResourceIcon(int id);
    static QCursor ResourceCursor(int id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    intptr_t OnMessage(Message& message);
    void BuildControls();
    void BuildTabs();
    void PlaceAtStoredCorner();
    void ShowSystemMenu(const QPoint& where);
    void SetStateLook(int state);
    // The window's icon for record state `state` (0 idle, 1 recording, 2 paused), made once:
    // the platform caches the pixmaps of every icon it is given by the icon's key, so a new
    // icon for each state change would leave its pixmaps behind at every take.
    const QIcon& StateIcon(int state);
    void EnablePages(bool enable);
    void ShowCurrentPage();
    void EndDialog();
    // The exit waits for the file being finished, at most kExitWaitMs; then the last frames are
    // left out.
    void ExitOnceFinished();
    void ExitWaitedTooLong();
    // Answers the record callers once the take has its first picture or ended (polled).
    void WaitForFirstPicture();
    void AnswerRecordCallers(const std::string& problem);
    void ShowVersionBar();
    void UpdateStatusLineColour();
    // False for runs nobody watches (hidden, or "-recx"): their messages only go to standard
    // error, so a box never holds them up.
    bool BoxesWanted() const { return !startHidden && !closeAfterRecording; }

    RecorderSettings& settings_;
    SettingsStore& store_;
    std::string helpFolder_;
    std::unique_ptr<FunctionMessageTarget> target_;
    std::unique_ptr<CaptureEngine> engine_;
    std::unique_ptr<HotKeyGrabber> hotKeys_;
    std::unique_ptr<SettingsPages> settingsPages_;
    QPushButton* startStop_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* play_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* picture_ = nullptr;
    CAdButton* panelButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<QWidget*, kTabCount> pages_{};
    std::array<int, kTabCount> tabPage_{};  // the page of each tab item
    bool panelOpen_ = true;
    bool initialised_ = false;
    bool ended_ = false;
    bool everRecorded_ = false;
    bool recordingFailed_ = false;
    std::optional<std::string> callerMessages_;  // while a start asked over the bus runs
    // Why the last take ended on its own, until a stop asked for tells it or a take starts.
    std::optional<std::string> untoldFailure_;
    QTimer* cancelModals_ = nullptr;  // while the run is ended from outside
    QTimer* exitWait_ = nullptr;      // while an exit waits for the file being finished
    std::vector<std::function<void(const std::string&)>> stopCallers_;  // waiting for the file
    std::vector<std::function<void(const std::string&)>> recordCallers_;  // waiting for a picture
    QTimer* firstPictureWait_ = nullptr;  // while record callers wait
    std::optional<QString> statusBeforeFinishing_;  // while a take is finished
    int reportedState_ = 0;  // the record state the engine last reported
    VersionCheckState* vcheck_ = nullptr;
    VersionChecker* checker_ = nullptr;
    QImage advert_;
    std::array<QIcon, 3> stateIcons_;  // null until first shown
    std::unique_ptr<CVerBarDlg> verBar_;
    int verBarRoom_ = 0;           // the height the bar added to the dialog
    int64_t lastIntervalTest_ = 0;  // steady seconds of the last test of the check's interval
};
