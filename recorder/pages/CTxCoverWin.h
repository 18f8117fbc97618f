#pragma once
// The window an area is picked on: it covers the virtual screen (the bounding box of RandR's
// monitors) with a snapshot of the desktop taken when it is made, so the picture stands still
// while the user chooses. Crosshair mode fixes the first corner, rectangle mode drags a rubber
// band with a "%dx%d" size label, window-pick mode highlights the top-level window (or its
// client area) under the pointer with a blinking 5-pixel frame. The figures are painted
// inverted over the snapshot inside the widget, never on the screen. While its loop runs it
// holds the keyboard and the pointer; losing them (another client grabs, the focus goes)
// cancels.
// The user-interface thread only.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TopLevelWindowFinder;
class QEventLoop;

class CTxCoverWin : public QWidget {
public:
    // The length a side of the band becomes when it is taken (the caller's rounding).
    using SizeRule = std::function<int(int length)>;

    enum Mode { kRectangle = 1, kCrosshair = 2, kWindowPick = 3 };
    enum Result { kRunning = 0, kAccept = 1, kCancel = 2 };
    // Mouse-click results carry key-state flags; the callers test bit 0.
    static constexpr int kLeftButton = 1, kRightButton = 2, kShiftHeld = 4, kControlHeld = 8;

    // Takes the snapshot; the window is not shown until RunModalLoop.
    explicit CTxCoverWin(Mode mode);
    ~CTxCoverWin() override;

    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }
    void setLabelOn(bool on) { labelOn_ = on; }
    // The size label then shows the area the caller takes; unset, the band's own size.
    void setSizeRule(SizeRule rule) { sizeRule_ = std::move(rule); }
    // What the size label reads now.
    QString labelText() const { return SizeText(anchor_, current_, sizeRule_); }
    // Shows the window, grabs keyboard and pointer and runs until accepted or cancelled.
    // Afterwards anchor() is the top-left and current() the exclusive bottom-right corner
    // (window pick: the picked rectangle), in the window's coordinates.
    int RunModalLoop();
    // Whether RunModalLoop runs and takes the user's input now (shown, the grabs asked for).
    bool running() const { return active_ && result_ == kRunning; }

    QPoint anchor() const { return anchor_; }
    QPoint current() const { return current_; }
    QPoint origin() const { return virtualScreen_.topLeft(); }
    // The X window picked in window-pick mode, 0 when none.
    unsigned long pickedWindow() const { return pickedWindow_; }
    bool cursorShown() const { return cursorShown_; }
    bool labelOn() const { return labelOn_; }

    // Where the size label of the band from `a` to `b` goes: centred when the text is
    // narrower than the band less 24 or lower than it less 24, else left of and above the
    // band (right of or below it where that would be negative), then moved inside `client`.
    static QRect PlaceSizeLabel(QPoint a, QPoint b, QSize text, QSize client);
    // One arrow-key step of `point` inside a client area of `client`: left and up while the
    // point stays at or above 0, right and down while it stays below the size less 1.
    static QPoint StepPoint(QPoint point, int key, QSize client);
    // The label's text for the band from `a` to `b` (corners inclusive), each side through
    // `rule` when given.
    static QString SizeText(QPoint a, QPoint b, const SizeRule& rule = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void TakeSnapshot();
    bool Grab();
    void Finish(int result);
    void PickWindowAt(QPoint position);
    void Highlight(const QRect& rect);
    void BlinkTick();
    void PaintBand(class QPainter& painter);
    void PaintLabel(class QPainter& painter);

    QImage snapshot_;
    QRect virtualScreen_;
    Mode mode_;
    int result_ = kRunning;
    bool active_ = false;
    bool labelOn_ = true;
    SizeRule sizeRule_;
    bool cursorShown_ = true;
    bool grabbed_ = false;
    QPoint anchor_, current_;
    QRect highlight_;        // window pick: what is highlighted, null when nothing
    bool blinkOn_ = false;
    QTimer blinkTimer_;
    unsigned long pickedWindow_ = 0;
    std::unique_ptr<TopLevelWindowFinder> finder_;
    QEventLoop* loop_ = nullptr;
};
