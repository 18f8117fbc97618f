#pragma once
// The cursor page: whether the cursor is recorded, the click marks (on or off, their size
// from 4 to 32, the left and right click colours) and the click sound's volume. It owns the
// hook library's mouse hook: wanted while marks are on or the volume is not 0. Its
// screen-notes button (1109) opens the notes menu; the note set is loaded from the settings
// store when the page is made and saved there, then deleted, when it goes.
// The user-interface thread only.
#include <QWidget>

#include "recorder/settings/RecorderSettings.h"

class PageHost;
class ColorSwatch;
class QCheckBox;
class QLineEdit;
class QSlider;
class QMenu;
class QPoint;

class CCursorDlg : public QWidget {
public:
    CCursorDlg(RecorderSettings& settings, PageHost& host, QWidget* parent = nullptr);
    // Saves and deletes the notes; removes the mouse hook.
    ~CCursorDlg() override;

    void Refresh();
    // The screen-notes menu at `globalPos`; the chosen command is carried out.
    void ShowNotesMenu(const QPoint& globalPos);
    // The menu as it would open, for the button and tests.
    void BuildNotesMenu(QMenu& menu);

private:
    void ApplyMouseHookRule();
    void MarkSizeLeft();
    void ChooseColour(ColorSwatch* swatch, std::atomic<int32_t>& setting);

    RecorderSettings& settings_;
    PageHost& host_;
    QCheckBox* recordCursor_;
    QCheckBox* starburst_;
    QLineEdit* starSize_;
    QSlider* volume_;
    ColorSwatch* left_;
    ColorSwatch* right_;
};
