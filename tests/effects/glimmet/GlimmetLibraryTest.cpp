// The program's binding to the effects library: loading, sizes, padded rows, missing
// library or exports, and calls from two threads.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <thread>

#include "tests/effects/glimmet/GlimmetTestFrames.h"

namespace {

std::pair<int, int> FrameSizeOf(const CGlimmetLibrary& binding) {
    std::pair<int, int> size;
    binding.GetFrameSize(&size.first, &size.second);
    return size;
}

TEST(GlimmetBinding, LoadsAndInitialisesFor320x240) {
    FreshGlimmet glimmet;
    EXPECT_TRUE(glimmet.binding().IsLoaded());
    EXPECT_EQ(FrameSizeOf(glimmet.binding()), std::pair(320, 240));
}

// The library takes one size at a time: a frame of another size re-initialises it first,
// and rows whose width is not a multiple of 4 are padded in the frame but packed for the
// library. The mirror shows both: a library that kept another size or read padded rows as
// packed would move pixels between rows or into the padding.
TEST(GlimmetBinding, FramesOfAnySizeAndRowPaddingReachTheLibraryIntact) {
    FreshGlimmet glimmet;
    for (auto [width, height] : {std::pair{64, 48}, std::pair{30, 20}, std::pair{7, 5}, std::pair{64, 48}}) {
        Frame frame = IndexFrame(width, height);
        EXPECT_EQ(glimmet.binding().ProcessLens(frame.view(), 2), 1) << width << "x" << height;
        EXPECT_TRUE(IsMirroredIndexFrame(frame)) << width << "x" << height;
        EXPECT_EQ(FrameSizeOf(glimmet.binding()), std::pair(width, height));

        Frame negative = IndexFrame(width, height);
        EXPECT_EQ(glimmet.binding().ProcessColor(negative.view(), 16), 1);
        const Frame original = IndexFrame(width, height);
        bool inverted = true;
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < width * 3; ++i) inverted &= negative.view().row(y)[i] == 255 - original.view().row(y)[i];
        }
        EXPECT_TRUE(inverted && PaddingIsUntouched(negative)) << width << "x" << height;
    }
}

TEST(GlimmetBinding, SizesThatAreNotPositiveAndEmptyFramesAreRefused) {
    FreshGlimmet glimmet;
    for (auto [width, height] : {std::pair{0, 0}, std::pair{0, 240}, std::pair{-320, 240}, std::pair{320, -240}}) {
        glimmet.binding().Init(width, height);
        EXPECT_EQ(FrameSizeOf(glimmet.binding()), std::pair(320, 240));
    }
    EXPECT_EQ(glimmet.binding().ProcessLens(FrameView(), 2), -2);
    EXPECT_EQ(glimmet.binding().ProcessColor(FrameView(), 16), -2);
}

// A snapshot of another size does not re-initialise the library (which would drop the
// reference it sets): the library refuses it and forgets its reference, and the size stays.
TEST(GlimmetBinding, ASnapshotOfAnotherSizeIsRefusedWithoutReinitialising) {
    FreshGlimmet glimmet;
    CGlimmetLibrary& binding = glimmet.binding();
    Frame scene = IndexFrame(320, 240);
    ASSERT_EQ(binding.GetBkgSnapshot(scene.view()), 1);
    Frame frame = scene.clone();
    EXPECT_EQ(binding.ProcessBkg(frame.view(), 0, 0, 0), -1);  // a reference, no background yet
    Frame other = IndexFrame(320, 180);
    EXPECT_EQ(binding.GetBkgSnapshot(other.view()), 0);
    EXPECT_EQ(FrameSizeOf(binding), std::pair(320, 240));
    EXPECT_EQ(binding.ProcessBkg(frame.view(), 0, 0, 0), -2);
    EXPECT_TRUE(SameBytes(frame, scene));
}

TEST(GlimmetBinding, AMissingLibraryAnswersWithItsFailureResultsAndLeavesFramesAlone) {
    testsupport::TempFolder folder;
    CGlimmetLibrary binding(folder.file("libglimmet.so"), folder.path());
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_EQ(FrameSizeOf(binding), std::pair(0, 0));

    Frame frame = IndexFrame(30, 20);
    const Frame original = frame.clone();
    uint8_t bgra[4] = {};
    EXPECT_EQ(binding.ProcessLens(frame.view(), 2), -2);
    EXPECT_EQ(binding.ProcessColor(frame.view(), 16), -2);
    EXPECT_EQ(binding.SetMaskImage(bgra, 1, 1, 1, 100), -1);
    EXPECT_EQ(binding.SetBkg(bgra, 2, 1, 1), 0);
    EXPECT_EQ(binding.ProcessBkg(frame.view(), 1, 0xFF, 0), 0);
    EXPECT_EQ(binding.GetBkgSnapshot(frame.view()), 0);
    EXPECT_EQ(binding.ProcessMask(frame.view(), 0), 0);
    binding.Init(640, 480);
    EXPECT_EQ(FrameSizeOf(binding), std::pair(0, 0));
    EXPECT_TRUE(SameBytes(frame, original));
}

// Export names are looked up at every call, so each missing export fails alone.
TEST(GlimmetBinding, AMissingExportFailsOnlyItsOwnCall) {
    CGlimmetLibrary binding(GLIMMET_STUB_PATH, "");
    ASSERT_TRUE(binding.IsLoaded());
    Frame frame(32, 2);
    EXPECT_EQ(binding.ProcessBkg(frame.view(), 0, 0, 0), 0);
    EXPECT_EQ(binding.SetMaskImage(frame.data(), 1, 1, 1, 100), -1);
    EXPECT_EQ(binding.ProcessLens(frame.view(), 5), 1);
    EXPECT_EQ(frame.data()[0], 5);
    EXPECT_EQ(binding.ProcessColor(frame.view(), 25), 1);
    EXPECT_EQ(frame.data()[0], 25);
}

TEST(GlimmetBinding, TheLibraryIsInitialisedOnlyWhenTheSizeChanges) {
    CGlimmetLibrary binding(GLIMMET_STUB_PATH, "");
    void* stub = dlopen(GLIMMET_STUB_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(stub, nullptr);
    auto initCalls = reinterpret_cast<int (*)()>(dlsym(stub, "StubInitCalls"));
    const int afterLoad = initCalls();
    EXPECT_GE(afterLoad, 1);
    binding.Init(320, 240);
    EXPECT_EQ(initCalls(), afterLoad);
    binding.Init(320, 180);
    EXPECT_EQ(initCalls(), afterLoad + 1);
    EXPECT_EQ(FrameSizeOf(binding), std::pair(320, 180));
    dlclose(stub);
}

TEST(GlimmetBinding, WithoutItsInitTheLibraryKeepsNoSizeAndTakesNoFrame) {
    CGlimmetLibrary binding(GLIMMET_STUB_WITHOUT_INIT_PATH, "");
    ASSERT_TRUE(binding.IsLoaded());
    binding.Init(640, 480);
    EXPECT_EQ(FrameSizeOf(binding), std::pair(0, 0));
    Frame frame(640, 480);
    EXPECT_EQ(binding.ProcessLens(frame.view(), 3), -2);
    EXPECT_EQ(frame.data()[0], 0);
}

// Two layers of different sizes on two threads: the one lock and the re-initialisation keep
// every frame whole.
TEST(GlimmetBinding, TwoThreadsWithTwoSizesTakeTurns) {
    FreshGlimmet glimmet;
    auto layer = [&](int width, int height, int* bad) {
        for (int i = 0; i < 100; ++i) {
            Frame frame = IndexFrame(width, height);
            if (glimmet.binding().ProcessLens(frame.view(), 2) != 1 || !IsMirroredIndexFrame(frame)) ++*bad;
        }
    };
    int badA = 0, badB = 0;
    std::thread a(layer, 64, 48, &badA), b(layer, 30, 20, &badB);
    a.join();
    b.join();
    EXPECT_EQ(badA, 0);
    EXPECT_EQ(badB, 0);
}

}  // namespace
