#include "pipeline/SampleGrabber.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "platform/Event.h"

namespace {

// A top-down sample whose rows are filled with their row number (stride padded as GStreamer does).
std::vector<uint8_t> NumberedRows(int width, int height, int stride) {
    std::vector<uint8_t> data(static_cast<size_t>(stride) * height, 0xEE);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width * 3; ++x) data[row * stride + x] = static_cast<uint8_t>(row);
    return data;
}

// Runs `work` on another thread; true when it finished within the time (no lock held).
bool FinishesWithoutBlocking(std::function<void()> work) {
    auto done = std::async(std::launch::async, std::move(work));
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

}  // namespace

TEST(SampleGrabber, LockImageBeforeFirstSampleReturnsNullAndHoldsNoLock) {
    CSampleGrabber grabber;
    EXPECT_EQ(grabber.LockImage(), nullptr);
    VideoSampleFormat format{4, 2, 12, true};
    auto data = NumberedRows(4, 2, 12);
    EXPECT_TRUE(FinishesWithoutBlocking([&] { EXPECT_EQ(grabber.SampleCB(0, data.data(), data.size(), &format), kOk); }));
}

TEST(SampleGrabber, TopDownSampleBecomesBottomUpFrame) {
    CSampleGrabber grabber;
    VideoSampleFormat format{5, 3, 16, true};  // 15 bytes of pixels, padded to 16
    auto data = NumberedRows(5, 3, 16);
    ASSERT_EQ(grabber.SampleCB(0, data.data(), data.size(), &format), kOk);
    Frame* frame = grabber.LockImage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 5);
    EXPECT_EQ(frame->height(), 3);
    // Memory row 0 is the bottom of the picture: the sample's last row.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 15; ++x) ASSERT_EQ(frame->view().row(row)[x], 2 - row) << row << "," << x;
    grabber.UnlockImage();
}

TEST(SampleGrabber, SampleLengthLimitsTheCopy) {
    struct Case {
        const char* name;
        size_t length;
        int bottomRowValue;  // what memory row 0 (the sample's last row) holds afterwards
    };
    // Frame of 4x3 (stride 12); the frame starts black only the first time.
    for (Case c : {Case{"short sample: only the rows it holds", 24, 0}, Case{"long sample: cut at the frame", 100, 2}}) {
        SCOPED_TRACE(c.name);
        CSampleGrabber grabber;
        VideoSampleFormat format{4, 3, 12, true};
        auto data = NumberedRows(4, 3, 12);
        data.resize(100, 7);
        ASSERT_EQ(grabber.SampleCB(0, data.data(), c.length, &format), kOk);
        Frame* frame = grabber.LockImage();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->byteSize(), 36u);
        EXPECT_EQ(frame->view().row(0)[0], c.bottomRowValue);
        EXPECT_EQ(frame->view().row(2)[0], 0);  // the sample's first row
        EXPECT_EQ(frame->view().row(1)[0], 1);
        grabber.UnlockImage();
    }
}

TEST(SampleGrabber, FormatChangeReplacesTheFrame) {
    CSampleGrabber grabber;
    VideoSampleFormat small{320, 240, 960, true}, large{640, 480, 1920, true};
    std::vector<uint8_t> pixels(1920 * 480, 9);
    ASSERT_EQ(grabber.SampleCB(0, pixels.data(), 960 * 240, &small), kOk);
    Frame* frame = grabber.LockImage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 320);
    grabber.UnlockImage();
    // A later sample without a format keeps the stored one; a new format replaces the frame.
    ASSERT_EQ(grabber.SampleCB(0, pixels.data(), 960 * 240), kOk);
    ASSERT_EQ(grabber.SampleCB(0, pixels.data(), pixels.size(), &large), kOk);
    frame = grabber.LockImage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 640);
    EXPECT_EQ(frame->height(), 480);
    EXPECT_EQ(frame->view().row(479)[0], 9);
    grabber.UnlockImage();
}

TEST(SampleGrabber, NotifyEventIsSetAfterEverySampleEvenWithoutFormat) {
    CSampleGrabber grabber;
    Event sampleArrived(Event::Reset::Auto);
    grabber.SetNotifyEvent(&sampleArrived);
    uint8_t byte = 0;
    EXPECT_EQ(grabber.SampleCB(0, &byte, 1), kFail);  // no format known yet
    EXPECT_TRUE(sampleArrived.wait(std::chrono::milliseconds(0)));
    EXPECT_EQ(grabber.LockImage(), nullptr);
    grabber.SetNotifyEvent(nullptr);
    VideoSampleFormat format{1, 1, 4, true};
    EXPECT_EQ(grabber.SampleCB(0, &byte, 1, &format), kOk);
    EXPECT_FALSE(sampleArrived.isSet());
}

TEST(SampleGrabber, LockedFrameHoldsBackTheStreamingThread) {
    CSampleGrabber grabber;
    VideoSampleFormat format{2, 2, 8, true};
    auto first = NumberedRows(2, 2, 8);
    ASSERT_EQ(grabber.SampleCB(0, first.data(), first.size(), &format), kOk);
    Frame* frame = grabber.LockImage();
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> second(16, 50);
    auto streaming = std::async(std::launch::async, [&] { return grabber.SampleCB(0, second.data(), second.size()); });
    EXPECT_EQ(streaming.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(frame->view().row(0)[0], 1);  // unchanged while lent
    grabber.UnlockImage();
    EXPECT_EQ(streaming.get(), kOk);
    frame = grabber.LockImage();
    EXPECT_EQ(frame->view().row(0)[0], 50);
    grabber.UnlockImage();
}

// A movie's sample is held, not copied: the composition borrows its planes, anyone asking for
// the frame gets them converted upright, and the next sample gives the held one back.
TEST(SampleGrabber, PlanarSampleIsHeldUntilTheNextAndConvertedOnlyForTheFrame) {
    CSampleGrabber grabber;
    // 2 x 2, limited range: a white top row over a black one, grey chroma.
    const std::vector<uint8_t> luma{235, 235, 16, 16}, chroma{128};
    YuvPlanes planes;
    planes.y = luma.data();
    planes.u = planes.v = chroma.data();
    planes.strideY = 2;
    planes.strideU = planes.strideV = 1;
    planes.width = planes.height = 2;
    auto keeper = std::make_shared<int>(0);
    std::weak_ptr<int> held = keeper;
    ASSERT_EQ(grabber.SamplePlanes(planes, std::move(keeper)), kOk);
    EXPECT_EQ(grabber.GetSourceSize().width, 2);

    InputFrame input;
    ASSERT_TRUE(grabber.LockInput(input));
    EXPECT_EQ(input.frame, nullptr);
    ASSERT_NE(input.planes, nullptr);
    EXPECT_EQ(input.planes->y, luma.data());
    EXPECT_EQ(input.source, &grabber);
    grabber.UnlockImage();

    Frame* frame = grabber.LockImage();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->width(), 2);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(frame->view().row(0)[x], 0) << x;    // memory row 0: the bottom, black
        EXPECT_EQ(frame->view().row(1)[x], 255) << x;  // the top, white
    }
    grabber.UnlockImage();
    // Converted, the sample goes back; planes without pixels leave the frame as it was.
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(grabber.SamplePlanes({}, std::make_shared<int>(0)), kFail);
    ASSERT_TRUE(grabber.LockInput(input));
    EXPECT_EQ(input.planes, nullptr);
    EXPECT_EQ(input.frame->width(), 2);
    grabber.UnlockImage();

    // A sample replaced while still held goes back at once.
    auto second = std::make_shared<int>(0);
    std::weak_ptr<int> secondHeld = second;
    ASSERT_EQ(grabber.SamplePlanes(planes, std::move(second)), kOk);
    ASSERT_EQ(grabber.SamplePlanes(planes, std::make_shared<int>(0)), kOk);
    EXPECT_TRUE(secondHeld.expired());
}
