#pragma once
// The plug-in's install log "instdrv.log": appended to by the driver calls, never truncated;
// once the file has reached its size limit, messages are dropped.
#include <cstdint>
#include <cstdio>
#include <string>

class InstallLog {
public:
    static constexpr uint64_t kDefaultMaxSize = 0x40000000;  // 1 GiB

    InstallLog() = default;
    ~InstallLog() { Close(); }
    InstallLog(const InstallLog&) = delete;
    InstallLog& operator=(const InstallLog&) = delete;

    // Opens the file for appending; false (and every later message dropped) when it fails.
    bool Open(const std::string& path);
    // Opens "instdrv.log" in the Pelzora folder of the (invoking) user's local data folder.
    bool OpenDefault();
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Appends one message formatted printf-style; carriage returns are removed, the text is
    // written exactly as formatted and flushed.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteLevel(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void SetMaxSize(uint64_t bytes) { maxSize_ = bytes; }

private:
    void WriteFormatted(const char* format, va_list arguments);

    std::string fileName_;
    uint64_t maxSize_ = kDefaultMaxSize;
    int level_ = 0;
    FILE* file_ = nullptr;
};

extern InstallLog g_InstallLog;

// The local data folder of the user the installation runs for, with a trailing "/": under
// pkexec that is the invoking user's (PKEXEC_UID), not root's. Created when missing.
std::string GetLocalAppDataFolder();
// The operating system as "<name> v.<version> build <kernel release>[ <code name>]".
std::string GetOsVersionText();
// The time as "%B %d, %Y %I:%M %p" in local time; empty when it cannot be formatted.
std::string FormatLogTime(time_t time);
