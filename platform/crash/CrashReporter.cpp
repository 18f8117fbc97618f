#include "platform/crash/CrashReporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"

#ifndef BACKWARD_HAS_DW
#define BACKWARD_HAS_DW 1
#endif
#include <backward.hpp>

namespace crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kMaxFiles = 16;
constexpr size_t kPathBytes = 4096;
constexpr size_t kTextBytes = 512;
constexpr int kBacktraceSeconds = 10;

// Everything the handler reads, prepared before any crash.
struct Attachment {
    char path[kPathBytes];
    char name[256];  // the file's name inside the report folder
    char description[kTextBytes];
};

struct State {
    char reportsFolder[kPathBytes];
    char subject[kTextBytes];
    char recipient[kTextBytes];
    char programName[256];
    Attachment files[kMaxFiles];
    std::atomic<size_t> fileCount;
    Callback callback;
    void* context;
    struct sigaction previous[kSignalCount];
    stack_t previousStack;
    bool ownStack;
    char reportFolder[kPathBytes];  // the folder being written, filled in the handler
};

State g_state;
std::atomic<bool> g_installed{false};
std::atomic<pid_t> g_handlingThread{0};  // the thread writing a report, 0 when none
char* g_altStack = nullptr;
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr size_t kBacktraceStackBytes = 8 * 1024 * 1024;
char g_copyBuffer[64 * 1024];

bool CopyText(char* destination, size_t capacity, const std::string& text) {
    if (text.size() >= capacity) return false;
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return true;
}

// ---- Async-signal-safe helpers ----------------------------------------------------------

// A small text builder over a fixed buffer; silently stops at the end.
class Text {
public:
    Text(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = '\0'; }
    Text& add(const char* text) {
        while (*text && length_ + 1 < capacity_) buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
        return *this;
    }
    Text& number(unsigned long long value, int minDigits = 1, unsigned base = 10) {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < 32);
        while (count < minDigits && count < 32) digits[count++] = '0';
        while (count) {
            char one[2] = {digits[--count], '\0'};
            add(one);
        }
        return *this;
    }
    Text& signedNumber(long long value) {
        if (value < 0) {
            add("-");
            return number(static_cast<unsigned long long>(-(value + 1)) + 1);
        }
        return number(static_cast<unsigned long long>(value));
    }
    Text& hex(unsigned long long value) {
        add("0x");
        return number(value, 1, 16);
    }
    const char* c_str() const { return buffer_; }
    size_t size() const { return length_; }

private:
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

void WriteText(int fd, const char* text) { platform::WriteAll(fd, text, std::strlen(text)); }

std::atomic<long> g_utcOffsetSeconds{0};

// Civil time from seconds since 1970 (the days-to-date rule of the proleptic Gregorian
// calendar), without the time-zone machinery, which is not signal-safe.
struct Civil {
    long long year;
    unsigned month, day, hour, minute, second;
};

Civil CivilTime(long long seconds) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) rest += 86400, --days;
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned mp = (5 * dayOfYear + 2) / 153;
    Civil civil {};
    civil.day = dayOfYear - (153 * mp + 2) / 5 + 1;
    civil.month = mp < 10 ? mp + 3 : mp - 9;
    civil.year = static_cast<long long>(yearOfEra) + era * 400 + (civil.month <= 2);
    civil.hour = static_cast<unsigned>(rest / 3600);
    civil.minute = static_cast<unsigned>(rest / 60 % 60);
    civil.second = static_cast<unsigned>(rest % 60);
    return civil;
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGTRAP: return "SIGTRAP (trap)";
    case SIGSYS: return "SIGSYS (bad system call)";
    default: return "signal";
    }
}

// Copies a file into the report folder; nothing when it does not exist.
void CopyFile(const char* from, const char* folder, const char* name) {
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char path[kPathBytes];
    Text(path, sizeof path).add(folder).add("/").add(name);
    int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
        while (true) {
            ssize_t n = ::read(in, g_copyBuffer, sizeof g_copyBuffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            platform::WriteAll(out, g_copyBuffer, static_cast<size_t>(n));
        }
        ::close(out);
    }
    ::close(in);
}

void* FaultingInstruction(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return uc ? reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]) : nullptr;
#elif defined(__aarch64__)
    return uc ? reinterpret_cast<void*>(uc->uc_mcontext.pc) : nullptr;
#else
    (void)uc;
    return nullptr;
#endif
}

// The forked child's one backtrace to print, and where printing returns to.
struct BacktraceToPrint {
    backward::StackTrace* trace;
    FILE* out;
    ucontext_t caller;
};
BacktraceToPrint* g_backtraceToPrint = nullptr;

void PrintBacktrace() {
    backward::Printer printer;
    printer.snippet = false;
    printer.color_mode = backward::ColorMode::never;
    printer.address = true;
    printer.object = true;
    printer.print(*g_backtraceToPrint->trace, g_backtraceToPrint->out);
}

// Prints on a stack of its own when one can be mapped, else on the current one.
void PrintBacktraceOnAStackOfItsOwn() {
    void* stack = ::mmap(nullptr, kBacktraceStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ucontext_t printing;
    if (stack == MAP_FAILED || ::getcontext(&printing) != 0) {
        PrintBacktrace();
        return;
    }
    printing.uc_stack.ss_sp = stack;
    printing.uc_stack.ss_size = kBacktraceStackBytes;
    printing.uc_link = &g_backtraceToPrint->caller;
    ::makecontext(&printing, &PrintBacktrace, 0);
    if (::swapcontext(&g_backtraceToPrint->caller, &printing) != 0) PrintBacktrace();
}

// In the forked child: the crashing thread's stack, resolved with backward-cpp and libdw.
// Not signal-safe, which is why it runs here. The frames are gathered on the stack the handler
// runs on, where the crash's frames lie, and resolved on a stack of their own: the handler may
// be on a small alternate stack (the sanitizer gives each thread it makes one of about 100 KB)
// that the symbolizer's frames would overrun.
[[noreturn]] void WriteBacktraceInChild(siginfo_t* info, void* context, const char* path) {
    for (int signal : kSignals) ::signal(signal, SIG_DFL);
    ::alarm(kBacktraceSeconds);  // a child stuck on a lock the crash left held ends itself
    FILE* out = std::fopen(path, "w");
    if (!out) _exit(2);
    backward::StackTrace trace;
    void* instruction = FaultingInstruction(context);
    if (instruction) trace.load_from(instruction, 64, context, info ? info->si_addr : nullptr);
    else trace.load_here(64, context);
    BacktraceToPrint job{&trace, out, {}};
    g_backtraceToPrint = &job;
    PrintBacktraceOnAStackOfItsOwn();
    std::fclose(out);
    _exit(0);
}

void WriteReport(int signal, siginfo_t* info, void* context, timespec now) {
    const char* folder = g_state.reportFolder;
    char line[2048];
    char path[kPathBytes];
    Text(path, sizeof path).add(folder).add("/report.txt");
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        Civil civil = CivilTime(static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds.load());
        Text(line, sizeof line).add(g_state.subject).add("\n");
        WriteText(fd, line);
        if (g_state.recipient[0]) WriteText(fd, Text(line, sizeof line).add("To: ").add(g_state.recipient).add("\n").c_str());
        Text text(line, sizeof line);
        text.add("Time: ").signedNumber(civil.year).add("-").number(civil.month, 2).add("-").number(civil.day, 2);
        text.add(" ").number(civil.hour, 2).add(":").number(civil.minute, 2).add(":").number(civil.second, 2);
        text.add(" (local)\nProgram: ").add(g_state.programName).add(" (process ").number(static_cast<unsigned>(::getpid()));
        text.add(")\nSignal: ").number(static_cast<unsigned>(signal)).add(" ").add(SignalName(signal));
        if (info) text.add(", code ").signedNumber(info->si_code).add(", address ").hex(reinterpret_cast<uintptr_t>(info->si_addr));
        text.add("\nInstruction: ").hex(reinterpret_cast<uintptr_t>(FaultingInstruction(context))).add("\n");
        WriteText(fd, line);
        WriteText(fd, "\nAttached files:\n");
        size_t count = g_state.fileCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i) {
            const Attachment& file = g_state.files[i];
            bool present = ::access(file.path, R_OK) == 0;
            WriteText(fd, Text(line, sizeof line)
                              .add("  ").add(file.name).add(" - ").add(file.description)
                              .add(present ? " (" : " (not present: ").add(file.path).add(")\n").c_str());
        }
        WriteText(fd, "\nThe backtrace of the crashing thread is in backtrace.txt, the memory map in maps.txt.\n");
        ::close(fd);
    }

    size_t count = g_state.fileCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) CopyFile(g_state.files[i].path, folder, g_state.files[i].name);
    CopyFile("/proc/self/maps", folder, "maps.txt");

    // The symbolic backtrace, in a copy of this process.
    char backtracePath[kPathBytes];
    Text(backtracePath, sizeof backtracePath).add(folder).add("/backtrace.txt");
    pid_t child = _Fork();
    if (child == 0) WriteBacktraceInChild(info, context, backtracePath);
    bool done = false;
    if (child > 0) {
        for (int tick = 0; tick < kBacktraceSeconds * 100; ++tick) {
            int status = 0;
            pid_t result = ::waitpid(child, &status, WNOHANG);
            if (result == child) {
                done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                child = -1;
                break;
            }
            if (result < 0 && errno != EINTR) {
                child = -1;
                break;
            }
            timespec pause {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    if (!done) {
        int out = ::open(backtracePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            Text text(line, sizeof line);
            text.add("\nThe symbolic backtrace could not be made. Faulting instruction ")
                .hex(reinterpret_cast<uintptr_t>(FaultingInstruction(context)))
                .add("; resolve it with maps.txt (addr2line -e <object> <offset>).\n");
            WriteText(out, line);
            ::close(out);
        }
    }
}

// Makes <reports folder>/<YYYYMMDD-HHMMSS>-<pid>[-n] for this crash.
bool MakeReportFolder(timespec now) {
    Civil civil = CivilTime(static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds.load());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        Text text(g_state.reportFolder, sizeof g_state.reportFolder);
        text.add(g_state.reportsFolder).add("/").signedNumber(civil.year).number(civil.month, 2).number(civil.day, 2);
        text.add("-").number(civil.hour, 2).number(civil.minute, 2).number(civil.second, 2);
        text.add("-").number(static_cast<unsigned>(::getpid()));
        if (attempt) text.add("-").number(attempt);
        if (::mkdir(g_state.reportFolder, 0700) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

void Handler(int signal, siginfo_t* info, void* context) {
    int savedErrno = errno;
    pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t expected = 0;
    if (g_handlingThread.compare_exchange_strong(expected, self)) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        bool goAhead = !g_state.callback || g_state.callback(g_state.context) != 0;
        if (goAhead) {
            ::mkdir(g_state.reportsFolder, 0700);  // made at Install; again in case it was removed
            if (MakeReportFolder(now)) WriteReport(signal, info, context, now);
        }
    } else if (expected != self) {
        // Another thread is writing the report; it ends the process when done.
        for (int tick = 0; tick < 3000; ++tick) {
            timespec pause {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // The signal takes its default course: the process ends as it would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    errno = savedErrno;
    ::raise(signal);
}

}  // namespace

bool Install(const Settings& settings, Callback callback, void* context) {
    if (g_installed.load()) return false;
    if (settings.reportsFolder.empty() || !CopyText(g_state.reportsFolder, kPathBytes - 64, settings.reportsFolder) ||
        !CopyText(g_state.subject, kTextBytes, settings.subject) ||
        !CopyText(g_state.recipient, kTextBytes, settings.recipient))
        return false;
    if (!platform::CreateFolders(settings.reportsFolder)) return false;

    ssize_t n = ::readlink("/proc/self/exe", g_state.programName, sizeof g_state.programName - 1);
    g_state.programName[n > 0 ? n : 0] = '\0';

    PrepareSignalSafeTime();
    g_state.callback = callback;
    g_state.context = context;
    g_state.fileCount.store(0);
    g_handlingThread.store(0);

    // Load what the unwinder needs now, not for the first time inside the handler.
    {
        backward::StackTrace warmUp;
        warmUp.load_here(4);
    }

    // A stack for the handler even when the crash is a stack overflow.
    if (!g_altStack) g_altStack = static_cast<char*>(std::malloc(kAltStackBytes));
    g_state.ownStack = false;
    if (g_altStack) {
        stack_t stack {};
        stack.ss_sp = g_altStack;
        stack.ss_size = kAltStackBytes;
        g_state.ownStack = ::sigaltstack(&stack, &g_state.previousStack) == 0;
    }

    struct sigaction action {};
    action.sa_sigaction = &Handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &action, &g_state.previous[i]) != 0) {
            for (size_t k = 0; k < i; ++k) ::sigaction(kSignals[k], &g_state.previous[k], nullptr);
            return false;
        }
    }
    g_installed.store(true);
    return true;
}

bool AddFile(const std::string& path, const std::string& description) {
    size_t index = g_state.fileCount.load();
    if (!g_installed.load() || index >= kMaxFiles) return false;
    Attachment& file = g_state.files[index];
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || !CopyText(file.path, kPathBytes, path) || !CopyText(file.name, sizeof file.name, name) ||
        !CopyText(file.description, kTextBytes, description))
        return false;
    g_state.fileCount.store(index + 1, std::memory_order_release);
    return true;
}

void Uninstall() {
    if (!g_installed.exchange(false)) return;
    for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    if (g_state.ownStack) {
        if (g_state.previousStack.ss_sp) {
            ::sigaltstack(&g_state.previousStack, nullptr);
        } else {
            stack_t disable {};
            disable.ss_flags = SS_DISABLE;
            ::sigaltstack(&disable, nullptr);
        }
        g_state.ownStack = false;
    }
    g_state.fileCount.store(0);
}

bool IsInstalled() { return g_installed.load(); }

void PrepareSignalSafeTime() {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    g_utcOffsetSeconds.store(local.tm_gmtoff);
}

void SignalSafeLocalTime(struct tm* out) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    Civil civil = CivilTime(static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds.load());
    *out = tm {};
    out->tm_year = static_cast<int>(civil.year - 1900);
    out->tm_mon = static_cast<int>(civil.month) - 1;
    out->tm_mday = static_cast<int>(civil.day);
    out->tm_hour = static_cast<int>(civil.hour);
    out->tm_min = static_cast<int>(civil.minute);
    out->tm_sec = static_cast<int>(civil.second);
}

}  // namespace crash
