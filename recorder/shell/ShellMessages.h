#pragma once
// The main dialog's window messages and command numbers, with the recorder's own values.
#include "platform/ui/MessageId.h"

namespace shell {

constexpr MessageId kWmClose = 0x0010;
constexpr MessageId kWmCommand = 0x0111;        // wParam the command, lParam its window or value
constexpr MessageId kWmSysCommand = 0x0112;
constexpr MessageId kWmHotKey = 0x0312;         // wParam the hot key's id
constexpr MessageId kWmKeyEvent = 0x0402;       // wParam the virtual key, lParam the key data
constexpr MessageId kWmUpdateKeyHook = 0x04DE;
constexpr MessageId kWmWriteStatus = 0x0500;    // the dialog's own: write `Status` now

constexpr int kCmdStartStop = 1000;
constexpr int kCmdPause = 1001;
constexpr int kCmdPlay = 1002;
constexpr int kCmdDefaults = 1003;
constexpr int kCmdAreaFromWindow = 1005;
constexpr int kCmdReadState = 1006;
constexpr int kCmdExit = 1113;
constexpr int kCmdPanel = 1140;
constexpr int kCmdHelp = 57670;
constexpr int kSysCmdAbout = 16;

// ShowWindow's commands.
constexpr int kSwHide = 0, kSwShowNormal = 1, kSwShowMinimized = 2, kSwMaximize = 3, kSwShowNoActivate = 4,
              kSwShow = 5, kSwMinimize = 6, kSwShowMinNoActive = 7, kSwShowNa = 8, kSwRestore = 9;

}  // namespace shell
