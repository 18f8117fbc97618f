#pragma once
// The in-place editor of a playlist row's duration, "hh:mm:ss", in overwrite mode: exactly
// one digit is selected at any time, typed digits replace it, Left and Right move between
// digits, and a digit that would make the time invalid (hours above 23, minutes or seconds
// above 59) is refused with a beep; all zeros become "00:00:01". The editor takes every key:
// Enter and Escape give the focus back to its parent (the owner commits on the focus loss;
// Escape keeps what was typed), any other character beeps, other keys do nothing. Nothing
// else edits the text: no paste of the X selection on a middle click, no drops, no context
// menu, no input method. A text of another length (100 hours or more) is never changed.
// GUI thread.
#include <QLineEdit>

class CTimeEditCtrl : public QLineEdit {
public:
    static constexpr const char* kPattern = "xx:xx:xx";
    static constexpr const char* kShortest = "00:00:01";
    // The beep's code (the simple beep).
    static constexpr unsigned kSimpleBeep = 0xFFFFFFFF;

    explicit CTimeEditCtrl(QWidget* parent = nullptr);
    ~CTimeEditCtrl() override;

    // Selects one digit at or next to the selection's start, towards the left or the right.
    void SnapSelection(bool towardsLeft);
    // The start of the selection (or the cursor without one).
    int SelectionStart() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void MoveBy(int step);
    void TypeDigit(QChar digit);
    void SelectFrom(int start, bool towardsLeft);
};
