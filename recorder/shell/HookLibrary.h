#pragma once
// The recorder's side of the hook library libTapmark2.so: loads it from the program's folder,
// starts and stops its hooks (the cursor page the mouse hook, the screen notes the key hook),
// and takes the messages it hands over through the program's export Zorvex2PostHookMessage:
// a click goes into the capture engine's click queue first, then the engine is woken; a key
// event is posted to its window with the modifiers of that moment as the payload.
// Load/Set/Reset: the user-interface thread. `Deliver`: the hook's thread.
#include <cstdint>
#include <string>

class CaptureEngine;

struct HookKeyModifiers {
    bool shift = false, ctrl = false, alt = false;
};

class HookLibrary {
public:
    static constexpr const char* kFileName = "libTapmark2.so";

    static bool Load(const std::string& folder);
    // The engine whose click queue takes the clicks (null: none).
    static void SetClickEngine(CaptureEngine* engine);

    static bool SetMouseHook(uint64_t window);
    static void ResetMouseHook();
    static bool SetKeyHook(uint64_t window);
    static void ResetKeyHook();

    // The body of Zorvex2PostHookMessage.
    static int Deliver(uint64_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t modifiers);
};
