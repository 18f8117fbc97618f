#pragma once
// The process-wide diagnostic log "error.log" and the trace scopes that bracket control
// operations. Any thread may write to the log; each entry is one prefixed, flushed write.
#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <string>

class CLogFile {
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Opens (mode "wt": created or truncated) and stores the path. Other processes may read
    // the file while it is written. False when it cannot be opened; the log then stays closed.
    bool Open(const std::string& path, const char* mode);
    void SetLevel(int level) { level_.store(level, std::memory_order_relaxed); }
    int GetLevel() const { return level_.load(std::memory_order_relaxed); }
    bool IsOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }
    const std::string& GetPath() const { return path_; }

    // Writes one entry whatever the level.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes one entry when level <= the configured level (signed), without formatting otherwise.
    void PrintLevel(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes the entry prefix "| <date> <time> | ".
    void PrintTimestamp();
    // Writes "Error %lu(%XH): %s" for the calling thread's errno at the level.
    void PrintLastError(int level);
    static std::string GetErrorText(int code);
    // Closes the file; later writes do nothing. Safe to call from a fatal-signal handler.
    void Close();
    // The open file's descriptor, or -1: the crash handler writes to it with write(2).
    int Descriptor() const { return fd_.load(std::memory_order_acquire); }

private:
    void WriteEntry(const char* format, va_list arguments);
    void WriteRaw(const std::string& text);

    std::string path_;
    std::atomic<int> level_{0};
    std::atomic<int> fd_{-1};
};

extern CLogFile g_LogFile;

// Logs ">>> Entering: <name>" on construction and "<<< Leaving: <name>. Completed in: %0.3f sec."
// (wall time, steady clock) on destruction, both at the scope's level.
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
// Opens "error.log" in <local data>/Pelzora, reads "LoggingLevel" (or PELZORA_LOGGING_LEVEL)
// and writes the four header lines.
void OpenErrorLog();
// Installs the fatal-signal handler that writes a crash report folder. Returns 0.
int InstallCrashReporting();
// Called while a crash report is made: notes the crash in the log and closes it. Returns 1.
int CrashCallback();
void UninstallCrashReporting();
