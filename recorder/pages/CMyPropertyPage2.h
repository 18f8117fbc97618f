#pragma once
// The recording-area page: the area's corner and size, the two buttons that pick it on
// screen, how the main dialog hides during a recording, and the area marks. Every control
// writes its setting when the user changes it (a field when it is left); every new area is
// told to the screen notes. A width or height at or below 0 is refused with a message.
// The user-interface thread only.
#include <QWidget>

#include "recorder/settings/RecorderSettings.h"

class PageHost;
class QLineEdit;
class QCheckBox;
class QButtonGroup;

class CMyPropertyPage2 : public QWidget {
public:
    CMyPropertyPage2(RecorderSettings& settings, PageHost& host, QWidget* parent = nullptr);

    // Shows the settings again (rounding the size to multiples of 4 when `SizeMult4` is on,
    // and making an unknown `WndHide` 1048).
    void Refresh();
    // The two selection buttons; also the automation's SelectRegion and SelectWindow. They
    // return when the selection ends; true when an area was taken.
    bool SelectRegionCommand();
    bool SelectWindowCommand();

    // A size rounded to a multiple of 4: (value + 1) / 4 × 4, at least 4; sizes that are
    // multiples of 4, and sizes at or below 0, stay.
    static int RoundToMultipleOf4(int value);

private:
    void FieldLeft(int id);
    bool Select(bool region);
    void ShowArea();
    void TellNotes();

    RecorderSettings& settings_;
    PageHost& host_;
    QLineEdit* startX_;
    QLineEdit* startY_;
    QLineEdit* width_;
    QLineEdit* height_;
    QButtonGroup* wndHide_;
    QCheckBox* showRect_;
    QCheckBox* blinkRect_;
    QCheckBox* layered_;
};
