#pragma once
// The background pane: the settings every background effect shares (the clip line, the
// border round the person and its colour) and the button that takes a new empty-scene
// snapshot. The values are the background effect's process-wide ones; the pane reads and
// writes them directly and keeps none. Construct, use and destroy on the GUI thread.
#include <array>

#include "platform/paint/ColorRef.h"

#include "ui/panes/Pane.h"

class CColorPickerCB;
class CCustomButton;
class QButtonGroup;
class QCheckBox;

class CBackgroundControlDlg : public Pane {
public:
    // The clip-line radios' ids, and the value each stands for.
    static constexpr std::array<std::pair<int, int>, 4> kClipLines{{{1148, 0}, {1149, 12}, {1150, 25}, {1151, 50}}};
    static constexpr COLORREF kHeadingColour = 0x96681D;

    CBackgroundControlDlg();
    ~CBackgroundControlDlg() override;

    void UpdateControls() override;

    void OnClipLine(int id);
    void OnSnake();
    void OnTakeSnapshot();

    QButtonGroup& ClipLineRadios() const { return *clipLine_; }
    QCheckBox& EnableBox() const { return *snake_; }
    CColorPickerCB& SnakeColor() const { return *snakeColour_; }
    CCustomButton& TakeSnapshotButton() const { return *snapshot_; }

protected:
    void OnInitPane() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

private:
    CCustomButton* snapshot_ = nullptr;
    QButtonGroup* clipLine_ = nullptr;
    QCheckBox* snake_ = nullptr;
    CColorPickerCB* snakeColour_ = nullptr;
    mutable bool framesRead_ = false;
    mutable Border upperFrame_{};
    mutable Border lowerFrame_{};
};
