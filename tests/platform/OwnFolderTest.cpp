#include "platform/OwnFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// A folder of ours beside a folder of the user's that links in ours point at.
struct OwnFolderTest : ::testing::Test {
    void SetUp() override {
        fs::create_directory(own());
        fs::create_directory(users());
        WriteFile(users() + "/victim.txt", "the user's");
    }
    std::string own() const { return temp.file("own"); }
    std::string users() const { return temp.file("users"); }
    void PlantLink(const std::string& name, const std::string& target) const {
        fs::create_symlink(target, own() + "/" + name);
    }
    TempFolder temp;
};

}  // namespace

TEST_F(OwnFolderTest, WritesAndRemovesOnlyRegularFilesNeverThroughALink) {
    PlantLink("journal", users() + "/victim.txt");
    PlantLink("gone.png", users() + "/victim.txt");
    WriteFile(own() + "/old.png", "old");
    platform::OwnFolder folder(own() + "/");  // a trailing slash makes no link followed either
    ASSERT_TRUE(folder.IsOpen()) << folder.Reason();

    std::string error;
    EXPECT_EQ(folder.OpenForWriting("journal", O_APPEND, &error), -1);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(folder.OpenForWriting("journal", O_TRUNC), -1);
    EXPECT_FALSE(folder.RemoveFile("gone.png"));
    EXPECT_TRUE(fs::is_symlink(own() + "/gone.png"));
    EXPECT_FALSE(folder.RemoveFile("../users/victim.txt"));
    // A safe write replaces the link itself.
    EXPECT_TRUE(folder.WriteFile("gone.png", "ours"));
    EXPECT_FALSE(fs::is_symlink(own() + "/gone.png"));
    EXPECT_EQ(ReadFile(own() + "/gone.png"), "ours");
    EXPECT_EQ(ReadFile(users() + "/victim.txt"), "the user's");

    EXPECT_EQ(folder.OwnFiles(), (std::vector<std::string>{"gone.png", "old.png"}));
    EXPECT_TRUE(folder.RemoveFile("old.png"));
    EXPECT_FALSE(fs::exists(own() + "/old.png"));

    const int fd = folder.OpenForWriting("record", O_TRUNC, &error, 0600);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(::write(fd, "line\n", 5), 5);
    ::close(fd);
    EXPECT_EQ(ReadFile(own() + "/record"), "line\n");
    bool taken = false;
    EXPECT_FALSE(folder.WriteNewFile("record", "other", &taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(ReadFile(users() + "/victim.txt"), "the user's");
}

TEST_F(OwnFolderTest, AFolderThatIsALinkIsNeitherWrittenNorCleaned) {
    WriteFile(users() + "/t0123456789abcdef.png", "the user's picture");
    WriteFile(users() + "/.tmp-qwerty", "the user's");
    const std::string linked = temp.file("linked_files");
    fs::create_symlink(users(), linked);
    for (const std::string& path : {linked, linked + "/"}) {
        platform::OwnFolder folder(path);
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_TRUE(folder.IsLink());
        EXPECT_NE(folder.Reason().find("symbolic link"), std::string::npos) << folder.Reason();
        EXPECT_FALSE(folder.WriteFile("new.png", "x"));
        EXPECT_FALSE(folder.RemoveFile("t0123456789abcdef.png"));
        EXPECT_EQ(folder.RemoveStaleTemporaryFiles(), 0);
        EXPECT_TRUE(folder.OwnFiles().empty());
        EXPECT_EQ(folder.OpenForWriting("new.png", O_APPEND), -1);
    }
    EXPECT_EQ(ReadFile(users() + "/t0123456789abcdef.png"), "the user's picture");
    EXPECT_TRUE(fs::exists(users() + "/.tmp-qwerty"));
    EXPECT_FALSE(fs::exists(users() + "/new.png"));
    EXPECT_TRUE(platform::OwnFolder(temp.file("none")).Missing());
}
