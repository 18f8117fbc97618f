#pragma once
// SIGTERM, SIGINT and SIGHUP (unless ignored when the program started) as an ordinary event of
// the GUI thread, so that they end the program through its normal shut-down (settings saved)
// instead of killing it. The handler only writes a byte into a pipe; the GUI thread's event
// loop reads it and calls the callback.
//
// Construct, use and destroy on the GUI thread, after the QCoreApplication exists. One object
// at a time; its destructor puts the previous signal handling back.
#include <functional>
#include <memory>

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then keep their
    // default course).
    bool IsActive() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
