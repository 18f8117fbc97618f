#include "platform/LockedTemporaryFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "tests/common/TestSupport.h"

using platform::LockedTemporaryFile;
using platform::testing::TemporaryFileCall;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

constexpr char kPrefix[] = ".part-";
constexpr size_t kRandom = 6;

bool OurName(std::string_view name) { return LockedTemporaryFile::NameMatches(name, kPrefix, kRandom); }

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A writer killed while it wrote: a process that makes the file, writes `bytes` into it and
// ends at once, its lock going with it. The file's name in the folder.
std::string LeftByAKilledWriter(const std::string& folder, const std::string& bytes) {
    int names[2];
    if (::pipe(names) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(names[0]);
        LockedTemporaryFile file;
        const bool made = file.Make(folder, kPrefix, kRandom, 0644) == 0 &&
                          ::write(file.descriptor(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
        const std::string name = made ? std::filesystem::path(file.path()).filename().string() : "";
        if (::write(names[1], name.data(), name.size()) != ssize_t(name.size())) _exit(1);
        _exit(0);  // no destructor runs, as after SIGKILL
    }
    ::close(names[1]);
    std::string name;
    char buffer[256];
    for (ssize_t got; (got = ::read(names[0], buffer, sizeof buffer)) > 0;) name.append(buffer, size_t(got));
    ::close(names[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return name;
}

class FailingCalls {
public:
    FailingCalls(TemporaryFileCall failing, int times) : times_(times) {
        platform::testing::SetTemporaryFileFailureHook(
            [this, failing](TemporaryFileCall call) { return call == failing && times_-- > 0 ? EIO : 0; });
    }
    ~FailingCalls() { platform::testing::SetTemporaryFileFailureHook(nullptr); }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

private:
    int times_;
};

}  // namespace

// The sweep removes what writers that died left, empty or not, and nothing it cannot tell is
// such a file: a live writer's, files of the user's however alike (an AVI or an empty file of
// a matching name), a link of a matching name and what it leads to, a second link to a left
// file, a left file under a name it was not made under, a folder, a named pipe, and another
// user's file.
TEST(LockedTemporaryFile, TheSweepRemovesOnlyWhatWritersThatDiedLeft) {
    TempFolder folder;
    const std::string dir = folder.path();
    const std::string leftEmpty = LeftByAKilledWriter(dir, "");
    const std::string leftFull = LeftByAKilledWriter(dir, std::string(100000, 'd'));
    ASSERT_TRUE(OurName(leftEmpty) && OurName(leftFull)) << leftEmpty << " " << leftFull;
    LockedTemporaryFile live;
    ASSERT_EQ(live.Make(dir, kPrefix, kRandom, 0600), 0);

    WriteFile(dir + "/.part-uvwxyz", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    WriteFile(dir + "/.part-empty0", "");
    const std::string linkedTo = LeftByAKilledWriter(dir, "led to");
    std::filesystem::rename(dir + "/" + linkedTo, dir + "/led-to");
    std::filesystem::create_symlink(dir + "/led-to", dir + "/.part-link01");
    const std::string twice = LeftByAKilledWriter(dir, "two links");
    std::filesystem::create_hard_link(dir + "/" + twice, dir + "/second-link");
    std::filesystem::rename(dir + "/" + LeftByAKilledWriter(dir, "moved"), dir + "/.part-moved1");
    std::filesystem::create_directory(dir + "/.part-folder");
    ASSERT_EQ(::mkfifo((dir + "/.part-fifo01").c_str(), 0600), 0);
    const std::string strangers = LeftByAKilledWriter(dir, "another user's");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) ASSERT_EQ(::chown((dir + "/" + strangers).c_str(), 65534, 65534), 0);

    std::set<std::string> expected = Listing(dir);
    expected.erase(leftEmpty);
    expected.erase(leftFull);
    if (!asRoot) expected.erase(strangers);
    EXPECT_EQ(LockedTemporaryFile::RemoveAbandoned(dir, OurName), asRoot ? 2 : 3);
    EXPECT_EQ(Listing(dir), expected);
    EXPECT_EQ(ReadFile(dir + "/led-to"), "led to");
    EXPECT_EQ(ReadFile(dir + "/.part-uvwxyz"), std::string("RIFF\x10\0\0\0AVI LIST", 16));
    EXPECT_EQ(LockedTemporaryFile::RemoveAbandoned(dir, [](std::string_view) { return false; }), 0)
        << "only the names the caller takes";
}

// The file is made new, with the mode any new file of the program gets (the kernel applies the
// umask), and only locked and marked does it have its name: a sweep meanwhile keeps it.
TEST(LockedTemporaryFile, AFileHasItsNameOnlyOnceLockedWithTheModeOfANewFile) {
    TempFolder folder;
    const int reference = ::open(folder.file("new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(reference, 0);
    ::close(reference);
    int sweptMeanwhile = -1;
    platform::testing::SetTemporaryFileFailureHook([&](TemporaryFileCall call) {
        if (call == TemporaryFileCall::kLock)
            sweptMeanwhile = LockedTemporaryFile::RemoveAbandoned(folder.path(), OurName);
        return 0;
    });
    LockedTemporaryFile file;
    const int made = file.Make(folder.path(), kPrefix, kRandom, 0644);
    platform::testing::SetTemporaryFileFailureHook(nullptr);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(sweptMeanwhile, 0);
    EXPECT_EQ(LockedTemporaryFile::RemoveAbandoned(folder.path(), OurName), 0) << "a live writer's file";
    struct stat made_ {}, fresh {};
    ASSERT_EQ(::stat(file.path().c_str(), &made_), 0);
    ASSERT_EQ(::stat(folder.file("new").c_str(), &fresh), 0);
    EXPECT_EQ(made_.st_mode & 07777, fresh.st_mode & 07777);
    EXPECT_EQ(made_.st_size, 0);

    ASSERT_EQ(file.MoveTo(folder.file("new")), 0);
    EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"new"});
    file.Remove();
    EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"new"}) << "moved, it is no longer removed";
}

// A name that cannot be removed: the file gives its room back at once and is removed by the
// next sweep once its writer let it go. A rename that fails leaves the target as it was and
// the file under its name, still taken by a sweep after its writer.
TEST(LockedTemporaryFile, WhatAFailedRemoveOrRenameLeavesIsEmptyAndSweptLater) {
    TempFolder folder;
    WriteFile(folder.file("target"), "the earlier file");
    std::string name;
    {
        LockedTemporaryFile file;
        ASSERT_EQ(file.Make(folder.path(), kPrefix, kRandom, 0600), 0);
        name = std::filesystem::path(file.path()).filename();
        ASSERT_EQ(::write(file.descriptor(), "bytes", 5), 5);
        {
            FailingCalls renames(TemporaryFileCall::kRename, 1);
            EXPECT_EQ(file.MoveTo(folder.file("target")), EIO);
        }
        EXPECT_EQ(ReadFile(folder.file("target")), "the earlier file");
        FailingCalls unlinks(TemporaryFileCall::kUnlink, 2);
        EXPECT_EQ(file.Remove(), EIO);
    }
    EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{"target", name}));
    EXPECT_EQ(std::filesystem::file_size(folder.file(name)), 0u) << "its room given back";
    EXPECT_EQ(LockedTemporaryFile::RemoveAbandoned(folder.path(), OurName), 1);
    EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"target"});

    // Refused once, the name goes at the second try.
    LockedTemporaryFile file;
    ASSERT_EQ(file.Make(folder.path(), kPrefix, kRandom, 0600), 0);
    FailingCalls unlinks(TemporaryFileCall::kUnlink, 1);
    EXPECT_EQ(file.Remove(), 0);
    EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"target"});
}
