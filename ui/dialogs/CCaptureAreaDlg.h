#pragma once
// The capture-area selector of the desktop pane: a frame over the screen that the user moves
// (by its tab) and sizes (by its edges and corners) while the active layer captures exactly
// the area inside it. The inside is left out of the window (a mask), so the capture shows
// the screen and never the selector; the frame and the tab with the OK button lie outside
// the area. The area snaps to the edges of the virtual screen (all monitors, as the desktop
// grabber sees them) when moved to within 5 pixels of one, and is never smaller than
// 160 x 120. Every new area goes to the layer at once; OK or closing ends the selection and
// the last area stays the layer's. The window moves and sizes itself (no window manager is
// needed). Run it through CModalController. GUI thread.
#include <functional>
#include <memory>

#include <QPoint>
#include <QRect>

#include "platform/RectLTRB.h"
#include "ui/toolkit/Dialog.h"

class CCustomButton;
class DesktopScreen;
class Pane;

class CCaptureAreaDlg : public Dialog {
public:
    static constexpr int kSnapDistance = 5;
    static constexpr int kMinWidth = 160;
    static constexpr int kMinHeight = 120;
    static constexpr int kBorder = 6;       // the frame's thickness outside the area
    static constexpr int kCorner = 18;      // the length of a corner's grip along the frame
    static constexpr int kTabWidth = 120;
    static constexpr int kTabHeight = 28;
    static constexpr int kOkId = 1;

    // Where the virtual screen lies; tests give their own monitors. Null: the display's.
    using ScreenQuery = std::function<RectLTRB()>;
    static void SetVirtualScreenQuery(ScreenQuery query);

    // The pane whose active layer the area belongs to.
    explicit CCaptureAreaDlg(Pane& pane, QWidget* parent = nullptr);
    ~CCaptureAreaDlg() override;

    // The area the frame surrounds, in root-window pixels.
    const RectLTRB& Area() const { return area_; }
    const RectLTRB& VirtualScreen() const { return screen_; }
    // Where the tab with the OK button lies, in the window's coordinates.
    QRect TabRect() const { return tab_; }
    CCustomButton& OkButton() { return *ok_; }

    // The virtual screen is asked again and the area kept inside it (a display change).
    void OnDisplayChange();
    // The area moved by a drag to `area`: snapped to the screen's edges, size kept.
    void MoveArea(RectLTRB area);
    // The area sized to `area`: at least the minimum, by moving the right and bottom edges.
    void SizeArea(RectLTRB area);

    void reject() override { EndDialog(0); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Which edges a press on the frame takes along; none and a press on the tab moves.
    enum Edge { kNone = 0, kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kMove = 16 };

    RectLTRB QueryVirtualScreen();
    RectLTRB KeptInside(RectLTRB area) const;
    void SetArea(const RectLTRB& area);
    void PlaceWindow();
    int HitTest(const QPoint& local) const;
    void ShowCursorFor(int edges);

    Pane& pane_;
    CCustomButton* ok_ = nullptr;
    std::unique_ptr<DesktopScreen> display_;
    RectLTRB screen_;
    RectLTRB area_;
    QRect tab_;
    int dragEdges_ = kNone;
    QPoint pressPoint_;
    RectLTRB pressArea_;
};
