#pragma once
// A channel of the test's own (never the program's), its server in this process with a
// notification window that records WM_FILEMAPPING, and helpers for client processes.
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Frame.h"
#include "pipeline/FileMapping.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"
#include "tests/common/TestSupport.h"

namespace channeltest {

inline std::string UniqueChannelName() {
    static std::atomic<int> counter{0};
    return "PzChannelTest" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Waits while Qt delivers posted messages.
inline bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testsupport::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        timeout);
}

// A client read as the virtual camera makes it: lock, copy, unlock. 0 on success.
inline int ReadFrame(CFileMapping& client, const std::string& name, int width, int height,
                     std::vector<uint8_t>* pixels = nullptr) {
    MediaSampleDesc desc{};
    if (client.LockMediaSample(0, desc) != 0) return -1;
    std::vector<uint8_t> buffer(static_cast<size_t>(desc.dataSize));
    int result = client.GetMediaSampleData(0, buffer.data(), buffer.size(), name, width, height);
    client.UnlockMediaSample(0);
    if (pixels) *pixels = std::move(buffer);
    return result;
}

class ChannelTest : public testing::Test {
protected:
    void SetUp() override {
        name_ = UniqueChannelName();
        window_ = std::make_unique<FunctionMessageTarget>([this](Message& message) -> LResult {
            if (message.id == WM_FILEMAPPING) counts_.push_back(static_cast<int>(message.wParam));
            return 0;
        });
        ASSERT_EQ(server_.Init(true, window_->handle(), name_), 0);
        frame_ = Frame(64, 48);
        frame_.fill(10, 20, 30);
    }
    void TearDown() override {
        StopPublishing();
        server_.Destroy();
        CFileMapping::RemoveObjects(name_);
    }
    int Publish() { return server_.SetMediaSample(0, frame_.width(), frame_.height(), frame_.data(), frame_.byteSize()); }
    bool WaitForCount(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return PumpUntil([&] { return !counts_.empty() && counts_.back() == count; }, timeout);
    }

    // Publishes `frame` every 20 ms on a thread of its own, as the frame pump does. The first
    // frame is in the channel on return, so a client started next never finds it empty; a
    // client already reading may hold the slot a moment, and the frame then waits for it.
    void StartPublishing(Frame frame) {
        StopPublishing();
        EXPECT_TRUE(PumpUntil(
            [&] { return server_.SetMediaSample(0, frame.width(), frame.height(), frame.data(), frame.byteSize()) == 0; },
            std::chrono::seconds(10)))
            << "the first frame in the channel (a reading client held the slot)";
        publisher_ = std::jthread([this, frame = std::move(frame)](std::stop_token stop) {
            while (!stop.stop_requested()) {
                server_.SetMediaSample(0, frame.width(), frame.height(), frame.data(), frame.byteSize());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void StopPublishing() {
        if (publisher_.joinable()) {
            publisher_.request_stop();
            publisher_.join();
        }
    }

    std::string name_;
    std::jthread publisher_;
    std::unique_ptr<FunctionMessageTarget> window_;
    CFileMapping server_;
    Frame frame_;
    std::vector<int> counts_;  // wParam of every WM_FILEMAPPING, in order
};

}  // namespace channeltest
