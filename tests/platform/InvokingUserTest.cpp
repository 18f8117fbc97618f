#include "platform/InvokingUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/common/TestSupport.h"

using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

uid_t OwnerOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

class InvokingUserTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("PKEXEC_UID"); }
};

TEST_F(InvokingUserTest, OnlyAnInvokingUserIdCounts) {
    struct Case {
        const char* value;
        bool invoked;
    } cases[] = {{nullptr, false}, {"", false}, {"x", false}, {"12x", false}, {"-1", false}, {"1000", true}};
    for (const Case& c : cases) {
        if (c.value) setenv("PKEXEC_UID", c.value, 1);
        else unsetenv("PKEXEC_UID");
        EXPECT_EQ(platform::PkexecInvoker().has_value(), c.invoked) << (c.value ? c.value : "(unset)");
    }
    setenv("PKEXEC_UID", "0", 1);
    EXPECT_FALSE(platform::PkexecInvoker()->home.empty());  // the user database knows root
}

TEST_F(InvokingUserTest, FoldersAndFilesRootMakesBelongToTheInvokingUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
    TempFolder folder;
    const uid_t nobody = 65534;
    setenv("PKEXEC_UID", std::to_string(nobody).c_str(), 1);
    ASSERT_TRUE(platform::CreateFoldersForUser(folder.file("state/Pelzora")));
    EXPECT_EQ(OwnerOf(folder.file("state")), nobody);
    EXPECT_EQ(OwnerOf(folder.file("state/Pelzora")), nobody);
    EXPECT_EQ(OwnerOf(folder.path()), 0u);  // what existed before stays as it was
    WriteFile(folder.file("state/Pelzora/instdrv.log"), "x");
    platform::GiveToInvokingUser(folder.file("state/Pelzora/instdrv.log"));
    EXPECT_EQ(OwnerOf(folder.file("state/Pelzora/instdrv.log")), nobody);

    unsetenv("PKEXEC_UID");  // not elevated: everything stays root's
    ASSERT_TRUE(platform::CreateFoldersForUser(folder.file("own/sub")));
    EXPECT_EQ(OwnerOf(folder.file("own/sub")), 0u);
    WriteFile(folder.file("plain"), "x");
    EXPECT_FALSE(platform::CreateFoldersForUser(folder.file("plain/sub")));
}

}  // namespace
