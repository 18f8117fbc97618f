#pragma once
// The window of a shown screen note: frameless, a tool window that stays on top while the
// note is topmost and takes the focus only to edit. It paints the frame and the display
// text, moves and resizes after the mouse (through the window manager, or by itself when
// there is none), edits the raw text in place after a double click, opens the context menu
// when the right button is released, and runs the note's timer. User-interface thread.
#include <QFont>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/RectLTRB.h"
#include "recorder/notes/NoteGeometry.h"
#include "recorder/notes/NoteMenuItem.h"

class CNoteDlg;

// A note keeps its text's lines apart with CR LF; Qt's text widgets and drawing with LF.
QString NoteTextForEditing(const std::string& text);
std::string NoteTextFromEditing(const QString& edited);

class NoteWindow : public QWidget {
public:
    // Where a note without a stored rectangle appears.
    static constexpr QRect kTemplateGeometry{40, 40, 200, 80};

    NoteWindow(CNoteDlg* note, QWidget* parent);
    ~NoteWindow() override;
    // The note is gone or hid: nothing reaches it any more.
    void Detach();

    void SetDisplayText(const QString& text);
    void SetNoteFont(const QFont& font);
    void SetTopmost(bool topmost);
    void StartTimer(int milliseconds);
    void StopTimer();
    bool TimerActive() const { return timer_.isActive(); }
    void LayOutControls();
    RectLTRB WindowRect() const;
    void MoveTo(const RectLTRB& rect);

    void StartEditing();
    bool IsEditing() const;
    QPlainTextEdit* Editor() { return &editor_; }

    // The context menu at `globalPos` (popped up, not waited for); returns it. It lives until
    // the next one opens or the window goes.
    QMenu* OpenContextMenu(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FinishEditing();
    void DragTo(const QPoint& globalPos);

    CNoteDlg* note_;
    QString displayText_;
    QFont font_;
    QTimer timer_;
    QPlainTextEdit editor_{this};
    std::unique_ptr<QMenu> menu_;
    bool moving_ = false;     // a move we make ourselves
    bool dragging_ = false;
    NoteGeometry::Hit dragHit_ = NoteGeometry::Hit::Caption;
    QPoint dragStart_;
    QRect dragGeometry_;
};
