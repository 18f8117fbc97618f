#include "ui/toolkit/CIconListCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include "platform/paint/Dc.h"
#include "ui/toolkit/ControlFont.h"
#include "ui/toolkit/SkinImages.h"

CIconListCtrl::CIconListCtrl(QWidget* parent) : RowListBase(parent), labelFont_(ControlFont(-11, FW_NORMAL)) {}

CIconListCtrl::~CIconListCtrl() = default;

void CIconListCtrl::Initialize(const std::string& skinFolder, CIconListCtrlDelegate* delegate) {
    hovered_ = -1;
    selected_ = 0;
    delegate_ = delegate;
    for (int column = 0; column < kCellsPerRow; ++column)
        InsertColumn(column, QString("Col%1").arg(column + 1), kColumnWidth);
    checkedMark_ = SkinImages::LoadFromSkin(skinFolder, "checked");
    deleteButton_ = SkinImages::LoadFromSkin(skinFolder, "delete");
    MeasureItem();
}

int CIconListCtrl::MeasureItem() {
    SetRowHeight(kRowHeight);
    return kRowHeight;
}

void CIconListCtrl::AddItem(const QString& label, const QString& tooltip, bool deletable) {
    items_.push_back(Item{deletable, false, label, tooltip});
    const int index = GetItemCount() - 1;
    if (index % kCellsPerRow == 0) InsertRow(GetRowCount(), QString());
    RedrawItem(index);
}

int CIconListCtrl::RowsNeeded() const {
    const int count = GetItemCount();
    return count < kCellsPerRow ? 1 : (count + kCellsPerRow - 1) / kCellsPerRow;
}

void CIconListCtrl::DeleteItem(int index) {
    if (!IsItem(index)) return;
    const bool wasLast = index == GetItemCount() - 1;
    items_.erase(items_.begin() + index);
    const int count = GetItemCount();
    if (index < selected_ || selected_ >= count) --selected_;
    if (hovered_ >= count) hovered_ = -1;
    if (index % kCellsPerRow == 0 && wasLast) DeleteRow(index / kCellsPerRow);
    else if (GetRowCount() > RowsNeeded()) DeleteRow(RowsNeeded());
    InvalidateAll();
}

void CIconListCtrl::DeleteAllItems() {
    DeleteAllRows();
    items_.clear();
    selected_ = 0;
    InvalidateAll();
}

void CIconListCtrl::SetCurSel(int index) {
    if (index < -1 || index >= GetItemCount() || index == selected_) return;
    RedrawItem(selected_);
    selected_ = index;
    RedrawItem(selected_);
    if (GetItemCount() > kCellsPerRow && index >= 0) EnsureRowVisible(index / kCellsPerRow);
}

void CIconListCtrl::SetItemChecked(int index, bool checked) {
    if (!IsItem(index) || items_[static_cast<size_t>(index)].checked == checked) return;
    items_[static_cast<size_t>(index)].checked = checked;
    RedrawItem(index);
}

bool CIconListCtrl::IsItemChecked(int index) const { return IsItem(index) && items_[static_cast<size_t>(index)].checked; }

std::vector<int> CIconListCtrl::GetCheckedItems() const {
    std::vector<int> checked;
    for (int index = 0; index < GetItemCount(); ++index)
        if (items_[static_cast<size_t>(index)].checked) checked.push_back(index);
    return checked;
}

void CIconListCtrl::SetItemText(int index, const QString& label) {
    if (!IsItem(index)) return;
    items_[static_cast<size_t>(index)].label = label;
    RedrawItem(index);
}

QString CIconListCtrl::GetItemText(int index) const {
    return IsItem(index) ? items_[static_cast<size_t>(index)].label : QString();
}

void CIconListCtrl::RedrawItem(int index) {
    if (IsItem(index)) InvalidateRect(GetCellRect(index));
}

Rect CIconListCtrl::GetCellRect(int index) const {
    if (index < 0) return {};
    const int row = index / kCellsPerRow;
    const int column = index - row * kCellsPerRow;
    const int width = GetColumnWidth(0);
    const int left = column * width;
    const int top = (row - TopIndex()) * RowHeight();
    return Rect(left, top, left + width - 7, top + kCellHeight);
}

Rect CIconListCtrl::GetItemLabelRect(int index) const {
    const Rect cell = GetCellRect(index);
    return Rect(cell.left + 1, cell.bottom - 15, cell.right - 1, cell.bottom - 1);
}

Rect CIconListCtrl::GetDeleteButtonRect(const Rect& cell) const {
    return Rect(cell.right - deleteButton_.width(), cell.top, cell.right, cell.top + deleteButton_.height());
}

Rect CIconListCtrl::GetPictureRect(int index) const {
    const Rect cell = GetCellRect(index);
    return Rect(cell.left + 1, cell.top + 1, cell.right - 1, GetItemLabelRect(index).top - 1);
}

int CIconListCtrl::HitTest(int x, int y, int mode) {
    const Point point{x, y};
    const int row = RowAt(x, y);
    for (int index = row * kCellsPerRow; row >= 0 && index < (row + 1) * kCellsPerRow && IsItem(index); ++index) {
        const Rect cell = GetCellRect(index);
        if (mode == 0 && delegate_) {
            if (items_[static_cast<size_t>(index)].deletable && GetDeleteButtonRect(cell).Contains(point)) {
                delegate_->OnDeleteItem(index, *this);
                return 0;
            }
            if (GetItemLabelRect(index).Contains(point)) {
                delegate_->OnLabelClick(index, *this);
                return 0;
            }
        }
        if (!cell.Contains(point)) continue;
        if (mode == 0 || mode == 1) {
            SetCurSel(index);
            if (mode == 0 && delegate_) delegate_->OnItemActivate(index, *this);
            return 1;
        }
        if (index != hovered_) {
            RedrawItem(hovered_);
            hovered_ = index;
            RedrawItem(hovered_);
            QToolTip::hideText();
        }
        return 1;
    }
    if (mode == 2 && hovered_ != -1) {
        RedrawItem(hovered_);
        hovered_ = -1;
    }
    return mode == 1 ? 2 : -1;
}

void CIconListCtrl::OnLeftButtonDown(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    HitTest(point.x(), point.y(), 0);
    QWidget* focus = QApplication::focusWidget();
    if (focus != this && !isAncestorOf(focus)) setFocus(Qt::MouseFocusReason);
}

void CIconListCtrl::OnRightButtonDown(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int result = HitTest(point.x(), point.y(), 1);
    // Focused before the menu: a command of it may hand the focus on (an in-place editor).
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if ((result == 1 || result == 2) && delegate_)
        ShowMenuAtCursor(delegate_->GetContextMenu(result == 1 ? selected_ : -1, *this));
}

void CIconListCtrl::OnMouseMove(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    HitTest(point.x(), point.y(), 2);
    std::optional<QCursor> cursor = delegate_ ? delegate_->GetItemCursor(hovered_) : std::nullopt;
    viewport()->setCursor(cursor ? *cursor : QCursor(Qt::ArrowCursor));
}

void CIconListCtrl::OnMouseLeave() {
    if (hovered_ == -1) return;
    RedrawItem(hovered_);
    hovered_ = -1;
}

QString CIconListCtrl::tooltipAt(QPoint) const {
    return IsItem(hovered_) ? items_[static_cast<size_t>(hovered_)].tooltip.left(1023) : QString();
}

void CIconListCtrl::keyPressEvent(QKeyEvent* event) {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    const int count = GetItemCount();
    if (count == 0) return;
    const int selected = selected_;
    switch (event->key()) {
        case Qt::Key_Space:
            if (delegate_ && IsItem(selected)) delegate_->OnItemActivate(selected, *this);
            break;
        case Qt::Key_Delete:
            if (delegate_ && IsItem(selected)) delegate_->OnDeleteItem(selected, *this);
            break;
        case Qt::Key_Left:
            if (selected > 0) SetCurSel(selected - 1);
            break;
        case Qt::Key_Right:
            if (selected + 1 < count) SetCurSel(selected + 1);
            break;
        case Qt::Key_Up: SetCurSel(selected - kCellsPerRow >= 0 ? selected - kCellsPerRow : 0); break;
        case Qt::Key_Down: SetCurSel(selected + kCellsPerRow < count ? selected + kCellsPerRow : count - 1); break;
        case Qt::Key_Home: SetCurSel(0); break;
        case Qt::Key_End: SetCurSel(count - 1); break;
        default: event->ignore(); break;
    }
}

void CIconListCtrl::focusInEvent(QFocusEvent*) { RedrawItem(selected_); }

void CIconListCtrl::focusOutEvent(QFocusEvent*) { RedrawItem(selected_); }

void CIconListCtrl::PaintUnit(Dc& dc, int index, const Rect& cell) {
    const Item& item = items_[static_cast<size_t>(index)];
    dc.FillSolidRect(cell, 0xFFFFFF);
    const COLORREF outline = index != selected_ ? kOtherPen : hasFocus() ? kSelectedFocusPen : kSelectedPen;
    dc.SelectPen(Pen{PS_SOLID, 1, outline});
    dc.SelectBrush(Brush::Null());
    dc.Rectangle(cell);
    const Rect label = GetItemLabelRect(index);
    dc.FillSolidRect(label, index == hovered_ ? kHoveredStrip : item.checked ? kCheckedStrip : kOtherStrip);
    if (delegate_) delegate_->DrawItemPicture(index, *this, dc, GetPictureRect(index));
    if (item.checked) dc.DrawImage(checkedMark_, cell.left, cell.top);
    if (item.deletable) dc.DrawImage(deleteButton_, cell.right - deleteButton_.width(), cell.top);
    Rect text = label;
    text.Deflate(3, 0, 3, 0);
    const COLORREF oldColour = dc.SetTextColor(0x000000);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    LogFont font = labelFont_;
    dc.SelectFont(font);
    while (dc.GetTextExtent(item.label).cx > text.Width() && font.height < -kSmallestLabelPixels) {
        ++font.height;  // heights are negative: one pixel smaller
        dc.SelectFont(font);
    }
    dc.DrawText(item.label, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}
