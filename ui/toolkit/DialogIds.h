#pragma once
// End codes of dialogs and message boxes, with the values callers compare against.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
// The message box's further buttons.
constexpr int IDSKIP = 14;
constexpr int IDSKIPALL = 15;
constexpr int IDIGNOREALL = 16;
constexpr int IDYESTOALL = 19;
constexpr int IDNOTOALL = 20;
constexpr int IDREPORT = 21;
constexpr int IDCUSTOM1 = 23;  // the lines of the custom buttons: 23, 24, 25, 26
constexpr int IDCUSTOM4 = 26;
constexpr int IDLESS = 30;  // "<< More", while the more area is open
constexpr int IDMORE = 31;  // "More >>", the More button
