#include "ui/toolkit/CSelectedEffectsList.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/ControlFont.h"
#include "ui/toolkit/SkinImages.h"
#include "ui/toolkit/SysColors.h"

namespace {

constexpr const char* kImageNames[] = {"delete_normal", "delete_over", "background_center", "background_left",
                                       "background_right"};
constexpr unsigned kRowTextFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

}  // namespace

CSelectedEffectsList::CSelectedEffectsList(QWidget* parent) : RowListBase(parent), font_(ControlFont(-12, FW_NORMAL)) {}

CSelectedEffectsList::~CSelectedEffectsList() = default;

void CSelectedEffectsList::Initialize(const std::string& skinFolder, CSelectedEffectsListDelegate* delegate) {
    dragging_ = false;
    draggedRow_ = -1;
    hovered_ = -1;
    delegate_ = delegate;
    InsertColumn(0, QString(), 0);
    for (int i = 0; i < kImageCount; ++i) images_[static_cast<size_t>(i)] = SkinImages::LoadFromSkin(skinFolder, kImageNames[i]);
    MeasureItem();
}

int CSelectedEffectsList::MeasureItem() {
    SetRowHeight(kRowHeight);
    return kRowHeight;
}

Rect CSelectedEffectsList::GetDeleteButtonRect(int row) const {
    const Rect rect = GetRowRect(row);
    return Rect(rect.left, rect.top, rect.left + images_[kDeleteNormal].width(), rect.bottom);
}

bool CSelectedEffectsList::IsPointOnDeleteButton(int x, int y) const {
    const int row = RowAt(x, y);
    return row >= 0 && GetDeleteButtonRect(row).Contains(Point{x, y});
}

// The rows' width: the list's, less the vertical scroll bar while the rows overflow.
int CSelectedEffectsList::ClientWidth() const {
    const bool overflow = GetRowCount() * kRowHeight > ClientHeight();
    return contentsRect().width() - (overflow ? SysColors::GetSystemMetrics(SM_CXVSCROLL) : 0);
}

void CSelectedEffectsList::OnRowInserted(int) { SetColumnWidth(0, ClientWidth()); }

void CSelectedEffectsList::OnRowDeleting(int) {
    if (GetRowCount() * kRowHeight > ClientHeight()) return;
    if (GetColumnWidth(0) != ClientWidth()) SetColumnWidth(0, ClientWidth());
}

QString CSelectedEffectsList::tooltipAt(QPoint) const {
    if (hovered_ < 0 || !delegate_) return {};
    QString text;
    delegate_->GetItemToolTip(text, hovered_);
    return text.left(503);
}

QImage CSelectedEffectsList::DragImage(int row) const {
    const Rect rect = GetRowRect(row);
    MemoryDc dc(rect.right, rect.Height());
    dc.FillSolidRect(Rect(0, 0, rect.right, rect.Height()), GetSysColor(COLOR_WINDOW));
    QString text;
    if (delegate_) delegate_->GetItemText(text, row);
    LogFont font = font_;
    font.quality = NONANTIALIASED_QUALITY;
    dc.SelectFont(font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    Rect textRect(rect.left, 0, rect.right, rect.Height());
    dc.DrawText(text, textRect, kRowTextFormat);
    return dc.GetImage().copy();
}

void CSelectedEffectsList::OnBeginDrag(int row, QPoint point) {
    dragging_ = false;
    if (delegate_ && !delegate_->CanDragItem(row)) return;
    const QImage image = DragImage(row);
    if (image.isNull()) return;
    dragImage_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragImage_->setPixmap(QPixmap::fromImage(image));
    dragImage_->resize(image.size());
    dragImage_->move(viewport()->mapToGlobal(point) - kDragHotSpot);
    dragImage_->show();
    setFocus(Qt::MouseFocusReason);
    viewport()->grabMouse();
    dragging_ = true;
    draggedRow_ = row;
}

QWidget* CSelectedEffectsList::DragImageWindow() const { return dragImage_.get(); }

bool CSelectedEffectsList::GrabLost() const { return dragging_ && QWidget::mouseGrabber() != viewport(); }

void CSelectedEffectsList::EndDrag() {
    dragImage_.reset();
    if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
    dragging_ = false;
    draggedRow_ = -1;
    InvalidateAll();
}

void CSelectedEffectsList::OnCaptureLost() {
    if (dragging_) EndDrag();
}

void CSelectedEffectsList::focusOutEvent(QFocusEvent* event) {
    if (GrabLost()) EndDrag();
    RowListBase::focusOutEvent(event);
}

void CSelectedEffectsList::OnMouseMove(QMouseEvent* event) {
    if (GrabLost()) EndDrag();
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point.x(), point.y());
    if (dragging_ && dragImage_) dragImage_->move(viewport()->mapToGlobal(point) - kDragHotSpot);
    if (row >= 0 && row != hovered_) {
        InvalidateRect(GetRowRect(hovered_));
        InvalidateRect(GetRowRect(row));
        hovered_ = row;
        QToolTip::hideText();
    } else if (row < 0 && hovered_ >= 0) {
        InvalidateRect(GetRowRect(hovered_));
        hovered_ = -1;
    }
}

void CSelectedEffectsList::OnMouseLeave() {
    if (hovered_ < 0) return;
    InvalidateRect(GetRowRect(hovered_));
    hovered_ = -1;
}

void CSelectedEffectsList::OnLeftButtonUp(QMouseEvent* event) {
    if (!dragging_) return;
    if (GrabLost()) {
        EndDrag();
        return;
    }
    const int from = draggedRow_;
    EndDrag();
    const QPoint point = event->position().toPoint();
    const int to = RowAt(point.x(), point.y());
    if (to >= 0 && to != from && delegate_) delegate_->MoveItem(from, to);
}

void CSelectedEffectsList::PaintUnit(Dc& dc, int row, const Rect& rect) {
    dc.FillSolidRect(rect, 0xFFFFFF);
    const QImage& left = images_[kBackgroundLeft];
    const QImage& right = images_[kBackgroundRight];
    dc.DrawImage(left, Rect::FromSize(rect.left, rect.top, left.width(), rect.Height()));
    dc.DrawImage(right, Rect::FromSize(rect.right - right.width(), rect.top, right.width(), rect.Height()));
    dc.DrawImage(images_[kBackgroundCenter],
                 Rect(rect.left + left.width(), rect.top, rect.right - right.width(), rect.bottom));
    const Rect button = GetDeleteButtonRect(row);
    if (delegate_) {
        QString text;
        delegate_->GetItemText(text, row);
        const COLORREF oldColour = dc.SetTextColor(kTextColour);
        const int oldMode = dc.SetBkMode(TRANSPARENT);
        dc.SelectFont(font_);
        Rect textRect(button.right + 5, rect.top, rect.right, rect.bottom);
        dc.DrawText(text, textRect, kRowTextFormat);
        dc.SetTextColor(oldColour);
        dc.SetBkMode(oldMode);
    }
    dc.DrawImage(images_[row == hovered_ ? kDeleteOver : kDeleteNormal], button);
    if (row == GetSelectedRow() && hasFocus()) dc.DrawFocusRect(rect);
}

void CSelectedEffectsList::SelectAndShowItem(int row) {
    SelectRow(row);
    if (GetSelectedRow() == row) EnsureRowVisible(row);
}
