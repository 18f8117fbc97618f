#pragma once
// The playlist: one 22-pixel row per item with the icon of its kind of source, its name, a
// progress bar on the playing (active) row, its duration and a close button. Column 0 holds
// the name, 1 the progress in percent, 2 the duration text; the item data is the kind (0
// camera, 1 movie, 2 still image, 3 desktop, 4 plain colour) plus 10000 when the duration
// may be edited. A press on a close button gives rowClicked without selecting (NM_CLICK);
// Space gives rowDoubleClicked for the selected row (NM_DBLCLK). Zones of a point: 0 a close
// button (5 pixels taller above and below), 1 the time cell, 2 elsewhere on a row, 3 no row.
// Construct, use and destroy on the GUI thread.
#include <QImage>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "platform/paint/LogFont.h"
#include "ui/toolkit/RowListBase.h"

class CPlayListCtrl : public RowListBase {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 22;
    static constexpr int kTextWidth = 196;
    static constexpr intptr_t kEditable = 10000;
    enum Zone { kCloseZone = 0, kTimeZone = 1, kRowZone = 2, kNoZone = 3 };
    static constexpr COLORREF kActiveName = 0x00A4FF;
    static constexpr COLORREF kOddRow = 0xEDEDED;
    static constexpr COLORREF kFocusOutline = 0xF5EDE1;
    static constexpr COLORREF kFocusFill = 0xF9F3EA;
    static constexpr COLORREF kTimeHover = 0xE8DBB8;
    static constexpr COLORREF kTimeFocused = 0xE7E1D8;
    static constexpr COLORREF kTimeEven = 0xDBDBDB;
    static constexpr COLORREF kTimeOdd = 0xCCCCCC;

    explicit CPlayListCtrl(QWidget* parent = nullptr);
    ~CPlayListCtrl() override;

    // The four columns and the skin's fourteen pictures ("<images folder><skinFolder>/").
    void Initialize(const std::string& skinFolder);
    // The row height, 22.
    int MeasureItem();
    int GetActiveItem() const { return active_; }
    // -1 for none; other indexes outside the rows are ignored.
    void SetActiveItem(int index);
    // The row's tooltip; it moves with the row when rows before it come or go.
    void SetItemToolTip(int index, const QString& text);
    QString tooltipAt(QPoint point) const override;
    int HitTest(int x, int y) const;
    Rect GetTimeRect(int row) const;
    Rect GetCloseButtonRect(int row) const;
    int GetHoveredRow() const { return hoveredRow_; }
    int GetHoveredZone() const { return hoveredZone_; }
    // The progress of a column-1 text as a fraction 0..1 (not a number reads 0).
    static double ProgressFraction(const QString& text);

protected:
    Rect PaintUnitRect(int row) const override;
    void PaintUnit(Dc& dc, int row, const Rect& rect) override;
    void OnMouseMove(QMouseEvent* event) override;
    void OnMouseLeave() override;
    void OnLeftButtonDown(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void OnRowInserted(int row) override;
    void OnRowDeleting(int row) override;

private:
    enum Image {
        kProgressLeft, kProgressRight, kProgressEmpty, kProgressFull, kTimeDown, kCloseNormal, kCloseOver,
        kClosePush, kSelected, kIcoCamera, kIcoVideo, kIcoImage, kIcoBlank, kIcoDesktop, kImageCount
    };
    const QImage& KindIcon(intptr_t data) const;
    void PaintProgress(Dc& dc, int row, const Rect& rect);
    void PaintTimeCell(Dc& dc, int row, const Rect& rect, bool focusedSelected);
    bool FocusedSelected(int row) const { return row == GetSelectedRow() && hasFocus(); }

    std::array<QImage, kImageCount> images_;
    // One a row, empty for none.
    std::vector<QString> tooltips_;
    LogFont nameFont_;
    LogFont activeFont_;
    LogFont timeFont_;
    int active_ = 0;
    int hoveredRow_ = -1;
    int hoveredZone_ = kNoZone;
};
