#pragma once
// The description of one message box (PPMessageBoxIndirect): its owner, texts, areas, style
// bits, countdown, icon and buttons, with the initial values the constructor gives.
//
// A text field holds either a number of the string table (1-0xFFFF) or a text. The style
// bits are the MB_* values below plus the box's own (PPMB_*). Plain data: any thread may
// fill one; the box reads it on the GUI thread.
#include <cstdint>
#include <map>

#include <QString>

#include "platform/paint/ColorRef.h"

class QWidget;

// Button sets and icons (style & 0xF, style & 0xF0) and the system's other style bits.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_CONTINUEABORT = 0x7;
constexpr unsigned MB_SKIPSKIPALLCANCEL = 0x8;
constexpr unsigned MB_IGNOREIGNOREALLCANCEL = 0x9;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_USERICON = 0x80;
constexpr unsigned MB_HELP = 0x4000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;
constexpr unsigned MB_RIGHT = 0x80000;
constexpr unsigned PPMB_DONOTASKAGAIN = 0x01000000;
constexpr unsigned PPMB_DONOTASKAGAIN_CHECKED = 0x02000000;
constexpr unsigned PPMB_CHECKBOX_BELOW = 0x04000000;
constexpr unsigned PPMB_YESTOALL = 0x08000000;
constexpr unsigned PPMB_NOTOALL = 0x10000000;
constexpr unsigned PPMB_NORESOURCE = 0x20000000;
constexpr unsigned PPMB_NOSOUND = 0x40000000;

// A text, or the number of a text of the string table.
struct PPMessageBoxText {
    int id = 0;  // 1-0xFFFF: a number of the string table; else the text below
    QString text;

    PPMessageBoxText() = default;
    PPMessageBoxText(const QString& value) : text(value) {}
    PPMessageBoxText(const char* value) : text(QString::fromUtf8(value)) {}
    static PPMessageBoxText Number(int number) {
        PPMessageBoxText field;
        field.id = number;
        return field;
    }
    bool IsNumber() const { return id >= 1 && id <= 0xFFFF; }
    // Null (no number and no text) or an empty text.
    bool IsEmpty() const { return !IsNumber() && text.isEmpty(); }
};

// The background of an area and the separator along its edge.
struct PPMessageBoxArea {
    int separatorKind = 0;  // 0 none, 1 etched, 2 dark line, 3 light line
    int separatorAlignment = 0;  // 0 left, 1 right, 2 centred
    PPMessageBoxText separatorText;
    int effect = -1;  // a background effect of CPPDrawManager; -1 none
    COLORREF colours[3];

    PPMessageBoxArea();
};

struct PPMessageBoxParams {
    QWidget* owner = nullptr;
    // Kept for the record's shape: texts come from StringTable and the user icon from
    // RegisterUserIcon, so nothing reads these.
    const void* stringInstance = nullptr;
    const void* iconInstance = nullptr;
    PPMessageBoxText caption;
    QString doNotAskKey;
    QString applicationName;  // set by the callers, read by nothing
    int doNotAskNumber = 0;
    uint32_t reportMessage = 0;  // sent to the owner by "Report"
    PPMessageBoxArea windowArea;
    int headerHeight = 0;
    PPMessageBoxText headerText;
    PPMessageBoxArea headerArea;
    PPMessageBoxText messageText;
    int buttonAlignment = 2;  // 0 left, 1 right, else centred
    unsigned style = MB_ICONEXCLAMATION;
    PPMessageBoxArea buttonArea;
    PPMessageBoxText moreText;
    PPMessageBoxArea moreArea;
    int timeout = 0;  // seconds
    int disableTime = 0;  // seconds
    int countdownInCaption = 0;
    // How the default button shows its text (%s) and the seconds left (%d) while they run.
    QString buttonCountdownFormat = QStringLiteral("%s = %d");
    int helpContext = 0;
    QString userIcon;  // a key of RegisterUserIcon, drawn with MB_USERICON
    PPMessageBoxText customButtons;  // one button per line
    PPMessageBoxText checkBoxText;
    std::map<int, PPMessageBoxText> buttonTexts;  // replaces standard texts by identifier
};
