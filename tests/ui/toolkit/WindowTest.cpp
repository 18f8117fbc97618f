// Windows receive the program's message numbers through their class's message map: posted
// messages as queued events in order, sent ones at once.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <thread>
#include <vector>

#include "app/Messages.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageMap.h"
#include "ui/toolkit/Window.h"

namespace {

constexpr MessageId kFirstRange = WM_APP + 10;
constexpr MessageId kLastRange = WM_APP + 19;

class BaseWindow : public Window {
public:
    std::vector<std::string> log;

    static const MessageMap<BaseWindow>& Map() {
        static const MessageMap<BaseWindow> map =
            MessageMap<BaseWindow>().On(WM_CLOSE, &BaseWindow::OnClose).On(WM_TIMER, &BaseWindow::OnBaseTimer);
        return map;
    }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override {
        return Map().Dispatch(*this, message, result);
    }
    LResult OnClose(Message&) {
        log.push_back("base close");
        return 7;
    }
    LResult OnBaseTimer(Message& message) {
        log.push_back("base timer " + std::to_string(message.wParam));
        return 0;
    }
};

class TestWindow : public BaseWindow {
public:
    static const MessageMap<TestWindow>& Map() {
        static const MessageMap<TestWindow> map = MessageMap<TestWindow>()
                                                      .On(WM_EFFECT_SELECTED, &TestWindow::OnEffectSelected)
                                                      .OnRange(kFirstRange, kLastRange, &TestWindow::OnRange)
                                                      .On(WM_TIMER, &TestWindow::OnTimer)
                                                      .Chain(BaseWindow::Map());
        return map;
    }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override {
        return Map().Dispatch(*this, message, result);
    }
    LResult DefWindowProc(Message& message) override {
        log.push_back("default " + std::to_string(message.id));
        return -1;
    }

private:
    LResult OnEffectSelected(Message& message) {
        log.push_back("effect " + std::to_string(message.wParam) + "/" + std::to_string(message.lParam));
        return 1;
    }
    LResult OnRange(Message& message) {
        log.push_back("range " + std::to_string(message.id - kFirstRange));
        return 2;
    }
    // Takes only timer 1; any other timer goes on to the base class.
    LResult OnTimer(Message& message, bool& handled) {
        handled = message.wParam == 1;
        if (handled) log.push_back("timer 1");
        return 3;
    }
};

TEST(WindowTest, SentMessagesRunAtOnceThroughTheClassMapAndItsChain) {
    TestWindow window;
    EXPECT_EQ(window.SendMessage(WM_EFFECT_SELECTED, 5, 9), 1);
    EXPECT_EQ(window.SendMessage(kFirstRange + 3), 2);
    EXPECT_EQ(window.SendMessage(kLastRange + 1), -1);  // just past the range: unhandled
    EXPECT_EQ(window.SendMessage(WM_TIMER, 1), 3);
    EXPECT_EQ(window.SendMessage(WM_TIMER, 2), 0);  // passed on to the base class
    EXPECT_EQ(sendMessage(window.handle(), WM_CLOSE), 7);
    EXPECT_EQ(window.log, (std::vector<std::string>{"effect 5/9", "range 3", "default " + std::to_string(kLastRange + 1), "timer 1",
                                                     "base timer 2", "base close"}));
}

TEST(WindowTest, PostedMessagesArriveLaterInPostOrderFromAnyThread) {
    TestWindow window;
    const WindowHandle handle = window.handle();
    EXPECT_TRUE(window.PostMessage(WM_EFFECT_SELECTED, 1, 0));
    std::thread worker([handle] {
        for (WParam i = 2; i <= 4; ++i) postMessage(handle, WM_EFFECT_SELECTED, i, 0);
    });
    worker.join();
    // A sent message does not wait behind the posted ones.
    window.SendMessage(kFirstRange);
    EXPECT_EQ(window.log, std::vector<std::string>{"range 0"});
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return window.log.size() == 5; }));
    EXPECT_EQ(window.log, (std::vector<std::string>{"range 0", "effect 1/0", "effect 2/0", "effect 3/0", "effect 4/0"}));
}

TEST(WindowTest, MessagesToAWindowThatIsGoneAreDroppedWithTheirPayload) {
    auto payload = std::make_shared<int>(1);
    WindowHandle handle = 0;
    {
        TestWindow window;
        handle = window.handle();
        EXPECT_TRUE(postMessage(handle, WM_EFFECT_SELECTED, 0, 0, payload));
        EXPECT_EQ(payload.use_count(), 2);
    }
    EXPECT_EQ(payload.use_count(), 1);  // the queued message went with its window
    EXPECT_FALSE(postMessage(handle, WM_EFFECT_SELECTED));
    EXPECT_EQ(sendMessage(handle, WM_EFFECT_SELECTED), 0);
    QCoreApplication::processEvents();
}

TEST(WindowTest, DialogEndCodesAreTheProgramsOwn) {
    struct Case {
        void (*end)(Dialog&);
        int expected;
    };
    const Case cases[] = {
        {[](Dialog& d) { d.accept(); }, IDOK},
        {[](Dialog& d) { d.reject(); }, IDCANCEL},
        {[](Dialog& d) { d.EndDialog(IDNO); }, IDNO},
    };
    for (const Case& c : cases) {
        Dialog dialog;
        c.end(dialog);
        EXPECT_EQ(dialog.result(), c.expected);
    }
}

}  // namespace
