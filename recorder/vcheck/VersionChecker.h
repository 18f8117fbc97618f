#pragma once
// The version check. `CheckForNewVersion` does one check on the calling thread from a copy
// of what it needs and leaves everything it learnt in a `CheckResult`; `VersionChecker` runs
// it on a worker thread, one check at a time, and applies the result on the user-interface
// thread (state, stored values, pictures), so the worker never touches the state.
//
// The address is `versionInfoBase` + the language code (none for "EN") + ".txt". An answer
// of at most 64 KiB is parsed; then each advert's picture (at most 1 MiB, an http or https
// address longer than 6 characters) is downloaded, a failure keeping the earlier one.
#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "recorder/vcheck/VersionCheckState.h"

struct CheckResult {
    bool answered = false;     // an answer was downloaded and processed
    int64_t checkTime = -1;    // the new lastCheckTime, or -1 to keep it
    VersionInfo info;          // the answer applied to the state's copy
    bool pictureReceived[VersionInfo::kMaxAdverts] = {};
};

class VersionChecker : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kMaxAnswer = 64 * 1024;
    static constexpr size_t kMaxPicture = 1024 * 1024;

    // The user-interface thread; `state` outlives the checker.
    explicit VersionChecker(VersionCheckState& state, QObject* parent = nullptr);
    // Waits for a running check (bounded by the downloads' time-outs).
    ~VersionChecker() override;

    static std::string VersionInfoAddress(const std::string& base, const std::string& languageCode);
    // One check on the calling thread (any thread).
    static CheckResult CheckForNewVersion(const std::string& address, const VersionInfo& current);

    // The user-interface thread. The language code of the resource library's strings.
    void SetLanguageCode(const std::string& code) { languageCode_ = code; }
    // Starts a check on a worker unless one runs or no server is set; returns at once.
    void StartVersionCheck();
    // Starts a check (or joins the running one) and waits for it while the event loop runs;
    // true when it got an answer. False at once when no server is set.
    bool CheckNow();
    bool IsRunning() const { return worker_.joinable() && !done_; }

signals:
    // After a check's result was applied (the user-interface thread).
    void finished(bool answered);

private:
    void Apply(const CheckResult& result);

    VersionCheckState& state_;
    std::string languageCode_;
    std::thread worker_;
    bool done_ = true;
    bool lastAnswered_ = false;
};
