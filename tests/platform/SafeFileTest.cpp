#include "platform/SafeFile.h"

#include <gtest/gtest.h>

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
