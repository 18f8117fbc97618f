// Checking the picture or video a user picks for an effect of their own.
#include "effects/UserResourcePackage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/common/TestSupport.h"

// A named pipe picked as the picture or the video kept the add-effect dialog waiting in open()
// for a writer for good. It is refused at once, as a file that cannot be used.
TEST(UserResourcePackage, ANamedPipeIsRefusedAtOnce) {
    testsupport::TempFolder folder;
    const std::string pipe = folder.file("picked.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string picture, video;
    EXPECT_TRUE(testsupport::ReturnsPromptly(
        [&] {
            picture = userresource::ValidatePicture(pipe);
            video = userresource::ValidateVideo(pipe);
        },
        {pipe}))
        << "the check waited on a named pipe";
    EXPECT_EQ(picture, userresource::kCorruptedMessage);
    EXPECT_EQ(video, userresource::kCorruptedMessage);
}
