#pragma once
// Window message numbers of the program. The values are fixed: windows, the pipeline and
// other processes agree on them.
#include "platform/ui/MessageId.h"

// System messages the program's windows receive with a meaning of their own.
constexpr MessageId WM_DESTROY = 0x0002;
constexpr MessageId WM_CLOSE = 0x0010;
constexpr MessageId WM_SHOWWINDOW = 0x0018;
constexpr MessageId WM_COPYDATA = 0x004A;
constexpr MessageId WM_COMMAND = 0x0111;
constexpr MessageId WM_TIMER = 0x0113;
constexpr MessageId WM_MOUSEMOVE = 0x0200;
constexpr MessageId WM_LBUTTONDOWN = 0x0201;
constexpr MessageId WM_LBUTTONUP = 0x0202;
constexpr MessageId WM_LBUTTONDBLCLK = 0x0203;
constexpr MessageId WM_RBUTTONDOWN = 0x0204;
constexpr MessageId WM_RBUTTONUP = 0x0205;
constexpr MessageId WM_MOUSEFIRST = 0x0200;
constexpr MessageId WM_MOUSELAST = 0x020D;

constexpr MessageId WM_USER = 0x0400;
constexpr MessageId WM_APP = 0x8000;

// The program's own messages.
constexpr MessageId WM_TRAY_NOTIFY = WM_USER + 100;              // 0x0464
constexpr MessageId WM_OPEN_EFFECT_FILE = WM_USER + 200;         // 0x04C8
constexpr MessageId WM_SHUTDOWN_FROM_INSTALLER = WM_USER + 210;  // 0x04D2
constexpr MessageId WM_GRAPHNOTIFY = WM_APP + 1;                 // 0x8001
constexpr MessageId WM_FILEMAPPING = WM_APP + 235;               // 0x80EB
constexpr MessageId WM_ACTIVE_LAYER_CHANGED = WM_APP + 390;      // 0x8186
constexpr MessageId WM_EFFECT_SELECTED = WM_APP + 391;           // 0x8187
constexpr MessageId WM_SHOW_SOURCES_TAB = WM_APP + 392;          // 0x8188
constexpr MessageId WM_PLAYLIST_ITEM_ACTIVATED = WM_APP + 400;   // 0x8190
constexpr MessageId WM_PLAYLIST_MODE_CHANGED = WM_APP + 401;     // 0x8191
constexpr MessageId WM_PLAYLIST_ITEM_PROGRESS = WM_APP + 402;    // 0x8192
constexpr MessageId WM_PLAYLIST_THUMBNAIL_READY = WM_APP + 403;  // 0x8193
constexpr MessageId WM_PLAYLIST_ITEM_FAILED = WM_APP + 404;      // 0x8194
constexpr MessageId WM_SOURCES_CHANGED = WM_APP + 543;           // 0x821F
constexpr MessageId WM_NEW_VERSION_AVAILABLE = WM_APP + 544;     // 0x8220
constexpr MessageId WM_SOURCE_CHANGED = WM_APP + 545;            // 0x8221
constexpr MessageId WM_PREVIEW_MOUSEMOVE = WM_APP + 561;         // 0x8231
constexpr MessageId WM_PREVIEW_LBUTTONDOWN = WM_APP + 562;       // 0x8232
constexpr MessageId WM_PREVIEW_LBUTTONUP = WM_APP + 563;         // 0x8233
constexpr MessageId WM_EDIT_COMMIT = WM_APP + 1000;              // 0x83E8
constexpr MessageId WM_SNAPSHOT_NEEDED = WM_APP + 1500;          // 0x85DC

// dwData of the WM_COPYDATA block that hands an effect package path to the running instance.
constexpr uintptr_t COPYDATA_OPEN_EFFECT = 1123;

static_assert(WM_FILEMAPPING == 0x80EB && WM_SOURCES_CHANGED == 0x821F && WM_SNAPSHOT_NEEDED == 0x85DC);
