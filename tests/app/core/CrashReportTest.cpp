#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "app/LogFile.h"
#include "app/Version.h"
#include "platform/crash/CrashReporter.h"
#include "platform/registry/RegistryKey.h"
#include "tests/app/core/CoreTestEnvironment.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Functions with names to find in the backtrace; external and not inlined so that they keep
// their own frames. The store is left to fault for real in a sanitizer build too, where the
// checks would otherwise stop the program before the signal reaches the handler.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void PelzoraTestCrashHere(
    volatile int* where) {
    *where = 42;
    asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void PelzoraTestAbortOnAThread() {
    std::thread([] { std::abort(); }).join();
}

// A thread that handles signals on a small stack of its own, as a library may give its threads.
extern "C" __attribute__((noinline)) void PelzoraTestAbortOnASmallSignalStack() {
    std::thread([] {
        static char small[64 * 1024];
        stack_t stack{};
        stack.ss_sp = small;
        stack.ss_size = sizeof small;
        if (::sigaltstack(&stack, nullptr) != 0) _exit(3);
        std::abort();
    }).join();
}

namespace {

using CrashReportTest = CoreTest;

// Runs `crash` in a child that has opened the log and installed crash reporting, and gives
// the child's wait status.
int RunCrashingChild(const std::function<void()>& crash) {
    pid_t child = ::fork();
    if (child == 0) {
        OpenErrorLog();
        InstallCrashReporting();
        g_LogFile.PrintLevel(0, "before the crash\n");
        crash();
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// The one report folder under the log folder's "crashes".
std::string ReportFolder(const std::string& logFolder) {
    std::vector<std::string> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(logFolder + "/crashes", error))
        if (entry.is_directory()) folders.push_back(entry.path().string());
    return folders.size() == 1 ? folders[0] : std::string();
}

std::string LastLine(const std::string& text) {
    std::vector<std::string> lines;
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

TEST_F(CrashReportTest, SegmentationFaultLeavesAReportWithBacktraceAndLogs) {
    fs::create_directories(logFolder());
    WriteFile(logFolder() + "/install.log", "installed at some time\n");
    int status = RunCrashingChild([] { PelzoraTestCrashHere(static_cast<volatile int*>(nullptr)); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);  // the process still ends as the crash would end it

    // The log's last line is the crash note, in the log and in the report's copy of it.
    EXPECT_TRUE(std::regex_match(LastLine(logText()), std::regex(R"(\| [\d/]{8} [\d:]{8} \| Exception\. Generating crash report\.\.\.)")))
        << LastLine(logText());
    EXPECT_NE(logText().find("before the crash"), std::string::npos);

    std::string report = ReportFolder(logFolder());
    ASSERT_FALSE(report.empty());
    EXPECT_TRUE(std::regex_match(fs::path(report).filename().string(), std::regex(R"(\d{8}-\d{6}-\d+)")));
    std::string text = ReadFile(report + "/report.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "Pelzora v." + GetPelzoraVersion() + " Crash Report");
    EXPECT_NE(text.find("Signal: 11 SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("address 0x0"), std::string::npos) << text;
    EXPECT_NE(text.find("error.log - Pelzora Log File ("), std::string::npos) << text;
    EXPECT_NE(text.find("videosrc.log - Video Source Log (not present"), std::string::npos) << text;

    std::string backtrace = ReadFile(report + "/backtrace.txt");
    EXPECT_NE(backtrace.find("PelzoraTestCrashHere"), std::string::npos) << backtrace;
    EXPECT_NE(backtrace.find("CrashReportTest.cpp"), std::string::npos) << backtrace;
    EXPECT_NE(ReadFile(report + "/maps.txt").find("app_core_tests"), std::string::npos);

    EXPECT_EQ(ReadFile(report + "/error.log"), logText());
    EXPECT_EQ(ReadFile(report + "/install.log"), "installed at some time\n");
    EXPECT_FALSE(fs::exists(report + "/instdrv.log"));
    EXPECT_FALSE(fs::exists(report + "/videosrc.log"));
}

// An abort on another thread than the one that installed the handler is reported with its
// backtrace, also from a thread that handles signals on a small stack of its own: that stack
// holds the crash's frames, not the symbolizer's.
TEST_F(CrashReportTest, AbortOnAnotherThread) {
    struct Case {
        void (*crash)();
        const char* frame;  // what the backtrace names
    };
    for (const Case& aborting : {Case{PelzoraTestAbortOnAThread, "abort"},
                                 Case{PelzoraTestAbortOnASmallSignalStack, "PelzoraTestAbortOnASmallSignalStack"}}) {
        SCOPED_TRACE(aborting.frame);
        fs::remove_all(logFolder() + "/crashes");
        int status = RunCrashingChild(aborting.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGABRT);
        std::string report = ReportFolder(logFolder());
        ASSERT_FALSE(report.empty());
        EXPECT_NE(ReadFile(report + "/report.txt").find("SIGABRT"), std::string::npos);
        std::string backtrace = ReadFile(report + "/backtrace.txt");
        EXPECT_NE(backtrace.find(aborting.frame), std::string::npos) << backtrace;
        EXPECT_EQ(LastLine(ReadFile(report + "/error.log")).substr(22), "Exception. Generating crash report...");
    }
}

TEST_F(CrashReportTest, InstalledVersionInTheSubject) {
    registry::RegistryKey key;
    ASSERT_EQ(key.create(registry::Root::LocalMachine, "SOFTWARE\\Pelzora"), registry::kSuccess);
    ASSERT_EQ(key.setString("AppVersion", "3.2.1.77"), registry::kSuccess);
    int status = RunCrashingChild([] { ::raise(SIGBUS); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    std::string report = ReportFolder(logFolder());
    ASSERT_FALSE(report.empty());
    std::string text = ReadFile(report + "/report.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "Pelzora v.3.2.1.77 Crash Report");
}

TEST_F(CrashReportTest, InstallTwiceAndUninstall) {
    pid_t child = ::fork();
    if (child == 0) {
        OpenErrorLog();
        InstallCrashReporting();
        bool ok = crash::IsInstalled();
        crash::Settings settings{logFolder() + "/crashes", "subject", ""};
        ok = ok && !crash::Install(settings, nullptr, nullptr);  // one handler at a time
        UninstallCrashReporting();
        ok = ok && !crash::IsInstalled();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CrashReportTest, UninstalledHandlerLeavesNoReport) {
    pid_t child = ::fork();
    if (child == 0) {
        OpenErrorLog();
        InstallCrashReporting();
        UninstallCrashReporting();
        ::raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The handler from before takes the signal: the default one, or a sanitizer's, which
    // reports and exits with a failure of its own.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
    EXPECT_TRUE(ReportFolder(logFolder()).empty());
    EXPECT_EQ(logText().find("Exception."), std::string::npos);
}
