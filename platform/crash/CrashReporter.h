#pragma once
// Crash reports. Once installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS) makes a report folder <reports folder>/<local time>-<pid>/ holding
//   report.txt     the subject, the signal, the faulting address, the time, the attached files
//   backtrace.txt  the crashing thread's stack with functions, files and lines (backward-cpp
//                  with libdw), made by a short-lived copy of the process
//   maps.txt       the process's memory map, to resolve addresses by hand when needed
//   and a copy of each attached file that exists when the crash happens.
// Then the signal takes its default course (the process ends as it would have).
//
// The handler itself makes only async-signal-safe calls: everything it needs (paths, texts)
// is prepared by Install and AddFile. The callback runs first, inside the handler, under the
// same rule. The symbolic backtrace is made in a child forked in the handler (_Fork), where a
// damaged heap can at worst lose the backtrace: the child is given a few seconds, and without
// it the report still has the faulting address and the memory map.
//
// Install, AddFile and Uninstall are for the start-up and shut-down thread, before and after
// other threads run. The alternate signal stack (for stack overflows) is the installing
// thread's; a crash on another thread runs the handler on that thread's own stack.
#include <ctime>
#include <string>

namespace crash {

// Called at the start of a report. Returns nonzero to go ahead, 0 to skip the report.
// Must be async-signal-safe.
using Callback = int (*)(void* context);

struct Settings {
    std::string reportsFolder;  // created when missing
    std::string subject;        // for example "Pelzora v.3.0.0.0 Crash Report"
    std::string recipient;      // where reports go; may be empty
};

// Installs the handler for the fatal signals. False when a handler is already installed, the
// folder is unusable, or the signals cannot be caught.
bool Install(const Settings& settings, Callback callback, void* context);
// Registers a file to copy into each report when it exists then (at most 16 files).
bool AddFile(const std::string& path, const std::string& description);
// Restores the signal handling that was there before Install.
void Uninstall();
bool IsInstalled();

// The local time now, async-signal-safe: UTC plus the offset from UTC taken by the last
// PrepareSignalSafeTime (Install calls it). Fills the date and time fields of *out.
void SignalSafeLocalTime(struct tm* out);
void PrepareSignalSafeTime();

}  // namespace crash
