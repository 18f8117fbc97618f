#pragma once
// The cursor page: whether the cursor is recorded, the click marks (on or off, their size
// from 4 to 32, the left and right click colours) and the click sound's volume. It owns the
// hook library's mouse hook: wanted while marks are on or the volume is not 0. The
// screen-notes button stays disabled until the notes come.
// The user-interface thread only.
#include <QWidget>

#include "recorder/RecorderSettings.h"

class PageHost;
class ColorSwatch;
class QCheckBox;
class QLineEdit;
class QSlider;

class CCursorDlg : public QWidget {
public:
    CCursorDlg(RecorderSettings& settings, PageHost& host, QWidget* parent = nullptr);
    // Removes the mouse hook.
    ~CCursorDlg() override;

    void Refresh();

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
