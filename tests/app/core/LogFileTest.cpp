#include "app/LogFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/OsRelease.h"
#include "platform/registry/RegistryKey.h"
#include "tests/app/core/CoreTestEnvironment.h"

using registry::RegistryKey;
using registry::Root;

namespace {

void SetLoggingLevel(uint32_t value) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "SOFTWARE\\Pelzora"), registry::kSuccess);
    ASSERT_EQ(key.setDword("LoggingLevel", value), registry::kSuccess);
}

// Writes one line at each level and one unconditional line.
void WriteEveryLevel() {
    for (int level = 0; level <= 3; ++level) g_LogFile.PrintLevel(level, "level %d line\n", level);
    g_LogFile.Print("print line\n");
}

using LogFileTest = CoreTest;

}  // namespace

TEST_F(LogFileTest, HeaderLinesWithPrefix) {
    OpenErrorLog();
    ASSERT_TRUE(g_LogFile.IsOpen());
    EXPECT_EQ(g_LogFile.GetPath(), logPath());
    std::vector<std::string> lines = Lines(logText());
    ASSERT_EQ(lines.size(), 4u) << logText();
    std::regex prefix(R"(^\| \d\d/\d\d/\d\d \d\d:\d\d:\d\d \| .*)");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, prefix)) << line;
    EXPECT_EQ(Body(lines[0]), "===== Pelzora Error Log =====");
    EXPECT_EQ(Body(lines[1]), "Logging level = 0");
    EXPECT_EQ(Body(lines[2]), "Operating System: " + platform::OsDescription());
    std::regex systemTime(R"(System time: (January|February|March|April|May|June|July|August|September|October|November|December) \d\d, \d{4} (0[1-9]|1[0-2]):[0-5]\d (AM|PM))");
    EXPECT_TRUE(std::regex_match(Body(lines[3]), systemTime)) << lines[3];
}

TEST_F(LogFileTest, PrefixStaysInTheCLocaleForm) {
    // The program's toolkit sets the user's locale; the log's dates keep one form.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string keep = previous ? previous : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    OpenErrorLog();
    std::setlocale(LC_ALL, keep.c_str());
    std::regex prefix(R"(^\| \d\d/\d\d/\d\d \d\d:\d\d:\d\d \| .*)");
    for (const std::string& line : Lines(logText())) EXPECT_TRUE(std::regex_match(line, prefix)) << line;
}

struct LevelCase {
    const char* name;
    std::optional<uint32_t> registryValue;
    const char* environment;  // nullptr: unset
    int expectedLevel;
    std::vector<std::string> expectedBodies;
};

class LoggingLevelTable : public CoreTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LoggingLevelTable, LinesWrittenPerLevel) {
    const LevelCase& c = GetParam();
    if (c.registryValue) SetLoggingLevel(*c.registryValue);
    if (c.environment) ::setenv("PELZORA_LOGGING_LEVEL", c.environment, 1);
    OpenErrorLog();
    EXPECT_EQ(g_LogFile.GetLevel(), c.expectedLevel);
    WriteEveryLevel();
    std::vector<std::string> all = bodies();
    // The header's four lines come first when they are written at all.
    std::vector<std::string> rest = all;
    if (c.expectedLevel >= 0) {
        ASSERT_GE(all.size(), 4u);
        EXPECT_EQ(all[0], "===== Pelzora Error Log =====");
        EXPECT_EQ(all[1], "Logging level = " + std::to_string(c.expectedLevel));
        rest.assign(all.begin() + 4, all.end());
    }
    EXPECT_EQ(rest, c.expectedBodies) << logText();
}

const std::vector<std::string> kLevel0 = {"level 0 line", "print line"};
const std::vector<std::string> kLevel1 = {"level 0 line", "level 1 line", "print line"};
const std::vector<std::string> kLevel3 = {"level 0 line", "level 1 line", "level 2 line", "level 3 line", "print line"};
const std::vector<std::string> kPrintOnly = {"print line"};

INSTANTIATE_TEST_SUITE_P(
    LogFile, LoggingLevelTable,
    ::testing::Values(LevelCase{"Absent", std::nullopt, nullptr, 0, kLevel0},
                      LevelCase{"Zero", 0u, nullptr, 0, kLevel0},
                      LevelCase{"One", 1u, nullptr, 1, kLevel1},
                      LevelCase{"Three", 3u, nullptr, 3, kLevel3},
                      LevelCase{"Large", 100u, nullptr, 100, kLevel3},
                      LevelCase{"Above7FFFFFFF", 0x80000000u, nullptr, INT32_MIN, kPrintOnly},
                      LevelCase{"AllOnes", 0xFFFFFFFFu, nullptr, -1, kPrintOnly},
                      LevelCase{"EnvironmentWins", 0u, "3", 3, kLevel3},
                      LevelCase{"EnvironmentHex", std::nullopt, "0x1", 1, kLevel1},
                      LevelCase{"EnvironmentNegative", 3u, "4294967295", -1, kPrintOnly},
                      LevelCase{"EnvironmentNotANumber", 1u, "verbose", 1, kLevel1},
                      LevelCase{"EnvironmentEmpty", 3u, "", 3, kLevel3}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(LogFileTest, LevelOfAnotherTypeCountsAsZero) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "SOFTWARE\\Pelzora"), registry::kSuccess);
    ASSERT_EQ(key.setString("LoggingLevel", "3"), registry::kSuccess);
    OpenErrorLog();
    EXPECT_EQ(g_LogFile.GetLevel(), 0);
}

TEST_F(LogFileTest, PercentSignsOnceAndNoCarriageReturns) {
    OpenErrorLog();
    g_LogFile.Print("100%% sure, %s\r\n", "50% off\r");
    g_LogFile.Print("%s", "a\r\rb %d %s %%\n");
    std::vector<std::string> all = bodies();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], "100% sure, 50% off");
    EXPECT_EQ(all[5], "ab %d %s %%");
    EXPECT_EQ(logText().find('\r'), std::string::npos);
}

TEST_F(LogFileTest, LongEntriesAreWhole) {
    OpenErrorLog();
    std::string big(10000, 'x');
    g_LogFile.Print("%s|end\n", big.c_str());
    EXPECT_EQ(bodies().back(), big + "|end");
}

TEST_F(LogFileTest, MessageWithoutLineEndContinuesTheLine) {
    OpenErrorLog();
    g_LogFile.Print("first part, ");
    g_LogFile.Print("second part\n");
    std::string last = Lines(logText()).back();
    EXPECT_EQ(Body(last).substr(0, 12), "first part, ");
    EXPECT_NE(last.find("| second part"), std::string::npos);
}

namespace {
void OperationThatLeavesEarly(bool early) {
    CTraceScope scope(0, "CPelzoraModel::Active (bActive=%d)", early ? 1 : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    if (early) return;
    g_LogFile.PrintLevel(0, "not reached\n");
}
}  // namespace

TEST_F(LogFileTest, TraceScopeLinesWithElapsedWallTime) {
    OpenErrorLog();
    OperationThatLeavesEarly(true);
    std::vector<std::string> all = bodies();
    ASSERT_EQ(all.size(), 6u) << logText();
    EXPECT_EQ(all[4], ">>> Entering: CPelzoraModel::Active (bActive=1)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(all[5], match,
                                 std::regex(R"(<<< Leaving: CPelzoraModel::Active \(bActive=1\)\. Completed in: (\d+\.\d{3}) sec\.)")))
        << all[5];
    double seconds = std::stod(match[1]);
    EXPECT_GE(seconds, 0.055);  // a sleep takes no processor time: this is wall time
    EXPECT_LT(seconds, 5.0);
}

TEST_F(LogFileTest, TraceScopeNamesAndLevels) {
    SetLoggingLevel(1);
    OpenErrorLog();
    {
        CTraceScope ready(1, std::string("Run()"));
        CTraceScope withReturn(0, "CFileMapping::Lock%s", "\rMediaSample");
        CTraceScope tooDetailed(2, "CVideoProcessor::Compose");
    }
    std::vector<std::string> all = bodies();
    ASSERT_EQ(all.size(), 8u) << logText();
    EXPECT_EQ(all[4], "Entering: Run()");
    EXPECT_EQ(all[5], ">>> Entering: CFileMapping::LockMediaSample");  // the CR is gone
    EXPECT_EQ(all[6].substr(0, 44), "<<< Leaving: CFileMapping::LockMediaSample. ");
    EXPECT_TRUE(std::regex_match(all[7], std::regex(R"(<<< Leaving: Run\(\)\. Completed in: \d+\.\d{3} sec\.)"))) << all[7];
}

TEST_F(LogFileTest, SecondOpenTruncates) {
    OpenErrorLog();
    g_LogFile.Print("from the first run\n");
    g_LogFile.Close();
    ASSERT_NE(logText().find("from the first run"), std::string::npos);
    OpenErrorLog();
    EXPECT_EQ(logText().find("from the first run"), std::string::npos);
    EXPECT_EQ(Lines(logText()).size(), 4u);
}

TEST_F(LogFileTest, AnotherWriterIsDeniedAndLeavesTheLogIntact) {
    OpenErrorLog();
    g_LogFile.Print("kept\n");
    CLogFile second;
    EXPECT_FALSE(second.Open(logPath(), "wt"));
    EXPECT_FALSE(second.IsOpen());
    second.Print("never written\n");
    EXPECT_EQ(bodies().back(), "kept");
}

TEST_F(LogFileTest, ClosedOrUnopenableLogIgnoresWrites) {
    CLogFile log;
    log.Print("nothing\n");
    log.PrintTimestamp();
    EXPECT_FALSE(log.Open(folder_.file("no/such/folder/error.log"), "wt"));
    EXPECT_EQ(log.GetPath(), folder_.file("no/such/folder/error.log"));
    EXPECT_FALSE(log.Open(folder_.file("x.log"), "r"));
    ASSERT_TRUE(log.Open(folder_.file("x.log"), "wt"));
    log.Print("one\n");
    log.Close();
    log.Print("two\n");
    EXPECT_EQ(Body(Lines(testsupport::ReadFile(folder_.file("x.log"))).back()), "one");
    ASSERT_TRUE(log.Open(folder_.file("x.log"), "at"));
    log.Print("three\n");
    EXPECT_EQ(Lines(testsupport::ReadFile(folder_.file("x.log"))).size(), 2u);
}

// A link planted as the log, or as its folder, led the log's truncation and lines into the
// file it named. Such a log is not opened; the file stays as it was.
TEST_F(LogFileTest, ALinkAsTheLogOrItsFolderIsNeverWrittenThrough) {
    const std::string victim = folder_.file("victim.txt");
    testsupport::WriteFile(victim, "the user's");
    std::filesystem::create_directory(folder_.file("logs"));
    std::filesystem::create_symlink(victim, folder_.file("logs/error.log"));
    std::filesystem::create_symlink(folder_.path(), folder_.file("linked"));
    for (const std::string& path : {folder_.file("logs/error.log"), folder_.file("linked/victim.txt")}) {
        SCOPED_TRACE(path);
        CLogFile log;
        for (const char* mode : {"wt", "at"}) EXPECT_FALSE(log.Open(path, mode));
        log.Print("never written\n");
        EXPECT_EQ(testsupport::ReadFile(victim), "the user's");
    }
}

TEST_F(LogFileTest, LastErrorWithCodeAndText) {
    OpenErrorLog();
    errno = ENOENT;
    g_LogFile.PrintLastError(0);
    EXPECT_EQ(bodies().back(), "Error 2(2H): No such file or directory");
    errno = EACCES;
    g_LogFile.PrintLastError(1);  // above the level: nothing
    EXPECT_EQ(bodies().back(), "Error 2(2H): No such file or directory");
    EXPECT_EQ(CLogFile::GetErrorText(EACCES), "Permission denied");
    EXPECT_EQ(CLogFile::GetErrorText(99999), "");
}

TEST_F(LogFileTest, SignalSafeEntryAndClose) {
    OpenErrorLog();
    EXPECT_EQ(CrashCallback(), 1);
    EXPECT_FALSE(g_LogFile.IsOpen());
    g_LogFile.Print("after the crash note\n");
    std::vector<std::string> lines = Lines(logText());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\| \d\d/\d\d/\d\d \d\d:\d\d:\d\d \| Exception\. Generating crash report\.\.\.)")))
        << lines.back();
}

TEST_F(LogFileTest, ThreadsWriteWholeLines) {
    SetLoggingLevel(3);
    OpenErrorLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) g_LogFile.PrintLevel(2, "thread %d entry %d of a frame\n", t, i);
        });
    for (auto& thread : threads) thread.join();
    std::vector<std::string> all = bodies();
    ASSERT_EQ(all.size(), 4u + 800u);
    std::regex entry(R"(thread \d entry \d+ of a frame)");
    for (size_t i = 4; i < all.size(); ++i) ASSERT_TRUE(std::regex_match(all[i], entry)) << all[i];
}
