#include "platform/SafeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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

// A file written again keeps its mode; a link in its place is replaced by a file of the
// writer's own mode, not of whatever the link led to.
TEST(SafeFile, AFileKeepsItsModeAndALinkLendsItNone) {
    TempFolder folder;
    const std::string kept = folder.file("kept.xml");
    ASSERT_TRUE(platform::WriteFileSafely(kept, "old"));
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    const std::string target = folder.file("program");
    ASSERT_TRUE(platform::WriteFileSafely(target, "#!/bin/sh\n"));
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    const std::string linked = folder.file("linked.png");
    std::filesystem::create_symlink(target, linked);

    const mode_t mask = ::umask(022);
    ASSERT_TRUE(platform::WriteFileSafely(kept, "new"));
    ASSERT_TRUE(platform::WriteFileSafely(linked, "picture", nullptr, 0644));
    ::umask(mask);
    struct stat keptNow {}, linkedNow {}, targetNow {};
    ASSERT_EQ(::lstat(kept.c_str(), &keptNow), 0);
    ASSERT_EQ(::lstat(linked.c_str(), &linkedNow), 0);
    ASSERT_EQ(::stat(target.c_str(), &targetNow), 0);
    EXPECT_EQ(keptNow.st_mode & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(linkedNow.st_mode));
    EXPECT_EQ(linkedNow.st_mode & 07777, 0644u) << "not the linked program's 0755";
    EXPECT_EQ(ReadFile(target), "#!/bin/sh\n") << "the link's target is left alone";
    EXPECT_EQ(targetNow.st_mode & 07777, 0755u);
}

// The process's umask as the kernel holds it, read without setting it.
mode_t UmaskNow() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    ADD_FAILURE() << "no Umask line in /proc/self/status";
    return 0;
}

// Safe writes of every kind on several threads at once (the thumbnail thread writes while the
// window's thread saves) never change the process's umask, not even for a moment: a watcher
// reads it all along. Every new file gets its mode less the umask, and the umask is the same
// after.
TEST(SafeFile, WritesOnManyThreadsLeaveTheUmaskAlone) {
    TempFolder folder;
    const std::string source = folder.file("source");
    testsupport::WriteFile(source, "copied");
    const mode_t before = ::umask(077);  // before the threads run
    constexpr int kThreads = 4, kWrites = 200;
    std::atomic<bool> writing{true};
    std::atomic<int> looks{0}, changed{0}, failed{0};
    std::thread watcher([&] {
        while (writing.load()) {
            if (UmaskNow() != 077) ++changed;
            ++looks;
        }
    });
    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread)
        writers.emplace_back([&, thread] {
            for (int write = 0; write < kWrites; ++write) {
                const std::string path = folder.file(std::to_string(thread) + "-" + std::to_string(write));
                bool taken = false;
                const bool written = write % 4 == 0   ? platform::WriteNewFileSafely(path, "new", &taken)
                                     : write % 4 == 1 ? platform::CopyFileSafely(source, path)
                                     : write % 4 == 2 ? platform::WriteFileSafely(path, "safe")
                                                      : platform::WriteRebuildableFileSafely(path, "made again");
                if (!written) ++failed;
            }
        });
    for (std::thread& writer : writers) writer.join();
    writing = false;
    watcher.join();
    const mode_t after = UmaskNow();
    ::umask(before);

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(changed.load(), 0) << "the umask was seen changed in " << changed << " of " << looks << " looks";
    EXPECT_EQ(after, 077u);
    int wrongModes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        if (entry.path() != source && (info.st_mode & 07777) != 0600) ++wrongModes;
    }
    EXPECT_EQ(wrongModes, 0) << "files made with another mode than 0644 less the umask 077";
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

// A copy over a file goes through a temporary file of its own: the files beside the target,
// whatever their names, stay as they were, also when the copy fails.
TEST(SafeFile, CopyReplacesOnlyTheTarget) {
    TempFolder folder;
    const std::string source = folder.file("Sun.pzf"), target = folder.file("Copy.pzf");
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    testsupport::WriteFile(source, bytes);
    testsupport::WriteFile(target + ".part", "the user's");
    ASSERT_TRUE(platform::CopyFileSafely(source, target));
    EXPECT_EQ(ReadFile(target), bytes);

    platform::testing::FailNextSafeWrites(1);
    std::string error;
    testsupport::WriteFile(source, std::string(300000, 'n'));
    EXPECT_FALSE(platform::CopyFileSafely(source, target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(target), bytes);
    EXPECT_FALSE(platform::CopyFileSafely(folder.file("missing.pzf"), target, &error));
    EXPECT_NE(error.find("missing.pzf"), std::string::npos) << error;

    EXPECT_EQ(ReadFile(target + ".part"), "the user's");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) (void)entry, ++files;
    EXPECT_EQ(files, 3);
}
