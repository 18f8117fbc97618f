#pragma once
// The screen notes' message and command numbers.
#include "platform/ui/MessageId.h"

namespace notes {

// Posted to the main dialog: wParam 1 re-evaluate the key hook, 0 leave it as it is.
constexpr MessageId kWmUpdateKeyHook = 0x4DE;

// Commands of a note's context menu.
constexpr int kCmdHide = 32772;
constexpr int kCmdSettings = 32773;
constexpr int kCmdDuplicate = 32774;
constexpr int kCmdDelete = 32775;
constexpr int kCmdToggleFirst = 32777;  // .. 33033: toggle note id - first; count sorts
constexpr int kCmdEditFirst = 33034;    // .. 33290: edit note id - first; count sorts
constexpr int kCmdHideAll = 33291;
constexpr int kCmdDeleteAll = 33292;
constexpr int kCmdShowAll = 33293;
constexpr int kCmdNewNote = 33295;
constexpr int kCmdSaveSet = 33296;
constexpr int kCmdLoadSet = 33297;

// Hot-key modifier flags (the hot-key control's).
constexpr int kModShift = 1, kModCtrl = 2, kModAlt = 4, kModExtended = 8;

// Strings of the resource library the notes use.
constexpr int kStrShiftPlus = 112, kStrCtrlPlus = 113, kStrAltPlus = 114;
constexpr int kStrDeleteAllQuestion = 172, kStrFileFilter = 173, kStrSaveFirstQuestion = 175;
constexpr int kStrSortItem = 191, kStrPlaceholderLabels = 193, kStrPlaceholderTexts = 205;

}  // namespace notes
