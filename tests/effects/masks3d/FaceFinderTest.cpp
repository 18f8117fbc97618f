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

// In the 4:3 picture the detector also takes the rim of the suit's neck ring, beside the face,
// for a weaker face; in whatever order the detector's threads gave them back, the face comes
// first every time.
TEST(FaceFinder, TheStrongestFaceComesFirstEveryTime) {
    // As the head tracker's detection prepares a 288 x 216 picture.
    const cv::Mat picture = FourToThreeFacePicture(288, 216);
    ASSERT_FALSE(picture.empty()) << "missing " << FacePicturePath();
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, grey, cv::Size(222, 166), 0, 0, cv::INTER_LINEAR_EXACT);
    cv::equalizeHist(grey, grey);
    CFaceFinder finder;
    ASSERT_TRUE(finder.Load(kCascade));
    std::vector<cv::Rect> faces;
    finder.Detect(grey, 1.1, 2, cv::Size(30, 30), faces);
    ASSERT_GE(faces.size(), 2u) << "the picture shows a face and a face-like patch";
    const cv::Rect first = faces[0];
    const double middle = (first.x + first.width / 2.0) / grey.cols;
    EXPECT_NEAR(middle, 0.44, 0.06) << "the face, not the patch beside it: " << first;
    for (int call = 1; call < 150; ++call) {
        finder.Detect(grey, 1.1, 2, cv::Size(30, 30), faces);
        ASSERT_FALSE(faces.empty());
        ASSERT_EQ(faces[0], first) << "call " << call;
    }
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
