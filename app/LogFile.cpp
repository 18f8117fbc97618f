#include "app/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/Version.h"
#include "platform/OsRelease.h"
#include "platform/DiagnosticLog.h"
#include "platform/OwnFolder.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
#include "platform/crash/CrashReporter.h"
#include "platform/registry/RegistryKey.h"

CLogFile g_LogFile;

namespace {

// The platform layer's diagnostic lines go into this log.
void WriteToProgramLog(int level, const char* line) {
    if (level < 0) {
        g_LogFile.Print("%s", line);
    } else {
        g_LogFile.PrintLevel(level, "%s", line);
    }
}
[[maybe_unused]] const bool g_platformLinesLogged = (platform::SetLogSink(WriteToProgramLog), true);

constexpr size_t kPrefixBytes = 32;

void Put2(char*& out, int value) {
    *out++ = static_cast<char>('0' + (value / 10) % 10);
    *out++ = static_cast<char>('0' + value % 10);
}

// "| %x %X | " in the C locale ("| 12/31/24 23:59:58 | "), whatever locale the process has
// set, written without the library's formatting so that a signal handler may use it.
size_t FormatPrefix(const tm& local, char* buffer) {
    char* out = buffer;
    *out++ = '|';
    *out++ = ' ';
    Put2(out, local.tm_mon + 1);
    *out++ = '/';
    Put2(out, local.tm_mday);
    *out++ = '/';
    Put2(out, ((local.tm_year + 1900) % 100 + 100) % 100);
    *out++ = ' ';
    Put2(out, local.tm_hour);
    *out++ = ':';
    Put2(out, local.tm_min);
    *out++ = ':';
    Put2(out, local.tm_sec);
    *out++ = ' ';
    *out++ = '|';
    *out++ = ' ';
    return static_cast<size_t>(out - buffer);
}

size_t CurrentPrefix(char* buffer) {
    time_t now = std::time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    return FormatPrefix(local, buffer);
}

// "%B %d, %Y %I:%M %p" in the C locale: "December 05, 2024 03:07 PM".
std::string FormatSystemTime(const tm& local) {
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d, %d %02d:%02d %s", months[local.tm_mon % 12], local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

void RemoveCarriageReturns(std::string& text) {
    size_t kept = 0;
    for (char c : text)
        if (c != '\r') text[kept++] = c;
    text.resize(kept);
}

std::string Format(const char* format, va_list arguments) {
    char small[512];
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return {};
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

// PELZORA_LOGGING_LEVEL when it holds a number (decimal or 0x hexadecimal), read as a
// 32-bit value the way the registry's DWORD is.
bool LevelFromEnvironment(int* level) {
    const char* text = std::getenv("PELZORA_LOGGING_LEVEL");
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value < -0x80000000LL || value > 0xFFFFFFFFLL) return false;
    *level = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

int ReadLoggingLevel() {
    int level = 0;
    if (LevelFromEnvironment(&level)) return level;
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, "SOFTWARE\\Pelzora", true) != registry::kSuccess) return 0;
    std::optional<uint32_t> value = key.getDword("LoggingLevel");
    return value ? static_cast<int32_t>(*value) : 0;  // missing or of another type: 0
}

int CrashCallbackTrampoline(void*) { return CrashCallback(); }

}  // namespace

// ---- CLogFile ---------------------------------------------------------------------------

bool CLogFile::Open(const std::string& path, const char* mode) {
    Close();
    path_ = path;
    if (!mode || (mode[0] != 'w' && mode[0] != 'a')) return false;
    for (const char* p = mode + 1; *p; ++p)
        if (*p != 't' && *p != 'b') return false;
    bool truncate = mode[0] == 'w';
    // Only a regular file of the user's in a folder that is no link: a link planted in its
    // place never leads the log (nor its truncation) to another file.
    const size_t slash = path.rfind('/');
    platform::OwnFolder folder(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    int fd = folder.OpenForWriting(path.substr(slash == std::string::npos ? 0 : slash + 1), O_APPEND);
    if (fd < 0) return false;
    // Deny-write sharing: the lock comes before the truncation, so a second writer fails
    // without destroying the first one's log.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    crash::PrepareSignalSafeTime();
    fd_.store(fd, std::memory_order_release);
    return true;
}

void CLogFile::Close() {
    int fd = fd_.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0) ::close(fd);
}

void CLogFile::WriteRaw(const char* data, size_t size) {
    int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return;
    platform::WriteAll(fd, data, size);  // a failed write is not retried or reported
}

void CLogFile::WriteEntry(const char* format, va_list arguments) {
    int savedErrno = errno;  // logging does not disturb the caller's error
    std::string text = Format(format, arguments);
    RemoveCarriageReturns(text);
    char prefix[kPrefixBytes];
    size_t prefixLength = CurrentPrefix(prefix);
    text.insert(0, prefix, prefixLength);  // written verbatim: a percent sign stays one
    WriteRaw(text.data(), text.size());
    errno = savedErrno;
}

void CLogFile::Print(const char* format, ...) {
    if (!IsOpen()) return;
    va_list arguments;
    va_start(arguments, format);
    WriteEntry(format, arguments);
    va_end(arguments);
}

void CLogFile::PrintLevel(int level, const char* format, ...) {
    if (level > GetLevel() || !IsOpen()) return;
    va_list arguments;
    va_start(arguments, format);
    WriteEntry(format, arguments);
    va_end(arguments);
}

void CLogFile::PrintTimestamp() {
    if (!IsOpen()) return;
    char prefix[kPrefixBytes];
    WriteRaw(prefix, CurrentPrefix(prefix));
}

std::string CLogFile::GetErrorText(int code) {
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);  // the GNU form
    if (!text || std::strncmp(text, "Unknown error", 13) == 0) return {};
    return text;
}

void CLogFile::PrintLastError(int level) {
    int code = errno;
    if (level > GetLevel() || !IsOpen()) return;
    std::string text = GetErrorText(code);
    PrintLevel(level, "Error %lu(%XH): %s\n", static_cast<unsigned long>(static_cast<unsigned>(code)),
               static_cast<unsigned>(code), text.c_str());
}

void CLogFile::PrintSignalSafe(const char* text) {
    int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return;
    char line[1024];
    tm local {};
    crash::SignalSafeLocalTime(&local);
    size_t length = FormatPrefix(local, line);
    for (; *text && length < sizeof line; ++text)
        if (*text != '\r') line[length++] = *text;
    WriteRaw(line, length);
}

// ---- CTraceScope ------------------------------------------------------------------------

CTraceScope::CTraceScope(int level, const char* format, ...) : level_(level) {
    active_ = level <= g_LogFile.GetLevel() && g_LogFile.IsOpen();
    if (active_) {
        va_list arguments;
        va_start(arguments, format);
        name_ = Format(format, arguments);
        va_end(arguments);
        RemoveCarriageReturns(name_);
        g_LogFile.PrintLevel(level_, ">>> Entering: %s\n", name_.c_str());
    }
    start_ = std::chrono::steady_clock::now();
}

CTraceScope::CTraceScope(int level, const std::string& name) : level_(level) {
    active_ = level <= g_LogFile.GetLevel() && g_LogFile.IsOpen();
    if (active_) {
        name_ = name;
        g_LogFile.PrintLevel(level_, "Entering: %s\n", name_.c_str());
    }
    start_ = std::chrono::steady_clock::now();
}

CTraceScope::~CTraceScope() {
    if (!active_) return;
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
    g_LogFile.PrintLevel(level_, "<<< Leaving: %s. Completed in: %0.3f sec.\n", name_.c_str(), spent.count());
}

// ---- Start-up ---------------------------------------------------------------------------

std::string LogFolder() { return platform::StateFolder() + "/Pelzora"; }

void OpenErrorLog() {
    std::string folder = LogFolder();
    platform::CreateFolders(folder);  // failure shows as a log that does not open
    int level = ReadLoggingLevel();
    g_LogFile.Open(folder + "/error.log", "wt");
    g_LogFile.SetLevel(level);

    time_t now = std::time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    g_LogFile.PrintLevel(0, "===== Pelzora Error Log =====\n");
    g_LogFile.PrintLevel(0, "Logging level = %d\n", level);
    g_LogFile.PrintLevel(0, "Operating System: %s\n", platform::OsDescription().c_str());
    g_LogFile.PrintLevel(0, "System time: %s\n", FormatSystemTime(local).c_str());
}

int InstallCrashReporting() {
    CTraceScope scope(0, "Initializing crash reporting.");
    std::string folder = LogFolder();
    crash::Settings settings;
    settings.reportsFolder = folder + "/crashes";
    settings.subject = "Pelzora v." + GetPelzoraVersion() + " Crash Report";
    if (!crash::Install(settings, &CrashCallbackTrampoline, nullptr)) {
        g_LogFile.PrintLevel(0, "Crash reporting could not be installed in %s\n", settings.reportsFolder.c_str());
        return 0;
    }
    // Only error.log is ours; the installer, the driver installation and the camera write
    // the others. Each is copied into a report when it exists at the time of the crash.
    crash::AddFile(folder + "/error.log", "Pelzora Log File");
    crash::AddFile(folder + "/install.log", "Installation Log");
    crash::AddFile(folder + "/instdrv.log", "Driver Installation Log");
    crash::AddFile(folder + "/videosrc.log", "Video Source Log");
    return 0;
}

int CrashCallback() {
    g_LogFile.PrintSignalSafe("Exception. Generating crash report...\n");
    g_LogFile.Close();  // the report takes the complete file
    return 1;
}

void UninstallCrashReporting() { crash::Uninstall(); }
