// libTapmark2 under Xvfb: xdotool's clicks and keys come back as the recorder's messages, with
// the modifiers of the moment; the program's side puts clicks into the engine's queue.
#include <gtest/gtest.h>

#include <thread>

#include "recorder/capture/CaptureEngine.h"
#include "recorder/shell/HookLibrary.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/RecordingHost.h"
#include "tests/recorder/shell/PostedHookMessage.h"

namespace {

using namespace std::chrono_literals;

std::vector<PostedHookMessage> TakeMessages(size_t count) {
    testsupport::WaitUntil([&] { return gHookMessages.lock()->size() >= count; }, 5s);
    std::this_thread::sleep_for(200ms);  // nothing more may come
    auto messages = gHookMessages.lock();
    std::vector<PostedHookMessage> taken = std::move(*messages);
    messages->clear();
    return taken;
}

TEST(EndToEndHooks, ClicksAndKeysComeBackWithTheirModifiers) {
    ASSERT_TRUE(HookLibrary::Load(testsupport::BuildDir() + "/bin"));
    ASSERT_TRUE(HookLibrary::SetMouseHook(42));
    std::this_thread::sleep_for(200ms);
    testsupport::RunCommand("xdotool click 1 click 3 click 2");
    const auto clicks = TakeMessages(4);
    ASSERT_EQ(clicks.size(), 4u);
    const uintptr_t codes[] = {0x201, 0x202, 0x204, 0x205};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(clicks[i].window, 42u);
        EXPECT_EQ(clicks[i].message, 0x401u);
        EXPECT_EQ(clicks[i].wParam, codes[i]);
    }
    // The key hook alone: clicks no longer come.
    HookLibrary::ResetMouseHook();
    ASSERT_TRUE(HookLibrary::SetKeyHook(7));
    std::this_thread::sleep_for(200ms);
    testsupport::RunCommand("xdotool click 1 keydown Shift_L keydown a keyup a keyup Shift_L keydown Right keyup Right");
    auto keys = TakeMessages(6);
    // xdotool releases a modifier it pressed once more after its next key; a second release
    // of a key that is up is what the server sent, not the hook's doing.
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].wParam == keys[i - 1].wParam && keys[i].lParam == keys[i - 1].lParam && (keys[i].lParam >> 31) & 1)
            keys.erase(keys.begin() + long(i--));
    ASSERT_EQ(keys.size(), 6u);
    struct Expected {
        uintptr_t vk;
        bool release;
        uint32_t modifiers;
    } expected[] = {{0xA0, false, 1}, {0x41, false, 1}, {0x41, true, 1}, {0xA0, true, 0}, {0x27, false, 0}, {0x27, true, 0}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(keys[i].window, 7u);
        EXPECT_EQ(keys[i].message, 0x402u);
        EXPECT_EQ(keys[i].wParam, expected[i].vk) << i;
        EXPECT_EQ((uint32_t(keys[i].lParam) >> 31) != 0, expected[i].release) << i;
        EXPECT_EQ(keys[i].modifiers, expected[i].modifiers) << i;
    }
    EXPECT_EQ((uint32_t(keys[1].lParam) >> 16) & 0xFF, 30u);  // "a": X keycode 38
    EXPECT_EQ((uint32_t(keys[4].lParam) >> 24) & 1, 1u);      // Right is an extended key
    HookLibrary::ResetKeyHook();
    testsupport::RunCommand("xdotool key b click 1");
    EXPECT_TRUE(TakeMessages(1).empty());
}

TEST(HookDelivery, AClickGoesIntoTheEnginesQueueFirst) {
    RecorderSettings settings;
    RecordingHost host;
    CaptureEngine engine(settings, host, "/nonexistent");
    HookLibrary::SetClickEngine(&engine);
    EXPECT_EQ(HookLibrary::Deliver(0, 0x401, 0x201, 0, 0), 1);
    EXPECT_EQ(engine.pendingClicks(), 1u);
    HookLibrary::SetClickEngine(nullptr);
    EXPECT_EQ(HookLibrary::Deliver(0, 0x401, 0x202, 0, 0), 0);
}

}  // namespace
