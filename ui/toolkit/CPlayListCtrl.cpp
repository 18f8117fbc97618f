#include "ui/toolkit/CPlayListCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/paint/Dc.h"
#include "ui/toolkit/ControlFont.h"
#include "ui/toolkit/SkinImages.h"
#include "ui/toolkit/SysColors.h"

namespace {

constexpr const char* kImageNames[] = {"progressLeft", "progressRight", "progressEmpty", "progressFull",
                                       "timeDown",     "close_normal",  "close_over",    "close_push",
                                       "selected",     "ico_camera",    "ico_video",     "ico_image",
                                       "ico_blank",    "ico_desktop"};

// A row's texts are names and times as they are spelled: an ampersand is no mnemonic mark.
constexpr unsigned kRowTextFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

int Centred(int top, int height, int inner) { return top + (height - inner) / 2; }

}  // namespace

CPlayListCtrl::CPlayListCtrl(QWidget* parent)
    : RowListBase(parent), nameFont_(ControlFont(-11, FW_NORMAL)),
      activeFont_(ControlFont(-11, FW_BOLD)),
      timeFont_(ControlFont(-11, FW_NORMAL)) {}

CPlayListCtrl::~CPlayListCtrl() = default;

void CPlayListCtrl::Initialize(const std::string& skinFolder) {
    InsertColumn(0, "Text", kTextWidth);
    InsertColumn(1, "Progress", 100);
    InsertColumn(2, "Time", 63);
    InsertColumn(3, "Close", 15);
    for (int i = 0; i < kImageCount; ++i) images_[static_cast<size_t>(i)] = SkinImages::LoadFromSkin(skinFolder, kImageNames[i]);
    active_ = 0;
    hoveredRow_ = -1;
    hoveredZone_ = kNoZone;
    MeasureItem();
}

int CPlayListCtrl::MeasureItem() {
    SetRowHeight(kRowHeight);
    return kRowHeight;
}

void CPlayListCtrl::SetActiveItem(int index) {
    if (index < -1 || index >= GetRowCount() || index == active_) return;
    InvalidateRect(GetRowRect(active_));
    active_ = index;
    InvalidateRect(GetRowRect(active_));
}

void CPlayListCtrl::SetItemToolTip(int index, const QString& text) {
    if (index >= 0 && index < static_cast<int>(tooltips_.size())) tooltips_[static_cast<size_t>(index)] = text;
}

Rect CPlayListCtrl::GetTimeRect(int row) const {
    const Rect rowRect = GetRowRect(row);
    const int left = rowRect.left + GetColumnWidth(0) + GetColumnWidth(1);
    return Rect(left, rowRect.top, left + GetColumnWidth(2), rowRect.bottom);
}

Rect CPlayListCtrl::GetCloseButtonRect(int row) const {
    const Rect rowRect = GetRowRect(row);
    const QImage& close = images_[kCloseNormal];
    const int columnLeft = rowRect.left + GetColumnWidth(0) + GetColumnWidth(1) + GetColumnWidth(2);
    const int left = columnLeft + (GetColumnWidth(3) - close.width()) / 2;
    const int top = Centred(rowRect.top, rowRect.Height(), close.height());
    return Rect::FromSize(left, top, close.width(), close.height());
}

int CPlayListCtrl::HitTest(int x, int y) const {
    const int row = RowAt(x, y);
    if (row < 0) return kNoZone;
    Rect close = GetCloseButtonRect(row);
    if (!close.IsEmpty()) close.Inflate(0, 5);
    if (close.Contains(Point{x, y})) return kCloseZone;
    if (GetTimeRect(row).Contains(Point{x, y})) return kTimeZone;
    return kRowZone;
}

double CPlayListCtrl::ProgressFraction(const QString& text) {
    const std::string bytes = text.toStdString();
    const double percent = std::strtod(bytes.c_str(), nullptr);
    if (!std::isfinite(percent) && !std::isinf(percent)) return 0.0;
    return std::clamp(percent, 0.0, 100.0) / 100.0;
}

void CPlayListCtrl::OnMouseMove(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int zone = HitTest(point.x(), point.y());
    const int row = zone == kNoZone ? -1 : RowAt(point.x(), point.y());
    if (row != hoveredRow_ || zone != hoveredZone_) {
        InvalidateRect(GetRowRect(hoveredRow_));
        InvalidateRect(GetRowRect(row));
        QToolTip::hideText();
    }
    hoveredRow_ = row;
    hoveredZone_ = zone;
}

void CPlayListCtrl::OnMouseLeave() {
    if (hoveredRow_ == -1) return;
    InvalidateRect(GetRowRect(hoveredRow_));
    hoveredRow_ = -1;
    hoveredZone_ = kNoZone;
}

QString CPlayListCtrl::tooltipAt(QPoint) const {
    if (hoveredRow_ < 0 || hoveredZone_ != kRowZone) return {};
    if (hoveredRow_ >= 0 && hoveredRow_ < static_cast<int>(tooltips_.size()) &&
        !tooltips_[static_cast<size_t>(hoveredRow_)].isEmpty())
        return tooltips_[static_cast<size_t>(hoveredRow_)];
    return GetRowText(hoveredRow_, 0).left(1023);
}

void CPlayListCtrl::OnLeftButtonDown(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (HitTest(point.x(), point.y()) == kCloseZone) {
        emit rowClicked(RowAt(point.x(), point.y()), point);
        return;
    }
    RowListBase::OnLeftButtonDown(event);
}

void CPlayListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        RowListBase::keyPressEvent(event);
        return;
    }
    const int row = GetSelectedRow();
    if (row < 0) return;
    const Rect rect = GetRowRect(row);
    emit rowDoubleClicked(row, QPoint(rect.left, rect.top));
}

// Tooltips belong to their rows: rows behind an inserted or deleted one take theirs along.
// Only those rows are touched, so appending a row or removing the last costs no walk.
void CPlayListCtrl::OnRowInserted(int row) {
    tooltips_.insert(tooltips_.begin() + std::min<size_t>(static_cast<size_t>(row), tooltips_.size()), QString());
    const int narrowed = kTextWidth - SysColors::GetSystemMetrics(SM_CYVSCROLL);
    if ((GetRowCount() - 1) * kRowHeight >= ClientHeight() && GetColumnWidth(0) != narrowed)
        SetColumnWidth(0, narrowed);
}

void CPlayListCtrl::OnRowDeleting(int row) {
    if (row >= 0 && row < static_cast<int>(tooltips_.size())) tooltips_.erase(tooltips_.begin() + row);
    if ((GetRowCount() - 1) * kRowHeight < ClientHeight() && GetColumnWidth(0) != kTextWidth)
        SetColumnWidth(0, kTextWidth);
}

Rect CPlayListCtrl::PaintUnitRect(int row) const {
    Rect rect = GetRowRect(row);
    rect.bottom -= 1;
    return rect;
}

const QImage& CPlayListCtrl::KindIcon(intptr_t data) const {
    static const QImage none;
    const intptr_t kind = data >= kEditable ? data - kEditable : data;
    static constexpr Image kIcons[] = {kIcoCamera, kIcoVideo, kIcoImage, kIcoDesktop, kIcoBlank};
    return kind >= 0 && kind <= 4 ? images_[kIcons[kind]] : none;
}

void CPlayListCtrl::PaintUnit(Dc& dc, int row, const Rect& rect) {
    const bool focusedSelected = FocusedSelected(row);
    if (focusedSelected) {
        dc.FrameRect(rect, kFocusOutline);
        Rect inner = rect;
        inner.Deflate(1, 1);
        dc.FillSolidRect(inner, kFocusFill);
    } else {
        dc.FillSolidRect(rect, row % 2 == 0 ? 0xFFFFFF : kOddRow);
    }
    const intptr_t data = GetRowData(row);
    const QImage& icon = KindIcon(data);
    const int iconHeight = images_[kIcoCamera].height();
    if (!icon.isNull())
        dc.DrawImage(icon, Rect::FromSize(rect.left + 15, Centred(rect.top, rect.Height(), iconHeight), icon.width(), iconHeight));

    const bool active = row == active_;
    if (active) {
        const QImage& mark = images_[kSelected];
        dc.DrawImage(mark, rect.left + 5, Centred(rect.top, rect.Height(), mark.height()));
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(active ? kActiveName : 0x000000);
    dc.SelectFont(active ? activeFont_ : nameFont_);
    Rect name(rect.left + 36, rect.top, rect.left + GetColumnWidth(0), rect.bottom);
    dc.DrawText(GetRowText(row, 0).left(1023), name, kRowTextFormat);

    if (active) PaintProgress(dc, row, rect);
    if (data >= kEditable) PaintTimeCell(dc, row, rect, focusedSelected);

    Rect time = GetTimeRect(row);
    time.bottom = rect.bottom;
    time.left += 3;
    dc.SetTextColor(0x000000);
    dc.SelectFont(timeFont_);
    dc.DrawText(GetRowText(row, 2).left(1023), time, kRowTextFormat);

    const bool closeHovered = row == hoveredRow_ && hoveredZone_ == kCloseZone;
    dc.DrawImage(images_[closeHovered ? kCloseOver : kCloseNormal], GetCloseButtonRect(row));
}

void CPlayListCtrl::PaintProgress(Dc& dc, int row, const Rect& rect) {
    const QImage& left = images_[kProgressLeft];
    const QImage& right = images_[kProgressRight];
    const int bandLeft = rect.left + GetColumnWidth(0) + 5;
    const int bandRight = rect.left + GetColumnWidth(0) + GetColumnWidth(1) - 5;
    const int height = left.height();
    const int top = Centred(rect.top, rect.Height(), height);
    const double fraction = ProgressFraction(GetRowText(row, 1));
    const int free = bandRight - bandLeft - left.width() - right.width();
    const int full = std::max(0, static_cast<int>(free * fraction));
    dc.DrawImage(left, Rect::FromSize(bandLeft, top, left.width(), height));
    dc.DrawImage(images_[kProgressFull], Rect::FromSize(bandLeft + left.width(), top, full, height));
    dc.DrawImage(images_[kProgressEmpty],
                 Rect::FromSize(bandLeft + left.width() + full, top, free - full + right.width(), height));
    dc.DrawImage(right, Rect::FromSize(bandRight - right.width(), top, right.width(), height));
}

void CPlayListCtrl::PaintTimeCell(Dc& dc, int row, const Rect& rect, bool focusedSelected) {
    const COLORREF colour = row == hoveredRow_ && hoveredZone_ == kTimeZone ? kTimeHover
                            : focusedSelected                               ? kTimeFocused
                            : row % 2 == 0                                  ? kTimeEven
                                                                            : kTimeOdd;
    Rect time = GetTimeRect(row);
    time.top = rect.top;
    time.bottom = rect.bottom;
    if (focusedSelected) {
        time.top += 1;
        time.bottom -= 2;
    }
    dc.FillSolidRect(Rect(time.left, time.top, time.right - 14, time.bottom), colour);
    const Rect strip(time.right - 13, time.top, time.right, time.bottom);
    dc.FillSolidRect(strip, colour);
    const QImage& mark = images_[kTimeDown];
    dc.DrawImage(mark, strip.left + (strip.Width() - mark.width()) / 2, Centred(strip.top, strip.Height(), mark.height()));
}
