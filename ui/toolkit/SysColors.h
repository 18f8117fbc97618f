#pragma once
// The system colours by their Windows COLOR_* index (the table lies with the painting
// facade), and the system metrics the toolkit's windows lay themselves out with. GUI thread.
#include "platform/paint/SysColor.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

class SysColors {
public:
    // The colour of a COLOR_* index (see platform/paint/SysColor.h).
    static COLORREF GetSysColor(int index) { return ::GetSysColor(index); }
    // SM_CXEDGE/SM_CYEDGE 2, SM_CXBORDER/SM_CYBORDER 1, SM_CXDLGFRAME/SM_CYDLGFRAME 3,
    // SM_CXICON/SM_CYICON 32, SM_CXSMICON/SM_CYSMICON 16; scroll bars, scroll arrows and
    // thumbs the style's scroll-bar extent; the caption the style's title-bar height; the
    // primary screen's size and the virtual screen (all screens together); 0 for anything else.
    static int GetSystemMetrics(int index);
};
