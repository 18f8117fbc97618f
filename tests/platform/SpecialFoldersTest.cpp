#include "platform/SpecialFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/TestSupport.h"

namespace {

struct EnvCase {
    const char* variable;
    const char* value;
    std::string (*folder)();
    std::string expected;  // "~" stands for $HOME
};

std::string Expand(const std::string& expected) {
    if (expected.rfind("~", 0) == 0) return std::string(std::getenv("HOME")) + expected.substr(1);
    return expected;
}

}  // namespace

TEST(SpecialFolders, FollowTheXdgRules) {
    const EnvCase cases[] = {
        {"XDG_DATA_HOME", "/x/data/", platform::DataFolder, "/x/data"},
        {"XDG_DATA_HOME", "relative", platform::DataFolder, "~/.local/share"},
        {"XDG_DATA_HOME", nullptr, platform::DataFolder, "~/.local/share"},
        {"XDG_STATE_HOME", nullptr, platform::StateFolder, "~/.local/state"},
        {"XDG_CONFIG_HOME", "/x/config", platform::ConfigFolder, "/x/config"},
        {"XDG_CONFIG_HOME", nullptr, platform::ConfigFolder, "~/.config"},
        {"TMPDIR", nullptr, platform::TempFolder, "/tmp"},
        {"TMPDIR", "/x/tmp", platform::TempFolder, "/x/tmp"},
    };
    for (const EnvCase& c : cases) {
        testsupport::ScopedEnv variable(c.variable, c.value);
        EXPECT_EQ(c.folder(), Expand(c.expected)) << c.variable << "=" << (c.value ? c.value : "(unset)");
    }
}

TEST(SpecialFolders, ExecutableFolderHoldsThisTest) {
    EXPECT_TRUE(std::filesystem::exists(platform::ExecutableFolder() + "/platform_tests"));
}
