// The library's frame: its exports, initialisation, failure results and engine state.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/glimmet/LoadedGlimmet.h"

namespace {

const Pixels kMask(200 * 190 * 4, 0x80);

TEST(GlimmetExports, ExactlyTheElevenCallsAreExported) {
    std::string output;
    ASSERT_EQ(testsupport::RunCommand("nm -D --defined-only " + LoadedGlimmet::BuiltLibraryPath(), &output), 0);
    std::set<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) names.insert(line.substr(line.find_last_of(' ') + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"_GM_init", "_GM_set_bkg", "_GM_process_bkg", "_GM_get_bkg_snapshot",
                                            "_GM_set_mask_image", "_GM_test_mask_image", "_GM_process_mask",
                                            "_GM_process_lens", "_GM_process_color", "_GM_process_fire",
                                            "_GM_check_dinamic_bkg"}));
}

TEST(GlimmetInit, BeforeAnyInitOnlyTheSizeFreeCallsWork) {
    LoadedGlimmet library;
    Pixels frame = NoiseFrame(8, 4), original = frame;
    EXPECT_EQ(library.processLens(frame.data(), 2), -2);
    EXPECT_EQ(library.processColor(frame.data(), 16), 1);  // no pixels yet: nothing changes
    EXPECT_EQ(library.processColor(frame.data(), 18), 0);
    EXPECT_EQ(library.processColor(frame.data(), 24), 0);
    EXPECT_EQ(library.processFire(frame.data()), -2);
    EXPECT_EQ(library.setMaskImage(kMask.data(), 200, 190, 1, 100, 0, 0), -3);
    EXPECT_EQ(library.processMask(frame.data(), 0, 0), 0);
    EXPECT_EQ(library.processBkg(frame.data(), 0, 0, 0, 0), -2);
    EXPECT_EQ(frame, original);
}

TEST(GlimmetInit, MissingEyeCascadeFailsUntilTheFileIsThere) {
    LoadedGlimmet library;
    std::string data = library.MakeDataFolder(false);
    EXPECT_EQ(library.init(data.c_str(), 8, 4, 0, 0), 0);
    Pixels frame = NoiseFrame(8, 4), original = frame;
    EXPECT_EQ(library.setMaskImage(kMask.data(), 200, 190, 1, 100, 0, 0), -3);
    EXPECT_EQ(library.processFire(frame.data()), -2);
    // The size is known, so calls that work on the caller's pixels alone go on; the blurred
    // colour kinds touch nothing.
    EXPECT_EQ(library.processColor(frame.data(), 24), 1);
    EXPECT_NE(frame, original);
    EXPECT_EQ(library.processLens(frame.data(), 4), 1);

    std::filesystem::copy_file("/usr/share/opencv4/haarcascades/haarcascade_eye.xml", data + "/GMdata/eye_8.xml");
    EXPECT_EQ(library.init(data.c_str(), 8, 4, 0, 0), 1);
    EXPECT_EQ(library.setMaskImage(kMask.data(), 200, 190, 1, 100, 0, 0), 1);
    EXPECT_EQ(library.processFire(frame.data()), 1);
}

TEST(GlimmetInit, ACorruptCascadeFailsWithoutThrowing) {
    LoadedGlimmet library;
    std::string data = library.MakeDataFolder();
    testsupport::WriteFile(data + "/GMdata/eye_8.xml", "<?xml version=\"1.0\"?><opencv_storage><cascade>");
    EXPECT_EQ(library.init(data.c_str(), 8, 4, 0, 0), 0);
    EXPECT_EQ(library.init(nullptr, 8, 4, 0, 0), 0);
    EXPECT_EQ(library.processFire(nullptr), -2);
}

TEST(GlimmetInit, AnInvalidSizeMakesTheEngineNotReadyButKeepsTheOldSize) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(8, 4));
    ASSERT_EQ(library.setMaskImage(kMask.data(), 200, 190, 1, 100, 0, 0), 1);
    Pixels frame = NoiseFrame(8, 4);
    for (auto [width, height] : {std::pair{0, 4}, std::pair{8, 0}, std::pair{-8, 4}, std::pair{1 << 20, 1 << 20}}) {
        EXPECT_EQ(library.init("", width, height, 0, 0), 0) << width << "x" << height;
        EXPECT_EQ(library.processMask(frame.data(), 0, 0), 0);
        EXPECT_EQ(library.setMaskImage(kMask.data(), 200, 190, 1, 100, 0, 0), -3);
        EXPECT_EQ(library.processFire(frame.data()), -2);
        EXPECT_EQ(library.processLens(frame.data(), 2), 1);
        EXPECT_EQ(library.processBkg(frame.data(), 0, 0, 0, 0), -2);
    }
    // A valid size makes it ready again, with the mask image it still holds.
    EXPECT_EQ(library.init("", 8, 4, 0, 0), 1);
    EXPECT_EQ(library.processMask(frame.data(), 0, 0), 1);
    EXPECT_EQ(library.processFire(frame.data()), 1);
}

TEST(GlimmetInit, ANewSizeKeepsTheMaskImage) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(8, 4));
    Pixels frame = NoiseFrame(16, 8), original = frame;
    EXPECT_EQ(library.processMask(frame.data(), 0, 0), 0);  // no mask yet
    ASSERT_EQ(library.setMaskImage(kMask.data(), 200, 190, 2, 100, 0, 0), 1);
    ASSERT_TRUE(library.init("", 16, 8, 0, 0));  // cascades stay loaded
    EXPECT_EQ(library.processMask(frame.data(), 1, 0), 1);
    EXPECT_EQ(library.processBkg(frame.data(), 0, 0, 0, 0), -2);
    EXPECT_EQ(frame, original);
}

TEST(GlimmetInit, ANegativeHeightMeansTopDownRowsOfTheSameSize) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(6, -5));
    Pixels buffer(6 * 5 * 3 + 30, 9);  // the frame and guard bytes after it
    EXPECT_EQ(library.processColor(buffer.data(), 16), 1);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 90, [](uint8_t b) { return b == 246; }));
    EXPECT_TRUE(std::all_of(buffer.begin() + 90, buffer.end(), [](uint8_t b) { return b == 9; }));
}

TEST(GlimmetMask, MaskImagesAreCheckedByTypeSizeAndQuality) {
    struct Case {
        int width, height, type, quality, test, set;
    };
    const Case cases[] = {
        {200, 190, 1, 100, 1, 1}, {200, 190, 8, 100, 1, 1}, {100, 90, 4, 100, 1, 1},
        {200, 190, 3, 100, -3, -2}, {100, 90, 2, 100, -3, -2}, {200, 190, 1, 99, -1, -2},
        {200, 190, 5, 100, -2, -2}, {0, 0, 6, 100, -2, -2}, {0, 0, 7, 100, -2, -2},
    };
    LoadedGlimmet library;
    for (const Case& c : cases) EXPECT_EQ(library.testMaskImage(c.width, c.height, c.type, c.quality, 0, 0), c.test);
    ASSERT_TRUE(library.InitReady(8, 4));
    for (const Case& c : cases) {
        EXPECT_EQ(library.testMaskImage(c.width, c.height, c.type, c.quality, 0, 0), c.test);
        EXPECT_EQ(library.setMaskImage(kMask.data(), c.width, c.height, c.type, c.quality, 0, 0), c.set)
            << c.width << "x" << c.height << " type " << c.type;
    }
    EXPECT_EQ(library.setMaskImage(nullptr, 200, 190, 1, 100, 0, 0), -1);
}

TEST(GlimmetBackground, WithoutAReferenceEveryBackgroundCallRefuses) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(8, 4));
    Pixels frame = NoiseFrame(8, 4), original = frame;
    EXPECT_EQ(library.processBkg(frame.data(), 1, 0xFF, 25, 0), -2);
    EXPECT_EQ(library.setBkg("/no/such/video.avi", 1, 0, 0, 0), 0);
    EXPECT_EQ(library.setBkg(frame.data(), 2, 8, 4, 0), 0);
    EXPECT_EQ(library.setBkg(frame.data(), 3, 8, 4, 0), 0);
    EXPECT_EQ(library.getBkgSnapshot(frame.data(), 9, 4, 0), 0);
    EXPECT_EQ(frame, original);
    for (int value : {0, 1, -1, 12345}) EXPECT_EQ(library.checkDinamicBkg(value), 0);
}

TEST(GlimmetExports, NullFramesAreRefusedWithoutTouchingMemory) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(8, 4));
    EXPECT_EQ(library.processColor(nullptr, 16), 0);
    EXPECT_EQ(library.processColor(nullptr, 18), 0);
    EXPECT_EQ(library.processLens(nullptr, 3), 0);
    EXPECT_EQ(library.processFire(nullptr), 0);
    EXPECT_EQ(library.processMask(nullptr, 0, 0), 0);
}

}  // namespace
