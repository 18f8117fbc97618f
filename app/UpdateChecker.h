#pragma once
// Asks the update server for the latest version at start and every 72 hours. Each check runs
// on a short-lived worker thread; a version found is kept with its note and announced to the
// main window with WM_NEW_VERSION_AVAILABLE.
//
// The server is the string value "UpdateServer" ("host" or "host:port") under the user's
// "SOFTWARE\Pelzora" settings key; without it no request leaves the machine (and Start
// begins no schedule).
//
// Start, Stop, Enable, Destroy: the GUI thread. IsEnabled, GetLatestVersion, GetUpdateNote,
// SetNotifyWindow: any thread.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/Guarded.h"
#include "platform/Event.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

class CUpdateChecker {
public:
    static constexpr std::chrono::hours kCheckPeriod{72};

    CUpdateChecker();
    // Stops the schedule and waits for the threads (each check is bounded by its time-outs).
    ~CUpdateChecker();
    CUpdateChecker(const CUpdateChecker&) = delete;
    CUpdateChecker& operator=(const CUpdateChecker&) = delete;

    // Ends a running schedule, then, when enabled, begins a new one with a check at once.
    void Start();
    void Stop();
    void Enable(bool enabled);
    bool IsEnabled() const { return enabled_.load(); }
    // Stops the schedule and joins every thread.
    void Destroy();

    std::string GetLatestVersion() const;
    std::string GetUpdateNote() const;

    void SetNotifyWindow(WindowHandle window) { notifyWindow_.store(window); }
    // "host" or "host:port"; empty switches the checks off. Defaults to the stored setting.
    void SetServer(const std::string& server);
    // The time between checks; shortened by tests.
    void SetPeriod(std::chrono::milliseconds period) { period_.store(period); }

    // Splits an answer into version (lower case) and note; false when it offers nothing:
    // empty, 256 bytes or more, an empty first line, or "err_" in the first line. The answer
    // is narrow text: it ends at its first zero byte.
    static bool ParseAnswer(const std::string& answer, std::string& version, std::string& note);

private:
    struct State {
        std::string latestVersion;
        std::string updateNote;
        std::string server;
        std::thread worker;  // the latest check
    };

    void RunSchedule();
    void RunCheck();
    void JoinScheduler();

    std::atomic<bool> enabled_{true};
    std::atomic<WindowHandle> notifyWindow_{0};
    std::atomic<std::chrono::milliseconds> period_{kCheckPeriod};  // read by the scheduler
    Event stop_{Event::Reset::Manual};
    std::thread scheduler_;
    mutable Guarded<State> state_;
};
