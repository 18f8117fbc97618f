#pragma once
// The process-wide diagnostic log "error.log" and the trace scopes that bracket control
// operations. Any thread may write to the log; each entry is one prefixed write(2) of the
// whole line, so entries of two threads do not interleave and nothing waits in a buffer.
//
// Levels: 0 start-up, shut-down, control operations and errors; 1 detail; 2 once per frame;
// 3 once per sample. A line is written when its level is at most the configured level
// (signed: a configured level below 0 writes no leveled line at all).
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <string>

class CLogFile {
public:
    CLogFile() = default;
    // Leaves the file open: threads may still log while the process ends.
    ~CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Opens `path` with a C mode: "w"/"wt" creates or truncates, "a"/"at" appends; any
    // other mode fails. The path is stored either way. While open, the file is held with an
    // exclusive advisory lock taken before truncating: a second process opening the same log
    // fails and leaves it intact (others may still read it). False when it cannot be opened;
    // the log then stays closed and every write is skipped.
    bool Open(const std::string& path, const char* mode);
    void SetLevel(int level) { level_.store(level, std::memory_order_relaxed); }
    int GetLevel() const { return level_.load(std::memory_order_relaxed); }
    bool IsOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }
    const std::string& GetPath() const { return path_; }

    // Writes one entry whatever the level.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes one entry when level <= the configured level (signed), without formatting otherwise.
    void PrintLevel(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes the entry prefix "| <date> <time> | " alone (the C locale's %x %X, local time).
    void PrintTimestamp();
    // Writes "Error <code>(<code in hex>H): <system text>\n" for the calling thread's errno
    // at the level.
    void PrintLastError(int level);
    // The system's text for an error number; "" when it has none.
    static std::string GetErrorText(int code);
    // Writes one entry of ready text, as Print does, with only async-signal-safe calls (no
    // formatting, allocation or locking): for a fatal-signal handler.
    void PrintSignalSafe(const char* text);
    // Closes the file; later writes do nothing. Safe to call from a fatal-signal handler.
    void Close();
    // The open file's descriptor, or -1.
    int Descriptor() const { return fd_.load(std::memory_order_acquire); }

private:
    void WriteEntry(const char* format, va_list arguments);
    void WriteRaw(const char* data, size_t size);

    std::string path_;
    std::atomic<int> level_{0};
    std::atomic<int> fd_{-1};
};

extern CLogFile g_LogFile;

// Logs ">>> Entering: <name>" on construction and "<<< Leaving: <name>. Completed in: %0.3f sec."
// (wall time, steady clock) on destruction, both at the scope's level. The second
// constructor, for a ready-made name, logs "Entering: <name>" without the arrows.
class CTraceScope {
public:
    CTraceScope(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    CTraceScope(int level, const std::string& name);
    ~CTraceScope();
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    int level_;
    bool active_;  // false when the level is above the configured one: nothing to format
    std::string name_;
    std::chrono::steady_clock::time_point start_;
};

// Start-up steps, in the order the program calls them.
// Opens "error.log" in <local data>/Pelzora (truncating the last run's log), takes the level
// from PELZORA_LOGGING_LEVEL when it holds a number, else from the REG_DWORD "LoggingLevel"
// under the user's "SOFTWARE\Pelzora" (default 0; a value above 0x7FFFFFFF is negative),
// and writes the four header lines at level 0.
void OpenErrorLog();
// The folder the program's logs and crash reports live in: <local data>/Pelzora.
std::string LogFolder();
// Installs the fatal-signal handler that writes a crash report folder under
// <local data>/Pelzora/crashes with the subject "Pelzora v.<version> Crash Report" and the
// logs "error.log", "install.log", "instdrv.log", "videosrc.log" attached. Returns 0.
int InstallCrashReporting();
// Called inside the fatal-signal handler before the report is made: notes the crash in the
// log ("Exception. Generating crash report...") and closes it. Returns 1 (go ahead).
int CrashCallback();
void UninstallCrashReporting();
