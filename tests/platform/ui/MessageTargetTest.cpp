#include "platform/ui/MessageTarget.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Message numbers of our own; any program picks its own.
constexpr MessageId WM_APP = 0x8000;
constexpr MessageId WM_FILEMAPPING = WM_APP + 10;
constexpr MessageId WM_SOURCES_CHANGED = WM_APP + 11;

struct Counted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

}  // namespace

TEST(MessageTarget, PostedMessagesArriveInOrderOnTheGuiThread) {
    std::vector<MessageId> seen;
    FunctionMessageTarget target([&](Message& m) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen.push_back(m.id);
        return 0;
    });
    std::thread worker([&] {
        postMessage(target.handle(), WM_FILEMAPPING, 3);
        postMessage(target.handle(), WM_SOURCES_CHANGED, 2);
    });
    worker.join();
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<MessageId>{WM_FILEMAPPING, WM_SOURCES_CHANGED}));
}

TEST(MessageTarget, SendIsADirectCallWithAResult) {
    FunctionMessageTarget target([](Message& m) { return static_cast<LResult>(m.wParam * 2); });
    EXPECT_EQ(sendMessage(target.handle(), WM_APP, 21), 42);
}

TEST(MessageTarget, SendFromAWorkerPostsInstead) {
    int handled = 0;
    FunctionMessageTarget target([&](Message&) { return ++handled; });
    LResult result = -1;
    std::thread([&] { result = sendMessage(target.handle(), WM_APP); }).join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(handled, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1);
}

TEST(MessageTarget, MessagesToAGoneTargetAreDroppedAndTheirPayloadFreed) {
    int destroyed = 0;
    WindowHandle handle;
    {
        FunctionMessageTarget target([](Message&) { return 0; });
        handle = target.handle();
        EXPECT_TRUE(isWindow(handle));
        EXPECT_TRUE(postMessage(handle, WM_APP, 0, 0, std::make_shared<Counted>(&destroyed)));
    }
    EXPECT_EQ(destroyed, 1);  // queued with the target, freed with it
    EXPECT_FALSE(isWindow(handle));
    EXPECT_FALSE(postMessage(handle, WM_APP, 0, 0, std::make_shared<Counted>(&destroyed)));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(sendMessage(handle, WM_APP), 0);
    QCoreApplication::processEvents();
}
