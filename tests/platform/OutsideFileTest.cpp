#include "platform/OutsideFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"

using platform::OutsideFile;
using testsupport::ReadFile;
using testsupport::ReturnsPromptly;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// A folder holding what may stand where a file from outside belongs.
class OutsideFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(::symlink(fifo.c_str(), fifoLink.c_str()), 0);
        WriteFile(regular, "0123456789");
        ASSERT_EQ(::symlink(regular.c_str(), regularLink.c_str()), 0);
        std::filesystem::create_directory(subfolder);
    }

    TempFolder folder;
    std::string fifo = folder.file("pipe");
    std::string fifoLink = folder.file("pipe-link");
    std::string regular = folder.file("file");
    std::string regularLink = folder.file("file-link");
    std::string subfolder = folder.file("folder");
};

// A named pipe (or a link to one) in a file's place made the reader wait in open() for a
// writer for ever; a folder or a device is no file either. Each is refused at once, saying what
// it is, by the helper and by every reading and copying through it.
TEST_F(OutsideFileTest, WhatIsNoRegularFileIsRefusedAtOnce) {
    struct Case {
        std::string path;
        const char* kind;
    } cases[] = {
        {fifo, "a named pipe"}, {fifoLink, "a named pipe"}, {subfolder, "a folder"}, {"/dev/null", "a device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bool read = true, copied = true;
        std::string readError, copyError, contents;
        EXPECT_TRUE(ReturnsPromptly(
            [&] {
                read = platform::ReadWholeFile(c.path, contents, 1 << 20, &readError);
                copied = platform::CopyFileSafely(c.path, folder.file("copy"), &copyError);
            },
            {fifo}))
            << "the read waited on what is no regular file";
        EXPECT_FALSE(read);
        EXPECT_FALSE(copied);
        EXPECT_NE(readError.find(std::string(" is ") + c.kind), std::string::npos) << readError;
        EXPECT_EQ(copyError, readError);
        EXPECT_FALSE(std::filesystem::exists(folder.file("copy")));

        const OutsideFile file(c.path);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.Missing());
    }
}

// Links are followed unless refused; the limit holds to the byte; what is read is the file that
// was checked, even when another is renamed into its place meanwhile.
TEST_F(OutsideFileTest, ReadsTheFileItCheckedWithinItsLimit) {
    std::string contents;
    EXPECT_TRUE(platform::ReadWholeFile(regularLink, contents, 10));
    EXPECT_EQ(contents, "0123456789");
    std::string error;
    EXPECT_FALSE(platform::ReadWholeFile(regular, contents, 9, &error));
    EXPECT_NE(error.find("more than the 9"), std::string::npos) << error;

    OutsideFile refused(regularLink, OutsideFile::Links::kRefuse);
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_NE(refused.Reason().find("symbolic link"), std::string::npos) << refused.Reason();
    const OutsideFile missing(folder.file("none"));
    EXPECT_TRUE(missing.Missing());

    OutsideFile checked(regular, OutsideFile::Links::kRefuse);
    ASSERT_TRUE(checked.IsOpen());
    EXPECT_EQ(checked.Status().st_size, 10);
    WriteFile(folder.file("other"), "swapped in");
    ASSERT_EQ(std::rename(folder.file("other").c_str(), regular.c_str()), 0);
    ASSERT_TRUE(checked.ReadAll(contents, 100));
    EXPECT_EQ(contents, "0123456789");
}

// A save first looks whether the file holds the contents already: a named pipe (or a link to
// one, a thumbnail replaced so) kept that look waiting for ever. The save replaces it instead.
TEST(SafeFileOverAPipe, ReplacesItWithoutWaitingOnIt) {
    for (const bool throughLink : {false, true}) {
        for (const bool rebuildable : {false, true}) {
            SCOPED_TRACE(std::string(throughLink ? "a link to a pipe" : "a pipe") +
                         (rebuildable ? ", rebuildable" : ""));
            TempFolder folder;
            const std::string fifo = folder.file("pipe"), path = throughLink ? folder.file("thumbnail") : fifo;
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            if (throughLink) {
                ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
            }
            bool written = false;
            EXPECT_TRUE(ReturnsPromptly(
                [&] {
                    written = rebuildable ? platform::WriteRebuildableFileSafely(path, "picture")
                                          : platform::WriteFileSafely(path, "picture");
                },
                {fifo}))
                << "the save waited on a named pipe";
            EXPECT_TRUE(written);
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
            EXPECT_EQ(ReadFile(path), "picture");
        }
    }
}

}  // namespace
