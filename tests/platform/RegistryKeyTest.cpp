#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"

using namespace registry;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Each test gets its own user and machine roots.
class RegistryTest : public ::testing::Test {
protected:
    std::string userFolder() const { return folder_.file("config") + "/registry"; }
    std::string systemFolder() const { return folder_.file("system"); }

    // Writes a values file by hand, as an installer or a person would.
    void writeValues(const std::string& keyFolder, const std::string& text) {
        std::filesystem::create_directories(keyFolder);
        WriteFile(keyFolder + "/values.reg", text);
    }

    TempFolder folder_;
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_.file("config")};
    ScopedEnv system_{"PELZORA_SYSTEM_REGISTRY", folder_.file("system")};
};

// Runs `check` as an unprivileged user (root may write everywhere) with the machine root at
// `systemFolder`; its result is the child's exit code, 0 meaning every expectation held.
// The child reaches the folder through its working directory, since the test's temporary
// folders above it are private.
int RunUnprivileged(const std::string& systemFolder, const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(systemFolder.c_str()) != 0) _exit(99);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(100);
        ::prctl(PR_SET_DUMPABLE, 1);
        ::setenv("PELZORA_SYSTEM_REGISTRY", "/proc/self/cwd", 1);
        _exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace

TEST_F(RegistryTest, RootsFollowTheEnvironment) {
    EXPECT_EQ(RootFolder(Root::CurrentUser), userFolder());
    EXPECT_EQ(RootFolder(Root::LocalMachine), systemFolder());
    ::unsetenv("PELZORA_SYSTEM_REGISTRY");
    EXPECT_EQ(RootFolder(Root::LocalMachine), "/etc/xdg/registry");
}

TEST_F(RegistryTest, MissingKeyDoesNotOpen) {
    RegistryKey key;
    EXPECT_EQ(key.open(Root::CurrentUser, "SOFTWARE\\Pelzora"), kFileNotFound);
    EXPECT_FALSE(key.isOpen());
    uint32_t size = 0;
    EXPECT_EQ(key.queryValue("x", nullptr, nullptr, &size), kInvalidParameter);
}

TEST_F(RegistryTest, CreateWriteReopenAndReadEveryType) {
    {
        RegistryKey key;
        ASSERT_EQ(key.create(Root::CurrentUser, "SOFTWARE\\Pelzora\\State"), kSuccess);
        EXPECT_TRUE(key.isWritable());
        EXPECT_EQ(key.setDword("LoggingLevel", 3), kSuccess);
        EXPECT_EQ(key.setString("AppVersion", "3.0.1.7"), kSuccess);
        const unsigned char blob[] = {0, 1, 2, 0xfe, 0xff};
        EXPECT_EQ(key.setValue("Blob", kTypeBinary, blob, sizeof blob), kSuccess);
        uint64_t big = 0x0123456789abcdefULL;
        EXPECT_EQ(key.setValue("Big", kTypeQword, &big, sizeof big), kSuccess);
        const char multi[] = "one\0two\0";
        EXPECT_EQ(key.setValue("Multi", kTypeMultiString, multi, sizeof multi), kSuccess);
        const char expand[] = "%HOME%/x";
        EXPECT_EQ(key.setValue("Expand", kTypeExpandString, expand, sizeof expand), kSuccess);
        EXPECT_EQ(key.setString("Quoted", "say \"hi\" C:\\dir\\"), kSuccess);
        EXPECT_EQ(key.setString("", "default value"), kSuccess);
    }
    RegistryKey key;
    ASSERT_EQ(key.open(Root::CurrentUser, "software/pelzora/STATE"), kSuccess);
    EXPECT_EQ(key.getDword("logginglevel"), 3u);
    EXPECT_EQ(key.getString("APPVERSION"), "3.0.1.7");
    EXPECT_EQ(key.getString("Quoted"), "say \"hi\" C:\\dir\\");
    EXPECT_EQ(key.getString(""), "default value");
    EXPECT_EQ(key.getString("Expand"), "%HOME%/x");

    uint32_t type = 0;
    unsigned char blob[16] = {};
    uint32_t size = sizeof blob;
    ASSERT_EQ(key.queryValue("Blob", &type, blob, &size), kSuccess);
    EXPECT_EQ(type, kTypeBinary);
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(blob[3], 0xfe);
    EXPECT_EQ(blob[4], 0xff);

    uint64_t big = 0;
    size = sizeof big;
    ASSERT_EQ(key.queryValue("Big", &type, &big, &size), kSuccess);
    EXPECT_EQ(type, kTypeQword);
    EXPECT_EQ(big, 0x0123456789abcdefULL);

    char multi[32] = {};
    size = sizeof multi;
    ASSERT_EQ(key.queryValue("Multi", &type, multi, &size), kSuccess);
    EXPECT_EQ(type, kTypeMultiString);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::memcmp(multi, "one\0two\0", 9), 0);

    // The file is the export syntax a person can read.
    std::string text = ReadFile(key.folder() + "/values.reg");
    EXPECT_NE(text.find("\"LoggingLevel\"=dword:00000003\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"AppVersion\"=\"3.0.1.7\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Blob\"=hex:00,01,02,fe,ff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Big\"=hex(b):ef,cd,ab,89,67,45,23,01\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"default value\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Pelzora\\State]"), std::string::npos) << text;
}

TEST_F(RegistryTest, SizesAreInBytesAndShortBufferGivesMoreData) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "SOFTWARE\\Pelzora"), kSuccess);
    ASSERT_EQ(key.setString("AppVersion", "12345"), kSuccess);

    uint32_t type = 0, size = 0;
    ASSERT_EQ(key.queryValue("AppVersion", &type, nullptr, &size), kSuccess);  // size only
    EXPECT_EQ(type, kTypeString);
    EXPECT_EQ(size, 6u);  // the terminating NUL counts

    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    size = 3;
    EXPECT_EQ(key.queryValue("AppVersion", &type, buffer, &size), kMoreData);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[0], 'z');  // left as it was

    size = 6;
    EXPECT_EQ(key.queryValue("AppVersion", &type, buffer, &size), kSuccess);
    EXPECT_STREQ(buffer, "12345");

    EXPECT_EQ(key.queryValue("AppVersion", &type, buffer, nullptr), kInvalidParameter);
    EXPECT_EQ(key.queryValue("Missing", &type, buffer, &size), kFileNotFound);
}

TEST_F(RegistryTest, GettersIgnoreValuesOfAnotherType) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "SOFTWARE\\Pelzora"), kSuccess);
    ASSERT_EQ(key.setString("LoggingLevel", "3"), kSuccess);
    ASSERT_EQ(key.setDword("AppVersion", 7), kSuccess);
    EXPECT_FALSE(key.getDword("LoggingLevel"));
    EXPECT_FALSE(key.getString("AppVersion"));
    EXPECT_FALSE(key.getDword("Nothing"));
    // Replacing a value changes its type; the name keeps its first spelling.
    ASSERT_EQ(key.setDword("logginglevel", 0xFFFFFFFFu), kSuccess);
    EXPECT_EQ(key.getDword("LoggingLevel"), 0xFFFFFFFFu);
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"AppVersion", "LoggingLevel"}));
}

TEST_F(RegistryTest, DwordAndQwordSizesAreChecked) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "K"), kSuccess);
    uint16_t small = 1;
    EXPECT_EQ(key.setValue("d", kTypeDword, &small, sizeof small), kInvalidParameter);
    EXPECT_EQ(key.setValue("q", kTypeQword, &small, sizeof small), kInvalidParameter);
    EXPECT_EQ(key.setValue("n", kTypeBinary, nullptr, 3), kInvalidParameter);
    EXPECT_EQ(key.setValue("empty", kTypeBinary, nullptr, 0), kSuccess);
    uint32_t type = 0, size = 99;
    EXPECT_EQ(key.queryValue("empty", &type, nullptr, &size), kSuccess);
    EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, OddStringsRoundTripAsHex) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "K"), kSuccess);
    std::string lines = "line one\nline two\r\n";
    ASSERT_EQ(key.setString("Lines", lines), kSuccess);
    const char unterminated[] = {'a', 'b'};
    ASSERT_EQ(key.setValue("Raw", kTypeString, unterminated, 2), kSuccess);
    std::string longBlob(200, '\x5a');
    ASSERT_EQ(key.setValue("Long", kTypeBinary, longBlob.data(), longBlob.size()), kSuccess);

    RegistryKey again;
    ASSERT_EQ(again.open(Root::CurrentUser, "K"), kSuccess);
    EXPECT_EQ(again.getString("Lines"), lines);
    uint32_t type = 0, size = 8;
    char raw[8] = {};
    ASSERT_EQ(again.queryValue("Raw", &type, raw, &size), kSuccess);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(again.getString("Raw"), "ab");
    std::string readBack(300, '\0');
    size = 300;
    ASSERT_EQ(again.queryValue("Long", &type, readBack.data(), &size), kSuccess);
    readBack.resize(size);
    EXPECT_EQ(readBack, longBlob);
    // Long hex data is wrapped over lines as regedit wraps it.
    EXPECT_NE(ReadFile(again.folder() + "/values.reg").find(",\\\n  5a"), std::string::npos);
}

TEST_F(RegistryTest, KeyNamesAreCaseInsensitive) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "Software\\Pelzora"), kSuccess);
    RegistryKey same;
    ASSERT_EQ(same.create(Root::CurrentUser, "SOFTWARE\\PELZORA\\Sub"), kSuccess);
    EXPECT_EQ(same.folder(), userFolder() + "/Software/Pelzora/Sub");
    EXPECT_EQ(key.subKeyNames(), std::vector<std::string>{"Sub"});
    RegistryKey root;
    ASSERT_EQ(root.open(Root::CurrentUser, ""), kSuccess);
    EXPECT_EQ(root.subKeyNames(), std::vector<std::string>{"Software"});
}

TEST_F(RegistryTest, PathsCannotLeaveTheTree) {
    RegistryKey key;
    EXPECT_EQ(key.create(Root::CurrentUser, "SOFTWARE\\..\\..\\escape"), kInvalidParameter);
    EXPECT_EQ(key.open(Root::CurrentUser, "a/./b"), kInvalidParameter);
    EXPECT_EQ(RegistryKey::deleteKey(Root::CurrentUser, ""), kInvalidParameter);
}

TEST_F(RegistryTest, EnumeratesValuesInNameOrder) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "K"), kSuccess);
    key.setDword("beta", 2);
    key.setString("Alpha", "a");
    key.setDword("gamma", 3);
    std::string name;
    uint32_t type = 0;
    ASSERT_EQ(key.enumValue(0, &name, &type), kSuccess);
    EXPECT_EQ(name, "Alpha");
    EXPECT_EQ(type, kTypeString);
    ASSERT_EQ(key.enumValue(2, &name, &type), kSuccess);
    EXPECT_EQ(name, "gamma");
    EXPECT_EQ(key.enumValue(3, &name, &type), kNoMoreItems);
    EXPECT_EQ(key.deleteValue("BETA"), kSuccess);
    EXPECT_EQ(key.deleteValue("beta"), kFileNotFound);
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"Alpha", "gamma"}));
}

TEST_F(RegistryTest, DeleteKeyRemovesSubkeys) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "A\\B\\C"), kSuccess);
    key.setDword("x", 1);
    EXPECT_EQ(RegistryKey::deleteKey(Root::CurrentUser, "a\\b"), kSuccess);
    EXPECT_EQ(key.open(Root::CurrentUser, "A\\B"), kFileNotFound);
    EXPECT_EQ(key.open(Root::CurrentUser, "A"), kSuccess);
    EXPECT_EQ(RegistryKey::deleteKey(Root::CurrentUser, "A\\B"), kFileNotFound);
}

TEST_F(RegistryTest, ReadsAHandWrittenExportWithWrappedHexAndComments) {
    writeValues(systemFolder() + "/SOFTWARE/Pelzora",
                "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                "\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelzora]\r\n"
                "; written by the installer\r\n"
                "\"AppVersion\"=\"3.0.0.9\"\r\n"
                "\"Flags\"=dword:A\r\n"
                "\"Data\"=hex:01,02,\\\r\n"
                "  03,04\r\n"
                "\"Gone\"=\"x\"\r\n"
                "\"Gone\"=-\r\n"
                "\"Later\"=dword:1\r\n"
                "\"later\"=dword:2\r\n");
    RegistryKey key;
    ASSERT_EQ(key.open(Root::LocalMachine, "Software\\Pelzora", true), kSuccess);
    EXPECT_EQ(key.getString("AppVersion"), "3.0.0.9");
    EXPECT_EQ(key.getDword("Flags"), 10u);
    EXPECT_EQ(key.getDword("Later"), 2u);
    EXPECT_FALSE(key.getString("Gone"));
    uint32_t type = 0, size = 8;
    unsigned char data[8] = {};
    ASSERT_EQ(key.queryValue("Data", &type, data, &size), kSuccess);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data[3], 4);
}

TEST_F(RegistryTest, DamagedFileIsReadValueByValue) {
    std::string garbage;
    for (int i = 0; i < 256; ++i) garbage.push_back(static_cast<char>(i));
    writeValues(userFolder() + "/SOFTWARE/Pelzora",
                "\"Good1\"=dword:00000001\n"
                "\"Broken\"=dword:123456789\n"          // too many digits
                "\"Unclosed=\"text\n"                    // no closing quote
                "\"BadHex\"=hex:0g,01\n"
                "\"HalfHex\"=hex:0\n"
                "\"Type\"=hex(zz):00\n"
                "\"Cut\"=hex:01,\\\n"                    // continuation that never comes
                "\"Good2\"=\"two\"\n" +
                    garbage +
                    "\n"
                    "=dword:1\n"
                    "\"NoValue\"=\n"
                    "\"Trailing\"=\"x\" junk\n"
                    "\"Good3\"=hex(4):03,00,00,00\n"
                    "\"Last\"=\"no newline at the end\"");
    RegistryKey key;
    ASSERT_EQ(key.open(Root::CurrentUser, "SOFTWARE\\Pelzora", true), kSuccess);
    EXPECT_EQ(key.getDword("Good1"), 1u);
    EXPECT_EQ(key.getString("Good2"), "two");
    EXPECT_EQ(key.getDword("Good3"), 3u);
    EXPECT_EQ(key.getString("Last"), "no newline at the end");
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"Good1", "Good2", "Good3", "Last"}));
    // Writing keeps what was readable and drops the damage.
    ASSERT_EQ(key.setDword("Good4", 4), kSuccess);
    EXPECT_EQ(key.valueNames().size(), 5u);
}

TEST_F(RegistryTest, RandomBytesNeverCrashTheReader) {
    std::string folder = userFolder() + "/Fuzz";
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        int length = static_cast<int>(seed % 400);
        const char alphabet[] = "\"=\\:,@-;[]hexdword()0123456789abcdefABCDEF \t\r\n\xff";
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            text.push_back(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
        }
        writeValues(folder, text);
        RegistryKey key;
        ASSERT_EQ(key.open(Root::CurrentUser, "Fuzz"), kSuccess);
        for (const std::string& name : key.valueNames()) {
            uint32_t type = 0, size = 0;
            EXPECT_EQ(key.queryValue(name, &type, nullptr, &size), kSuccess);
        }
    }
}

TEST_F(RegistryTest, WriteAccessFallsBackToReadOnly) {
    RegistryKey seed;
    ASSERT_EQ(seed.create(Root::LocalMachine, "SOFTWARE\\Pelzora"), kSuccess);
    ASSERT_EQ(seed.setString("AppVersion", "3.0.0.1"), kSuccess);
    // The machine's keys belong to someone else and are readable by all. Run by a user, who
    // cannot give them away, they are the user's own with no one allowed to write.
    const bool root = ::geteuid() == 0;
    auto setModes = [this](mode_t folders, mode_t values) {
        for (const char* path : {"", "/SOFTWARE", "/SOFTWARE/Pelzora"}) ::chmod((systemFolder() + path).c_str(), folders);
        ::chmod((systemFolder() + "/SOFTWARE/Pelzora/values.reg").c_str(), values);
    };
    setModes(root ? 0755 : 0555, root ? 0644 : 0444);

    int result = RunUnprivileged(systemFolder(), [] {
        RegistryKey key;
        if (key.open(Root::LocalMachine, "SOFTWARE\\Pelzora", true) != kSuccess) return 1;
        if (key.isWritable()) return 2;
        if (key.getString("AppVersion") != "3.0.0.1") return 3;
        if (key.setString("AppVersion", "9") != kAccessDenied) return 4;
        if (key.deleteValue("AppVersion") != kAccessDenied) return 5;
        if (key.getString("AppVersion") != "3.0.0.1") return 6;
        RegistryKey sub;
        if (sub.create(Root::LocalMachine, "SOFTWARE\\Pelzora\\New") != kAccessDenied) return 7;
        if (RegistryKey::deleteKey(Root::LocalMachine, "SOFTWARE\\Pelzora") != kAccessDenied) return 8;
        return 0;
    });
    EXPECT_EQ(result, 0);

    RegistryKey readOnly;
    ASSERT_EQ(readOnly.open(Root::LocalMachine, "SOFTWARE\\Pelzora", false), kSuccess);
    EXPECT_FALSE(readOnly.isWritable());
    EXPECT_EQ(readOnly.setDword("x", 1), kAccessDenied);
    setModes(0755, 0644);  // for the clean-up
}

TEST_F(RegistryTest, FailedWriteKeepsTheOldValues) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, "K"), kSuccess);
    ASSERT_EQ(key.setDword("Kept", 1), kSuccess);
    platform::testing::FailNextSafeWrites(1);
    EXPECT_NE(key.setString("Lost", std::string(5000, 'x')), kSuccess);
    EXPECT_EQ(key.getDword("Kept"), 1u);
    EXPECT_FALSE(key.getString("Lost"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    RegistryKey setup;
    ASSERT_EQ(setup.create(Root::CurrentUser, "K"), kSuccess);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            RegistryKey key;
            if (key.open(Root::CurrentUser, "K", true) != kSuccess) return;
            for (int i = 0; i < 10; ++i) key.setDword("v" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(setup.valueNames().size(), 40u);
}
