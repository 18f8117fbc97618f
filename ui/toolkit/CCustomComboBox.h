#pragma once
// A drop-down list whose items can be disabled (grey; never chosen by a click or an arrow
// key) or not selectable (look ordinary; skipped when the program or the arrows move the
// selection), and which shows the full text of a cut item in a tracking tip: over the closed
// box for the selection, over the open list for the item under the pointer. The flags live
// in each item's data (bit 0 disabled, bit 1 not selectable). Construct, use and destroy on
// the GUI thread.
#include <QBasicTimer>
#include <QFont>

#include <memory>

#include "platform/paint/LogFont.h"
#include "platform/paint/Rect.h"
#include "ui/toolkit/DropDownList.h"
#include "ui/toolkit/OwnerDraw.h"

class Dc;
class QLabel;

class CCustomComboBox : public DropDownList {
    Q_OBJECT

public:
    static constexpr int kDisabled = 1;
    static constexpr int kNotSelectable = 2;
    static constexpr int kTipMilliseconds = 80;

    explicit CCustomComboBox(QWidget* parent = nullptr);
    ~CCustomComboBox() override;

    // Disables the box (the owner enables it once filled) and prepares the tips.
    void Initialize();
    void EnableItem(int index);
    void EnableAllItems();
    // A disabled selected item passes the selection on (SetCurSel).
    void DisableItem(int index);
    void SetItemSelectable(int index, bool selectable);
    bool IsItemEnabled(int index) const;
    bool IsItemSelectable(int index) const;
    // The item itself when enabled and selectable, else the first such after it, else the
    // nearest before it; -1 when none.
    int FindSelectableItem(int index) const;
    // Selects FindSelectableItem(index); the resulting selection.
    int SetCurSel(int index);
    // The item of the open list at a point of its viewport, or -1 past the last one.
    int ItemFromPoint(QPoint point) const;
    // Paints item `index` (-1: none) into r with the ODS_* state.
    void DrawItem(Dc& dc, int index, const Rect& r, unsigned state) const;
    // The tip window while it shows (null otherwise); its text is the full item text.
    const QLabel* VisibleTip() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int Flags(int index) const;
    void SetFlags(int index, int flags);
    // Converts the widget's font for items and tips (again whenever the font changes).
    void ConvertFont();
    Rect TextArea() const;
    int TextWidth(const QString& text) const;
    void ShowTip(const QString& text, QPoint globalTopLeft, bool highlighted);
    void HideTip();
    bool FilterListEvent(QEvent* event);

    std::unique_ptr<QLabel> tip_;
    QBasicTimer comboTimer_;
    QBasicTimer listTimer_;
    bool listLinked_ = false;
    // The widget's font as items are drawn and measured with it.
    LogFont itemLogFont_;
    QFont itemFont_;
};
