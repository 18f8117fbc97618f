#pragma once
// The source pane of the desktop: three check buttons choose the active layer's capture
// mode (the entire desktop, an area around the cursor, a custom area) and a slider its
// refresh interval. The custom mode opens the capture-area selector (CCaptureAreaDlg), which
// the user moves and sizes over the screen while the layer captures what it frames. The
// mode, area and interval are the layer's; the pane keeps no copy.
// Drawn as two bands, "playback_pane" over "nothing_pane", each as high as its own left
// picture. GUI thread.
#include <array>

#include "ui/panes/Pane.h"
#include "ui/toolkit/MessageMap.h"

class CCustomButton;
class QLabel;
class QSlider;

class CDesktopDlg : public Pane {
public:
    static constexpr int kEntireDesktop = 1003;
    static constexpr int kAroundCursor = 1004;
    static constexpr int kCustomArea = 1005;
    static constexpr int kRefreshSlider = 1007;

    static constexpr int kFastestRefresh = 20;    // ms at slider position 0
    static constexpr int kRefreshRange = 980;     // ms from position 0 to position 100

    explicit CDesktopDlg(QWidget* parent = nullptr);
    ~CDesktopDlg() override;

    // The refresh interval of a slider position and back, truncated toward zero.
    static int IntervalOfPosition(int position);
    static int PositionOfInterval(int milliseconds);

    // The mode buttons show the layer's mode while the desktop is its source (else none is
    // checked), the slider its refresh interval.
    void UpdateControls() override;
    // Whether the active layer's source is the desktop.
    bool IsSourceActive() const;

    CCustomButton& Button(int id);
    QSlider& RefreshSlider() { return *slider_; }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void OnInitPane() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

private:
    static const MessageMap<CDesktopDlg>& Map();

    LResult OnCommand(Message& message);
    LResult OnLayerOrSourceChanged(Message& message);
    void ChooseMode(int mode);
    void OnSliderMoved(int position);

    std::array<CCustomButton*, 3> buttons_{};
    QLabel* label_ = nullptr;
    QSlider* slider_ = nullptr;
};
