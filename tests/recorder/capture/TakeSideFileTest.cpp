// The hidden files beside a take, and the sweep of those killed takes left.
#include "recorder/capture/TakeSideFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/RecordingChecks.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

// What takes killed at any moment left is removed, also a file killed before its first byte;
// a live take's is kept, and so is every file of the user's of a side file's very name and
// contents (a whole AVI file, a reserve's filler, an empty file).
TEST(TakeSideFile, TheSweepRemovesWhatKilledTakesLeftAndNoFileOfTheUsers) {
    testsupport::TempFolder folder;
    const std::string take = folder.file("clip.avi");
    const std::string avi = std::string("RIFF\x24\0\0\0AVI LIST\x04\0\0\0movi", 24) + std::string(20, '\0');
    const std::set<std::string> left = {
        SideFileOfAKilledTake(take, TakeSideFile::Kind::Take),
        SideFileOfAKilledTake(take, TakeSideFile::Kind::Take, avi),
        SideFileOfAKilledTake(folder.file("old.avi"), TakeSideFile::Kind::Reserve),
    };
    ASSERT_EQ(left.size(), 3u);
    ASSERT_EQ(left.count(""), 0u);
    TakeSideFile live;
    ASSERT_EQ(live.Make(take, TakeSideFile::Kind::Take), 0);
    const std::map<std::string, std::string> users = {
        {".u.avi.take-uvwxyz", avi},
        {".clip.avi.reserve-Ab12Cd", std::string(TakeSideFile::kReserveBytes, 'R')},
        {".e.avi.take-Em12Em", ""},
    };
    for (const auto& [name, contents] : users) WriteFile(folder.file(name), contents);
    std::set<std::string> expected = FolderListing(folder.path());
    for (const std::string& name : left) expected.erase(name);

    EXPECT_EQ(TakeSideFile::RemoveLeftovers(folder.path()), 3);
    EXPECT_EQ(FolderListing(folder.path()), expected);
    for (const auto& [name, contents] : users) EXPECT_TRUE(ReadFile(folder.file(name)) == contents) << name;
}
