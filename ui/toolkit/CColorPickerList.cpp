#include "ui/toolkit/CColorPickerList.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/paint/Dc.h"
#include "ui/toolkit/StandardColorTable.h"

CColorPickerList::CColorPickerList(QWidget* parent) : RowListBase(parent) {
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CColorPickerList::~CColorPickerList() = default;

bool CColorPickerList::Initialize(IColorPickerList_Callback* callback, int cellWidth, int cellHeight) {
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    callback_ = callback;
    selected_ = -1;
    DeleteAllRows();
    for (int cell = 0; cell < StandardColorTable::kCount; ++cell) InsertRow(cell, QString());
    return true;
}

COLORREF CColorPickerList::GetSelectedColor() const { return StandardColorTable::ColorAt(selected_); }

void CColorPickerList::SetSelectedColor(COLORREF colour) {
    const int cell = StandardColorTable::IndexOf(colour);
    if (cell < 0 || cell == selected_) return;
    RedrawCell(selected_);
    selected_ = cell;
    RedrawCell(selected_);
}

Rect CColorPickerList::GetCellRect(int index) const {
    if (index < 0 || index >= GetRowCount()) return {};
    Rect cell(0, 0, cellWidth_, cellHeight_);
    const int clientRight = contentsRect().width();
    for (int i = 1; i <= index; ++i) {
        if (cell.right + 2 + cellWidth_ < clientRight)
            cell = Rect::FromSize(cell.right + 2, cell.top, cellWidth_, cellHeight_);
        else
            cell = Rect::FromSize(0, cell.bottom + 2, cellWidth_, cellHeight_);
    }
    return cell;
}

int CColorPickerList::CellAt(QPoint point) const {
    for (int cell = 0; cell < GetRowCount(); ++cell) {
        const Rect rect = GetCellRect(cell);
        if (rect.left <= point.x() && point.x() <= rect.right && rect.top <= point.y() && point.y() <= rect.bottom)
            return cell;
    }
    return -1;
}

void CColorPickerList::SelectCell(int cell) {
    selected_ = cell;
    if (callback_) callback_->OnColorChosen(*this, cell);
}

void CColorPickerList::RedrawCell(int cell) { InvalidateRect(GetCellRect(cell)); }

void CColorPickerList::OnLeftButtonDown(QMouseEvent* event) {
    const int cell = CellAt(event->position().toPoint());
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (cell < 0) return;
    const int old = selected_;
    SelectCell(cell);
    RedrawCell(old);
    RedrawCell(cell);
}

void CColorPickerList::keyPressEvent(QKeyEvent* event) {
    const int current = selected_;
    const int count = GetRowCount();
    int next = -1;
    const int left = GetCellRect(current).left;
    switch (event->key()) {
        case Qt::Key_Left:
            if (current > 0) next = current - 1;
            break;
        case Qt::Key_Right:
            next = current < 0 ? 0 : current < count - 1 ? current + 1 : -1;
            break;
        case Qt::Key_Up:
            for (int cell = current - 1; current > 0 && cell >= 0 && next < 0; --cell)
                if (GetCellRect(cell).left == left) next = cell;
            break;
        case Qt::Key_Down:
            if (current < 0) next = 0;
            for (int cell = current + 1; current >= 0 && cell < count && next < 0; ++cell)
                if (GetCellRect(cell).left == left) next = cell;
            break;
        default:
            break;
    }
    if (next < 0 || count == 0) return;
    selected_ = next;
    RedrawCell(next);
    SelectCell(next);
    RedrawCell(current);
    RedrawCell(next);
}

void CColorPickerList::focusInEvent(QFocusEvent*) { RedrawCell(selected_); }

void CColorPickerList::focusOutEvent(QFocusEvent*) { RedrawCell(selected_); }

void CColorPickerList::PaintUnit(Dc& dc, int cell, const Rect& rect) {
    Rect area = rect;
    auto fill = [&](COLORREF colour, int shrink) {
        dc.FillSolidRect(area, colour);
        area.Deflate(shrink, shrink);
    };
    if (cell == selected_) {
        fill(hasFocus() ? 0x000000 : kUnfocusedOuter, 1);
        fill(kSelectedRing, 1);
        fill(0x000000, 1);
    } else {
        fill(0xFFFFFF, 2);
        fill(0x000000, 1);
    }
    dc.FillSolidRect(area, StandardColorTable::ColorAt(cell));
}
