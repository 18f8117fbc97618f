// The face finder's module, opened from the build tree's program folder: it finds the face of
// the photograph as OpenCV does, and every way it can fail leaves it finding nothing.
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "effects/FaceFinder.h"
#include "effects/Mask3DEffect.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/masks3d/FacePicture.h"

namespace {

const std::string kCascade = CMask3DEffect::DefaultDataFolder() + "haarcascade_frontalface_alt2.xml";

cv::Mat GreyFace() {
    cv::Mat grey;
    cv::cvtColor(FacePicture(176, 144), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

}  // namespace

TEST(FaceFinder, FindsTheFaceOfThePhotographThroughItsModule) {
    ASSERT_FALSE(FacePicture(176, 144).empty()) << "missing " << FacePicturePath();
    CFaceFinder finder;
    ASSERT_TRUE(finder.Load(kCascade));
    std::vector<cv::Rect> faces{{1, 2, 3, 4}};
    finder.Detect(GreyFace(), 1.1, 2, cv::Size(30, 30), faces);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_GT(faces[0].width, 30);
    EXPECT_TRUE(cv::Rect(0, 0, 176, 144).contains(faces[0].br() - cv::Point(1, 1)));

    const cv::Mat colour = FacePicture(176, 144);
    finder.Detect(colour, 1.1, 2, cv::Size(30, 30), faces);
    EXPECT_TRUE(faces.empty()) << "only 8-bit grey pictures are searched";
}

TEST(FaceFinder, AMissingModuleOrCascadeFindsNothing) {
    testsupport::TempFolder folder;
    const std::string notACascade = folder.file("not-a-cascade.xml");
    testsupport::WriteFile(notACascade, "<opencv_storage><nothing/></opencv_storage>");
    const struct {
        std::string module, cascade;
    } cases[] = {
        {folder.file("libmissing.so"), kCascade},       // no module
        {notACascade, kCascade},                        // a file that is no module
        {CFaceFinder::DefaultModulePath(), notACascade},  // no cascade in the file
        {CFaceFinder::DefaultModulePath(), folder.file("missing.xml")},
    };
    for (const auto& c : cases) {
        CFaceFinder finder(c.module);
        EXPECT_FALSE(finder.Load(c.cascade)) << c.module << " " << c.cascade;
        EXPECT_FALSE(finder.IsLoaded());
        std::vector<cv::Rect> faces{{1, 2, 3, 4}};
        finder.Detect(GreyFace(), 1.1, 2, cv::Size(30, 30), faces);
        EXPECT_TRUE(faces.empty());
    }
}
