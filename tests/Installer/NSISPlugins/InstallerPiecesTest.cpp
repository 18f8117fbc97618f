// The plug-in's pieces, called directly: id patterns, device search, the stack, the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "Installer/NSISPlugins/DeviceMatcher.h"
#include "Installer/NSISPlugins/InstallLog.h"
#include "Installer/NSISPlugins/PluginStack.h"
#include "tests/common/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(IdPattern, MatchesAsTheInstallerScriptExpects) {
    struct Case {
        const char* pattern;
        const char* identifier;
        bool matches;
    };
    const Case cases[] = {
        {"USB\\VID_*&PID_0A*", "usb\\vid_1234&pid_0a11", true},
        {"USB\\VID_*&PID_0A*", "usb\\vid_1234&pid_0b11", false},
        {"USB\\VID_1234", "usb\\vid_1234", true},
        {"USB\\VID_1234", "usb\\vid_12345", false},
        {"A*B", "AB", true},
        {"A*B", "AxxB", true},
        {"A*B", "AxxC", false},
        {"AB*B", "AB", false},
        {"*", "anything", true},
        {"*x*y", "aaxbbxcy", true},
        {"'A*B", "A*B", true},
        {"'A*B", "AxB", false},
        {"@'/devices/*", "/devices/*", true},
        {"video4linux\\Pelzora*", "VIDEO4LINUX\\pelzora video source", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchIdPattern(c.identifier, ParseIdPattern(c.pattern)), c.matches)
            << c.pattern << " vs " << c.identifier;
    EXPECT_TRUE(ParseIdPattern("@/devices/x").instanceId);
    EXPECT_FALSE(ParseIdPattern("'a*").wildcard.has_value());
}

class DeviceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(list_.file("devices"),
                  "/devices/a|video4linux\\Cam A;usb:v1234|video4linux|/etc/a.conf|video4linux\n"
                  "/devices/b|sound\\Card||!|sound\n"
                  "/devices/c|video4linux\\Cam C|video4linux|/etc/c.conf|video4linux\n");
        setenv("PELZORA_DEVICE_LIST", list_.file("devices").c_str(), 1);
        devices_ = MakeDeviceList();
    }
    void TearDown() override { unsetenv("PELZORA_DEVICE_LIST"); }

    std::pair<int, std::optional<std::string>> Find(std::vector<std::string> patterns) {
        DeviceValueQuery query;
        int result = FindDevicesByHardwareId(patterns, query, *devices_);
        return {result, query.value};
    }

    TempFolder list_;
    std::unique_ptr<DeviceList> devices_;
};

TEST_F(DeviceSearch, PatternsSelectDevicesAndTheLastMatchWins) {
    EXPECT_EQ(Find({"video4linux\\Cam A"}), std::make_pair(0, std::optional<std::string>("/etc/a.conf")));
    EXPECT_EQ(Find({"video4linux\\Cam*"}), std::make_pair(0, std::optional<std::string>("/etc/c.conf")));
    EXPECT_EQ(Find({"=video4linux"}), std::make_pair(0, std::optional<std::string>("/etc/c.conf")));
    EXPECT_EQ(Find({"@/devices/a"}), std::make_pair(0, std::optional<std::string>("/etc/a.conf")));
    EXPECT_EQ(Find({"usb:V1234"}), std::make_pair(0, std::optional<std::string>("/etc/a.conf")));
    EXPECT_EQ(Find({"nothing*"}), std::make_pair(0, std::optional<std::string>()));
    EXPECT_EQ(Find({"=nosuchclass", "*"}), std::make_pair(0, std::optional<std::string>()));
}

TEST_F(DeviceSearch, AMatchingDeviceWithoutAValueFails) {
    EXPECT_EQ(Find({"*"}).first, 2);
    EXPECT_EQ(Find({"=sound"}).first, 2);
}

TEST(PluginStack, PopsAndPushesWithinTheEnginesStringSize) {
    StackEntry* top = nullptr;
    PluginStack stack;
    stack.TakeOver(8, nullptr, &top);
    char buffer[kPluginTextSize];
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(stack.PopStackString(buffer), 1);
    EXPECT_STREQ(buffer, "untouched");

    stack.PushStackString("exactly8");  // the engine's field holds 7 characters and a NUL
    stack.PushStackString("two");
    EXPECT_EQ(stack.PopStackString(buffer), 0);
    EXPECT_STREQ(buffer, "two");
    EXPECT_EQ(stack.PopStackString(buffer), 0);
    EXPECT_STREQ(buffer, "exactly");
    EXPECT_EQ(top, nullptr);

    PluginStack detached;
    detached.TakeOver(8, nullptr, nullptr);
    detached.PushStackString("ignored");
    EXPECT_EQ(detached.PopStackString(buffer), 1);
}

TEST(PluginStack, EntriesAndValuesFollowALargeStringSize) {
    // An engine built for long strings: its entries, and the values in them, are larger than
    // the plug-in's own buffers. Pushed entries must still hold a whole engine text, since the
    // engine writes into them, and popped values come back whole.
    constexpr int kLarge = 8192;
    StackEntry* top = nullptr;
    PluginStack stack;
    stack.TakeOver(kLarge, nullptr, &top);
    std::string longText(5000, 'x');
    stack.PushStackString(longText);
    ASSERT_NE(top, nullptr);
    EXPECT_GE(malloc_usable_size(top), kStackTextOffset + kLarge);
    std::string popped;
    EXPECT_TRUE(stack.Pop(popped));
    EXPECT_EQ(popped, longText);

    stack.PushStackString(longText);  // the fixed-buffer form stops at its 1023 characters
    char buffer[kPluginTextSize];
    EXPECT_EQ(stack.PopStackString(buffer), 0);
    EXPECT_EQ(std::string(buffer), longText.substr(0, kPluginTextSize - 1));
    EXPECT_EQ(top, nullptr);
}

TEST(InstallLog, WritesTextAsFormattedAndStopsAtItsLimit) {
    TempFolder folder;
    std::string path = folder.file("instdrv.log");
    InstallLog log;
    ASSERT_TRUE(log.Open(path));
    log.Write("100%% sure: %s\r\n", "%d stays");
    log.Close();
    EXPECT_EQ(ReadFile(path), "100% sure: %d stays\n");

    std::string before = ReadFile(path);
    log.SetMaxSize(before.size() + 1);  // one byte below the limit: the next message still goes in whole
    ASSERT_TRUE(log.Open(path));
    log.Write("a whole message\n");
    log.Write("dropped\n");
    log.Close();
    EXPECT_EQ(ReadFile(path), before + "a whole message\n");
}

TEST(InstallLog, TimeAndSystemTexts) {
    EXPECT_FALSE(FormatLogTime(0).empty());
    std::string zone = getenv("TZ") ? getenv("TZ") : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(FormatLogTime(0), "January 01, 1970 12:00 AM");
    EXPECT_EQ(FormatLogTime(1733931000), "December 11, 2024 03:30 PM");
    if (zone.empty()) unsetenv("TZ");
    else setenv("TZ", zone.c_str(), 1);
    tzset();
    std::string os = GetOsVersionText();
    EXPECT_NE(os.find(" v."), std::string::npos);
    EXPECT_NE(os.find(" build "), std::string::npos);
    EXPECT_NE(os.back(), ' ');
}
