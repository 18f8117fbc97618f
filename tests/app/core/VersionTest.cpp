#include "app/Version.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/registry/RegistryKey.h"
#include "tests/app/core/CoreTestEnvironment.h"

using registry::RegistryKey;
using registry::Root;

namespace {

using VersionTest = CoreTest;

void SetAppVersion(const std::string& version) {
    RegistryKey key;
    ASSERT_EQ(key.create(Root::LocalMachine, "SOFTWARE\\Pelzora"), registry::kSuccess);
    ASSERT_EQ(key.setString("AppVersion", version), registry::kSuccess);
}

}  // namespace

TEST_F(VersionTest, BuildVersionWithoutAnInstallation) {
    EXPECT_TRUE(std::regex_match(GetPelzoraVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << GetPelzoraVersion();
}

TEST_F(VersionTest, InstalledVersionFromTheMachineKey) {
    std::string build = GetPelzoraVersion();
    SetAppVersion("3.1.4.159");
    EXPECT_EQ(GetPelzoraVersion(), "3.1.4.159");
    // The user's own key does not count.
    RegistryKey user;
    ASSERT_EQ(user.create(Root::CurrentUser, "SOFTWARE\\Pelzora"), registry::kSuccess);
    ASSERT_EQ(user.setString("AppVersion", "9.9.9.9"), registry::kSuccess);
    EXPECT_EQ(GetPelzoraVersion(), "3.1.4.159");
    ASSERT_EQ(RegistryKey::deleteKey(Root::LocalMachine, "SOFTWARE\\Pelzora"), registry::kSuccess);
    EXPECT_EQ(GetPelzoraVersion(), build);
}

TEST_F(VersionTest, AtMost63CharactersOfText) {
    std::string build = GetPelzoraVersion();
    std::string longest(63, '7');
    SetAppVersion(longest);
    EXPECT_EQ(GetPelzoraVersion(), longest);
    SetAppVersion(std::string(64, '7'));  // does not fit the 64-byte buffer with its end
    EXPECT_EQ(GetPelzoraVersion(), build);
    SetAppVersion("");
    EXPECT_EQ(GetPelzoraVersion(), build);

    RegistryKey key;
    ASSERT_EQ(key.open(Root::LocalMachine, "SOFTWARE\\Pelzora", true), registry::kSuccess);
    ASSERT_EQ(key.setDword("AppVersion", 3), registry::kSuccess);  // another type
    EXPECT_EQ(GetPelzoraVersion(), build);
    const char unterminated[] = {'3', '.', '0'};
    ASSERT_EQ(key.setValue("AppVersion", registry::kTypeString, unterminated, 3), registry::kSuccess);
    EXPECT_EQ(GetPelzoraVersion(), build);
}
