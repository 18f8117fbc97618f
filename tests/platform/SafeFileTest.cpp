#include "platform/SafeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/common/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

TEST(SafeFile, ReplacesContentsAndLeavesNoTemporaryFile) {
    TempFolder folder;
    std::string path = folder.file("profile.xml");
    ASSERT_TRUE(platform::WriteFileSafely(path, "first"));
    ASSERT_TRUE(platform::WriteFileSafely(path, "second, longer"));
    EXPECT_EQ(ReadFile(path), "second, longer");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);
}

TEST(SafeFile, FailedWriteKeepsTheOldFile) {
    TempFolder folder;
    std::string path = folder.file("profile.xml");
    ASSERT_TRUE(platform::WriteFileSafely(path, "old contents"));
    platform::testing::FailNextSafeWrites(1);
    std::string error;
    EXPECT_FALSE(platform::WriteFileSafely(path, std::string(10000, 'x'), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), "old contents");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);
}

TEST(SafeFile, MissingFolderFails) {
    TempFolder folder;
    EXPECT_FALSE(platform::WriteFileSafely(folder.file("no/such/folder/file"), "x"));
}

// Settings are saved whole at every exit, mostly unchanged: an identical file is left alone
// (same inode), while a file that only starts with the new contents is still replaced.
TEST(SafeFile, IdenticalContentsLeaveTheFileInPlace) {
    TempFolder folder;
    std::string path = folder.file("profile.xml");
    ASSERT_TRUE(platform::WriteFileSafely(path, "same"));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(platform::WriteFileSafely(path, "same"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    ASSERT_TRUE(platform::WriteFileSafely(path, "sam"));
    EXPECT_EQ(ReadFile(path), "sam");

    platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(platform::WriteFileSafely(path, "sam")) << "an injected failure still fails";
    EXPECT_EQ(ReadFile(path), "sam");
}

TEST(SafeFile, NewFileNeverReplacesAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string path = folder.file("Sun.pzf");
    bool taken = true;
    ASSERT_TRUE(platform::WriteNewFileSafely(path, "first", &taken));
    EXPECT_FALSE(taken);
    EXPECT_FALSE(platform::WriteNewFileSafely(path, "second", &taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(ReadFile(path), "first");
    platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(platform::WriteNewFileSafely(folder.file("Sun1.pzf"), std::string(1000, 'x'), &taken));
    EXPECT_FALSE(taken);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);
}
