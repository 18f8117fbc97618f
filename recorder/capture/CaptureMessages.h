#pragma once
// The window messages the capture engine receives, with the recorder's own numbers, and the
// mouse-message codes the click hook reports.
#include "platform/ui/MessageId.h"

namespace capture {

constexpr MessageId kWmHotKey = 0x0312;         // wParam 1: stop (too many dropped frames)
constexpr MessageId kWmSingleShot = 0xC101;     // one frame while paused (a registered message)
constexpr MessageId kWmWriterFailed = 0xC102;   // the writer thread could not write: stop
constexpr MessageId kWmWriterFinished = 0xC103; // the writer finished the file; wParam the take
constexpr MessageId kWmMouseClick = 0x0401;     // a click was queued
constexpr MessageId kWmPaletteChanged = 0x0311;

constexpr unsigned kHotKeyStart = 1;

// Mouse-message codes (the click hook's wParam).
constexpr unsigned kLButtonDown = 0x201, kLButtonUp = 0x202;
constexpr unsigned kRButtonDown = 0x204, kRButtonUp = 0x205;
constexpr unsigned kNcLButtonDown = 0xA1, kNcLButtonUp = 0xA2;
constexpr unsigned kNcRButtonDown = 0xA4, kNcRButtonUp = 0xA5;

}  // namespace capture
