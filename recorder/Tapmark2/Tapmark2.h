#pragma once
// libTapmark2.so, the recorder's input hooks (a C interface: loaded with dlopen). The mouse
// hook reports left and right button presses and releases anywhere on the screen as
// WM_MOUSE_CLICK (wParam 0x201, 0x202, 0x204, 0x205); the key hook reports every key press and
// release as WM_KEY_EVENT (wParam the virtual key, lParam the key data: scan code in bits
// 16-23, bit 24 extended, bit 31 release) with Shift, Ctrl and Alt as they were at that event.
// Both only observe: no input is held back or changed. The hooks read XInput2 raw events on
// an X connection and a thread of their own, and hand each message to the program's exported
// `Zorvex2PostHookMessage`. The calls may be made from any thread.
#include <stdint.h>

extern "C" {

constexpr uint32_t kTapmarkMouseClick = 0x0401;
constexpr uint32_t kTapmarkKeyEvent = 0x0402;
// The modifiers of a key event (bits).
constexpr uint32_t kTapmarkShift = 1, kTapmarkCtrl = 2, kTapmarkAlt = 4;

// Exported by the program; called on the hook's thread.
typedef int (*TapmarkPostFunction)(uint64_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                   uint32_t modifiers);

// 1 when the hook runs (it also replaces the window of a running one), 0 without an X
// display, XInput2 or the program's export.
int SetMouseHook(uint64_t window);
void ResetMouseHook();
int SetKeyHook(uint64_t window);
void ResetKeyHook();
}
