// Face masks on the face photograph: the eye band hidden behind blocks or a blur, a mask
// picture placed over the face and following it, and frames without a face left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/glimmet/FacePicture.h"
#include "tests/glimmet/LoadedGlimmet.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// The program's frames: packed rows, the bottom row first.
Pixels ToFrame(const cv::Mat& upright) {
    cv::Mat flipped;
    cv::flip(upright, flipped, 0);
    return Pixels(flipped.data, flipped.data + flipped.total() * 3);
}

cv::Mat Upright(const Pixels& frame, int width, int height) {
    cv::Mat upright;
    cv::flip(cv::Mat(height, width, CV_8UC3, const_cast<uint8_t*>(frame.data())), upright, 0);
    return upright;
}

// The bounding box of the pixels that differ.
cv::Rect Changed(const cv::Mat& before, const cv::Mat& after) {
    cv::Mat difference, grey;
    cv::absdiff(before, after, difference);
    cv::transform(difference, grey, cv::Matx13f(1, 1, 1));
    std::vector<cv::Point> points;
    cv::findNonZero(grey, points);
    return points.empty() ? cv::Rect() : cv::boundingRect(points);
}

// An opaque mask picture of one colour.
Pixels SolidMask(int width, int height, cv::Vec4b colour) {
    cv::Mat mask(height, width, CV_8UC4, cv::Scalar(colour[0], colour[1], colour[2], colour[3]));
    return Pixels(mask.data, mask.data + mask.total() * 4);
}

// Where the frame shows the mask's colour exactly.
cv::Rect MaskBox(const cv::Mat& upright, cv::Vec3b colour) {
    cv::Mat hit;
    cv::inRange(upright, cv::Scalar(colour[0], colour[1], colour[2]), cv::Scalar(colour[0], colour[1], colour[2]), hit);
    std::vector<cv::Point> points;
    cv::findNonZero(hit, points);
    return points.empty() ? cv::Rect() : cv::boundingRect(points);
}

class FaceMask : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.InitReady(kWidth, kHeight));
        face = facepicture::FaceCrop(kWidth, kHeight);
    }
    // Runs one frame through the library; the upright result.
    cv::Mat Process(const cv::Mat& upright, int mode) {
        Pixels frame = ToFrame(upright);
        EXPECT_EQ(library.processMask(frame.data(), mode, 0), 1);
        return Upright(frame, kWidth, kHeight);
    }
    LoadedGlimmet library;
    cv::Mat face;
    const Pixels mask = SolidMask(200, 190, {0, 255, 0, 255});
};

TEST_F(FaceMask, PixelationHidesOnlyAnEyeBandBehindEightPixelBlocks) {
    ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
    const cv::Mat result = Process(face, 1);
    const cv::Rect band = Changed(face, result);
    ASSERT_FALSE(band.empty()) << "no face found";
    // A band across both eyes: wider than high, in the upper half of the face.
    EXPECT_GT(band.width, 2 * band.height);
    EXPECT_LT(band.height, 80);
    EXPECT_LT(band.y + band.height, kHeight * 2 / 3);
    // Block rows start at multiples of 4; every 8 × 8 block from the band's corner is uniform.
    EXPECT_EQ(band.y % 4, 0);
    for (int y = band.y; y + 8 <= band.y + band.height; y += 8) {
        for (int x = band.x; x + 8 <= band.x + band.width; x += 8) {
            const cv::Mat block = result(cv::Rect(x, y, 8, 8));
            const cv::Vec3b first = block.at<cv::Vec3b>(0, 0);
            EXPECT_EQ(cv::norm(block, cv::Mat(8, 8, CV_8UC3, cv::Scalar(first[0], first[1], first[2])), cv::NORM_INF), 0)
                << "block at " << x << "," << y;
        }
    }
}

TEST_F(FaceMask, BlurChangesOnlyTheSameBand) {
    ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
    const cv::Rect pixelated = Changed(face, Process(face, 1));
    LoadedGlimmet other;
    ASSERT_TRUE(other.InitReady(kWidth, kHeight));
    ASSERT_EQ(other.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
    Pixels frame = ToFrame(face);
    ASSERT_EQ(other.processMask(frame.data(), 2, 0), 1);
    const cv::Rect blurred = Changed(face, Upright(frame, kWidth, kHeight));
    ASSERT_FALSE(blurred.empty());
    // The same region; blocks round the pixelated one down to multiples of 8 and 4.
    EXPECT_LE(std::abs(blurred.x - pixelated.x), 1);
    EXPECT_LE(std::abs(blurred.y - pixelated.y), 4);
    EXPECT_LE(std::abs(blurred.width - pixelated.width), 8);
}

// A smaller face low in the frame, so that a hat fits above it.
cv::Mat SmallFace() {
    cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar(128, 128, 128));
    facepicture::FaceCrop(256, 192).copyTo(frame(cv::Rect(32, 48, 256, 192)));
    return frame;
}

// The first frame places a mask straight from the detection. The pixelated band of a face is
// D + 60 wide (D the eye distance, rounded down to the block); a hat (type 1) and a face
// (type 2) are both 4 D wide, the hat centred 0.45 · 4 D above the face centre, the face
// 0.15 · 4 D above it: the hat's centre lies 1.2 D above the face's.
TEST_F(FaceMask, AHatIsFourEyeDistancesWideAndAboveTheFace) {
    const cv::Mat small = SmallFace();
    auto placed = [&](int type, int mode) {
        LoadedGlimmet fresh;
        EXPECT_TRUE(fresh.InitReady(kWidth, kHeight));
        EXPECT_EQ(fresh.setMaskImage(mask.data(), 200, 190, type, 100, 0, 0), 1);
        Pixels frame = ToFrame(small);
        EXPECT_EQ(fresh.processMask(frame.data(), mode, 0), 1);
        const cv::Mat result = Upright(frame, kWidth, kHeight);
        return mode == 0 ? MaskBox(result, {0, 255, 0}) : Changed(small, result);
    };
    const cv::Rect band = placed(1, 1), hat = placed(1, 0), face = placed(2, 0);
    ASSERT_FALSE(band.empty() || hat.empty() || face.empty()) << "no face found";
    ASSERT_GT(hat.y, 0);  // not cut off by the frame's top
    const double eyeDistance = band.width - 60 + 3.5;  // the band is up to 7 narrower
    // A turned picture is wider than itself by its height times the (small) angle.
    for (const cv::Rect& box : {hat, face}) {
        EXPECT_GE(box.width, 4 * (eyeDistance - 3.5) - 2) << box;
        EXPECT_LE(box.width, 4 * (eyeDistance + 3.5) * 1.2) << box;
    }
    const double hatCentreY = hat.y + hat.height / 2.0, faceCentreY = face.y + face.height / 2.0;
    EXPECT_NEAR(faceCentreY - hatCentreY, 1.2 * eyeDistance, 6);
    EXPECT_NEAR(hat.x + hat.width / 2.0, face.x + face.width / 2.0, 12);
    EXPECT_NEAR(hat.x + hat.width / 2.0, band.x + band.width / 2.0, 12);
    EXPECT_LT(hatCentreY, band.y);
}

// The face moves 2 pixels a frame; tracking keeps the mask on it, behind by the smoothing's lag.
TEST_F(FaceMask, AMaskFollowsAMovingFace) {
    ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
    const cv::Rect first = MaskBox(Process(face, 0), {0, 255, 0});
    ASSERT_FALSE(first.empty());
    constexpr int kFrames = 15, kStep = 2;
    cv::Rect last;
    for (int i = 1; i <= kFrames; ++i) {
        last = MaskBox(Process(facepicture::FaceCrop(kWidth, kHeight, i * kStep), 0), {0, 255, 0});
        ASSERT_FALSE(last.empty()) << "frame " << i;
    }
    const int moved = (last.x + last.width / 2) - (first.x + first.width / 2);
    EXPECT_GE(moved, kFrames * kStep - 10);
    EXPECT_LE(moved, kFrames * kStep + 4);
    EXPECT_NEAR(last.y, first.y, 6);
}

TEST(FaceMaskSizes, TheFaceIsFoundInLargeFramesToo) {
    for (auto [width, height] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        LoadedGlimmet library;
        ASSERT_TRUE(library.InitReady(width, height));
        const Pixels mask = SolidMask(200, 190, {0, 255, 0, 255});
        ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
        const cv::Mat face = facepicture::FaceCrop(width, height);
        Pixels frame = ToFrame(face);
        ASSERT_EQ(library.processMask(frame.data(), 1, 0), 1);
        EXPECT_FALSE(Changed(face, Upright(frame, width, height)).empty()) << width << "x" << height;
    }
}

// Movies of the shapes people film, as clients of every size read them: fitted in, barred
// above and below or at the sides. A 16:9 movie of the photograph's head and shoulders; with
// the detector's windows a factor 1.5 apart, 960 x 540 and (barred) 640 x 480 showed the face
// at the same place between two of them. A phone held upright, the face a third of its width,
// and a 16:9 movie whose face is a quarter of its height: fitted in, either face is under a
// fifth of the client's height, below the smallest window of a search from 0.29 of the height,
// and the hat was missing at 1920 x 1080 and 640 x 480. At 320 x 240 and 352 x 288 they
// measure some 50 pixels, and the eye band 30 pixels below the face's top missed their eyes.
// A 21:9 movie whose face is a fifth of its height, alone or barred in a 16:9 one, shows the
// face at an eighth of a 4:3 client's height, below a smallest window of a sixth. A 16:9 movie
// with bars of its own, the top one across the brow: the face was found (the bar taken for its
// forehead), one eye without its upper lid not, and the hat was missing up to 640 x 480.
TEST(FaceMaskSizes, MoviesOfEveryShapeShowTheHatAtEveryClientSize) {
    struct Movie {
        const char* shape;
        cv::Mat picture;
    };
    Movie wide{"16:9", {}}, upright{"upright", {}}, vignette{"4:3, vignetted", facepicture::FaceFilling(640, 480, 0.29)};
    cv::resize(facepicture::Photograph()(cv::Rect(0, 40, 512, 288)), wide.picture, cv::Size(1280, 720), 0, 0,
               cv::INTER_AREA);
    cv::resize(facepicture::Photograph()(cv::Rect(80, 0, 288, 512)), upright.picture, cv::Size(720, 1280), 0, 0,
               cv::INTER_LINEAR);
    const Movie quarter{"16:9, a quarter", facepicture::FaceFilling(1280, 720, 0.25)};
    const Movie cinema{"21:9", facepicture::FaceFilling(1280, 548, 0.2)};
    Movie letterboxed{"21:9 barred in 16:9", cv::Mat(720, 1280, CV_8UC3, cv::Scalar::all(0))};
    cinema.picture.copyTo(letterboxed.picture(cv::Rect(0, 86, 1280, 548)));
    // The photograph 2.5 times its size from the upper lids down.
    Movie browCut{"16:9 barred across the brow", cv::Mat(720, 1280, CV_8UC3, cv::Scalar::all(0))};
    cv::Mat enlarged;
    cv::resize(facepicture::Photograph(), enlarged, cv::Size(1280, 1280), 0, 0, cv::INTER_LINEAR);
    enlarged(cv::Rect(0, 250, 1280, 544)).copyTo(browCut.picture(cv::Rect(0, 88, 1280, 544)));
    // Darker toward the corners.
    for (int y = 0; y < vignette.picture.rows; ++y)
        for (int x = 0; x < vignette.picture.cols; ++x) {
            const double dx = (x - 320) / 320.0, dy = (y - 240) / 240.0;
            vignette.picture.at<cv::Vec3b>(y, x) *= std::max(0.2, 1 - 0.6 * (dx * dx + dy * dy));
        }
    const Pixels mask = SolidMask(200, 190, {0, 255, 0, 255});
    for (const Movie& movie : {wide, upright, quarter, vignette, cinema, letterboxed, browCut}) {
        for (auto [width, height] : {std::pair{320, 240}, std::pair{352, 288}, std::pair{640, 480}, std::pair{960, 540},
                                     std::pair{1280, 720}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
            const cv::Mat& picture = movie.picture;
            const double scale = std::min(double(width) / picture.cols, double(height) / picture.rows);
            const cv::Size fitted(cvRound(picture.cols * scale), cvRound(picture.rows * scale));
            cv::Mat frame(height, width, CV_8UC3, cv::Scalar::all(0));
            cv::resize(picture, frame(cv::Rect((width - fitted.width) / 2, (height - fitted.height) / 2, fitted.width,
                                               fitted.height)),
                       fitted, 0, 0, cv::INTER_AREA);
            LoadedGlimmet library;
            ASSERT_TRUE(library.InitReady(width, height));
            ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
            Pixels pixels = ToFrame(frame);
            ASSERT_EQ(library.processMask(pixels.data(), 0, 0), 1);
            EXPECT_FALSE(MaskBox(Upright(pixels, width, height), {0, 255, 0}).empty())
                << "no hat on the " << movie.shape << " movie at " << width << " x " << height;
        }
    }
}

// A 21:9 movie as the program handed it to the library at 352 x 288 (its face some 30 pixels
// high): the search from a sixth of the height finds a box of 120 pixels round the flag and the
// suit, without eyes. The search for smaller faces ran only when the first found nothing, and
// the hat was missing. It is drawn over the face (centred on x = 165, the mouth at y = 112).
TEST(FaceMaskSizes, ABoxWithoutEyesDoesNotHideASmallFace) {
    const cv::Mat movie = cv::imread(PELZORA_GLIMMET_TEST_DATA "/wide-movie-352x288.png", cv::IMREAD_COLOR);
    ASSERT_EQ(movie.size(), cv::Size(352, 288));
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(352, 288));
    const Pixels mask = SolidMask(200, 190, {0, 255, 0, 255});
    ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
    Pixels frame = ToFrame(movie);
    ASSERT_EQ(library.processMask(frame.data(), 0, 0), 1);
    const cv::Rect hat = MaskBox(Upright(frame, 352, 288), {0, 255, 0});
    ASSERT_FALSE(hat.empty());
    EXPECT_NEAR(hat.x + hat.width / 2.0, 165, 5);
    EXPECT_LT(hat.br().y, 112);
    EXPECT_LT(hat.width, 60);
}

// The photograph's face from 0.28 of the frame's height to nearly all of it, at every size a
// client may read: the eye band is hidden on the face. The smallest lies between two of the
// detector's window sizes at some sizes, and in a wide frame below a window of a sixth of its
// width, while the same face in a 4:3 frame of the same height was found.
TEST(FaceMaskSizes, TheFaceIsFoundAtEveryClientSizeFromSmallToLarge) {
    const Pixels mask = SolidMask(200, 190, {0, 255, 0, 255});
    for (auto [width, height] : {std::pair{320, 240}, std::pair{352, 288}, std::pair{640, 480}, std::pair{960, 540},
                                 std::pair{1280, 720}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
        for (double share : {0.28, 1.0 / 3, 0.5, 0.75, 0.9}) {
            LoadedGlimmet library;
            ASSERT_TRUE(library.InitReady(width, height));
            ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
            const cv::Mat face = facepicture::FaceFilling(width, height, share);
            Pixels frame = ToFrame(face);
            ASSERT_EQ(library.processMask(frame.data(), 1, 0), 1);
            const cv::Rect band = Changed(face, Upright(frame, width, height));
            const std::string where = std::to_string(width) + " x " + std::to_string(height) + ", " +
                                      std::to_string(share) + " of the height";
            EXPECT_FALSE(band.empty()) << "no face at " << where;
            if (band.empty()) continue;
            // On the eyes: across the face's middle, in its upper half.
            const double side = share * height;
            EXPECT_NEAR(band.x + band.width / 2.0, width / 2.0, side / 4) << where;
            EXPECT_NEAR(band.y + band.height / 2.0, 0.6 * height - side / 6, side / 4) << where;
        }
    }
}

// A hat (type 1, four eye distances wide) and hair (type 8, 4.4) over a face from a third of
// the height to three quarters of it, in the large frames a client may read: both are drawn,
// wider than the face, over its middle, in the first frames placed from the detection and
// followed. At 640 x 480 they all were; in the large frames a fixed 1000-pixel limit on the
// mask's side left out the hair from half the height at 1920 x 1080 and both at three quarters.
TEST(FaceMaskSizes, AHatOverALargeFaceIsDrawnInLargeFrames) {
    const Pixels mask = SolidMask(200, 190, {0, 255, 0, 255});
    for (auto [width, height] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
        for (double share : {1.0 / 3, 0.5, 0.75}) {
            const cv::Mat face = facepicture::FaceFilling(width, height, share);
            for (int type : {1, 8}) {
                LoadedGlimmet library;
                ASSERT_TRUE(library.InitReady(width, height));
                ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, type, 100, 0, 0), 1);
                for (int i = 0; i < 3; ++i) {
                    Pixels frame = ToFrame(face);
                    ASSERT_EQ(library.processMask(frame.data(), 0, 0), 1);
                    const cv::Rect hat = MaskBox(Upright(frame, width, height), {0, 255, 0});
                    const std::string where = "type " + std::to_string(type) + " at " + std::to_string(width) +
                                              " x " + std::to_string(height) + ", face " + std::to_string(share) +
                                              " of the height, frame " + std::to_string(i);
                    EXPECT_FALSE(hat.empty()) << "nothing drawn: " << where;
                    if (hat.empty()) continue;
                    EXPECT_GE(hat.width, share * height) << where;
                    EXPECT_NEAR(hat.x + hat.width / 2.0, width / 2.0, share * height / 4) << where;
                }
            }
        }
    }
}

TEST_F(FaceMask, WithoutAFaceTheFrameStaysAsItWas) {
    ASSERT_EQ(library.setMaskImage(mask.data(), 200, 190, 1, 100, 0, 0), 1);
    for (int mode : {0, 1, 2}) {
        Pixels frame = NoiseFrame(kWidth, kHeight, 11), original = frame;
        EXPECT_EQ(library.processMask(frame.data(), mode, 0), 1);
        EXPECT_EQ(frame, original) << "mode " << mode;
    }
}

}  // namespace
