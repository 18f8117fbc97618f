#include "ui/toolkit/RowListBase.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/ToolTipEvent.h"

RowListBase::RowListBase(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
}

RowListBase::~RowListBase() = default;

int RowListBase::InsertColumn(int column, const QString& heading, int width) {
    column = std::clamp(column, 0, GetColumnCount());
    columns_.insert(columns_.begin() + column, Column{heading, width});
    for (RowData& row : rows_)
        if (static_cast<int>(row.texts.size()) > column) row.texts.insert(row.texts.begin() + column, QString());
    InvalidateAll();
    return column;
}

int RowListBase::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? columns_[static_cast<size_t>(column)].width : 0;
}

void RowListBase::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return;
    columns_[static_cast<size_t>(column)].width = width;
    InvalidateAll();
}

int RowListBase::TotalColumnWidth() const {
    int total = 0;
    for (const Column& column : columns_) total += column.width;
    return total;
}

int RowListBase::InsertRow(int row, const QString& text) {
    if (row < 0) return -1;
    row = std::min(row, GetRowCount());
    RowData data;
    // Room for every column's text at once: a list of thousands fills each row's columns next.
    data.texts.reserve(static_cast<size_t>(std::max(1, GetColumnCount())));
    data.texts.push_back(text);
    rows_.insert(rows_.begin() + row, std::move(data));
    if (selected_ >= row) ++selected_;
    UpdateScrollRange();
    OnRowInserted(row);
    InvalidateAll();
    return row;
}

bool RowListBase::DeleteRow(int row) {
    if (row < 0 || row >= GetRowCount()) return false;
    OnRowDeleting(row);
    rows_.erase(rows_.begin() + row);
    if (selected_ == row) selected_ = -1;
    else if (selected_ > row) --selected_;
    UpdateScrollRange();
    InvalidateAll();
    return true;
}

void RowListBase::DeleteAllRows() {
    RangeHold hold(*this);
    while (GetRowCount() > 0) DeleteRow(GetRowCount() - 1);
    selected_ = -1;
}

QString RowListBase::GetRowText(int row, int column) const {
    if (row < 0 || row >= GetRowCount() || column < 0) return {};
    const auto& texts = rows_[static_cast<size_t>(row)].texts;
    return column < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(column)] : QString();
}

void RowListBase::SetRowText(int row, int column, const QString& text) {
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= std::max(1, GetColumnCount())) return;
    auto& texts = rows_[static_cast<size_t>(row)].texts;
    if (static_cast<int>(texts.size()) <= column) texts.resize(static_cast<size_t>(column) + 1);
    texts[static_cast<size_t>(column)] = text;
    if (rangeHolds_ == 0) InvalidateRect(GetRowRect(row));
}

intptr_t RowListBase::GetRowData(int row) const {
    return row >= 0 && row < GetRowCount() ? rows_[static_cast<size_t>(row)].data : 0;
}

void RowListBase::SetRowData(int row, intptr_t data) {
    if (row < 0 || row >= GetRowCount()) return;
    rows_[static_cast<size_t>(row)].data = data;
    if (rangeHolds_ == 0) InvalidateRect(GetRowRect(row));
}

void RowListBase::SetRowHeight(int height) {
    rowHeight_ = std::max(1, height);
    UpdateScrollRange();
    InvalidateAll();
}

void RowListBase::SelectRow(int row) {
    if (row < -1 || row >= GetRowCount() || row == selected_) return;
    InvalidateRect(GetRowRect(selected_));
    selected_ = row;
    InvalidateRect(GetRowRect(selected_));
    emit selectionChanged(row);
}

int RowListBase::TopIndex() const { return verticalScrollBar()->value(); }

int RowListBase::ClientHeight() const { return contentsRect().height(); }

int RowListBase::VisibleRowCount() const { return std::max(1, ClientHeight() / rowHeight_); }

void RowListBase::EnsureRowVisible(int row) {
    if (row < 0 || row >= GetRowCount()) return;
    if (row < TopIndex()) verticalScrollBar()->setValue(row);
    else if (row >= TopIndex() + VisibleRowCount()) verticalScrollBar()->setValue(row - VisibleRowCount() + 1);
}

void RowListBase::UpdateScrollRange() {
    if (rangeHolds_ > 0) return;
    const int visible = VisibleRowCount();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, GetRowCount() - visible));
}

Rect RowListBase::GetRowRect(int row) const {
    if (row < 0 || row >= GetRowCount()) return {};
    return Rect::FromSize(0, (row - TopIndex()) * rowHeight_, TotalColumnWidth(), rowHeight_);
}

int RowListBase::RowAt(int x, int y) const {
    if (y < 0 || x < 0 || x >= TotalColumnWidth()) return -1;
    const int row = TopIndex() + y / rowHeight_;
    return row < GetRowCount() ? row : -1;
}

Rect RowListBase::ClientRect() const { return Rect(0, 0, viewport()->width(), viewport()->height()); }

void RowListBase::InvalidateRect(const Rect& rect) {
    if (rangeHolds_ == 0 && !rect.IsEmpty()) viewport()->update(ToQRect(rect));
}

void RowListBase::InvalidateAll() {
    if (rangeHolds_ == 0) viewport()->update();
}

void RowListBase::WatchEditor(QWidget* editor) {
    if (editor) editor->installEventFilter(this);
}

bool RowListBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
        QPointer<QWidget> editor(static_cast<QWidget*>(watched));
        QTimer::singleShot(0, this, [this, editor] { emit editorFocusLost(editor.data()); });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void RowListBase::ShowMenuAtCursor(std::unique_ptr<QMenu> menu) {
    if (!menu) return;
    QAction* chosen = menu->exec(QCursor::pos());
    const QVariant id = chosen ? chosen->data() : QVariant();
    menu.reset();
    if (id.isValid()) emit menuCommand(id.toInt());
}

MemoryDc& RowListBase::UnitDc(int width, int height) {
    if (!unitDc_ || unitDc_->Width() != width || unitDc_->Height() != height)
        unitDc_ = std::make_unique<MemoryDc>(width, height);
    return *unitDc_;
}

void RowListBase::paintEvent(QPaintEvent* event) {
    Dc target(viewport());
    const QRegion& region = event->region();
    QRegion outside = region;
    const int units = PaintUnitCount();
    paintCounts_.resize(static_cast<size_t>(units), 0);
    const QRect client = viewport()->rect();
    for (int unit = 0; unit < units; ++unit) {
        const Rect rect = PaintUnitRect(unit);
        const QRect area = ToQRect(rect);
        if (rect.IsEmpty() || !area.intersects(client) || !region.intersects(area)) continue;
        outside -= area;
        MemoryDc& dc = UnitDc(rect.Width(), rect.Height());
        dc.SaveDC();
        dc.SetViewportOrg(Point{-rect.left, -rect.top});
        PaintUnit(dc, unit, rect);
        dc.RestoreDC();
        target.Painter().drawImage(QPoint(rect.left, rect.top), dc.GetImage());
        ++paintCounts_[static_cast<size_t>(unit)];
    }
    const COLORREF background = BackgroundColour();
    if (background == kNoBackground) return;
    for (const QRect& rest : outside) target.FillSolidRect(FromQRect(rest), background);
}

bool RowListBase::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (pressed_ && pressRow_ >= 0 && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
                pressed_ = false;
                OnBeginDrag(pressRow_, pressPoint_);
            }
            OnMouseMove(mouse);
            return true;
        }
        case QEvent::Leave:
            OnMouseLeave();
            return true;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = true;
                pressPoint_ = mouse->position().toPoint();
                pressRow_ = RowAt(pressPoint_.x(), pressPoint_.y());
                OnLeftButtonDown(mouse);
            } else if (mouse->button() == Qt::RightButton) {
                OnRightButtonDown(mouse);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = false;
                OnLeftButtonUp(mouse);
            }
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) OnLeftButtonDoubleClick(mouse);
            return true;
        }
        case QEvent::UngrabMouse:
            OnCaptureLost();
            return true;
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            ShowToolTipFor(*help, tooltipAt(help->pos()), viewport());
            return true;
        }
        default:
            return QAbstractScrollArea::viewportEvent(event);
    }
}

void RowListBase::OnMouseMove(QMouseEvent*) {}

void RowListBase::OnLeftButtonDown(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point.x(), point.y());
    if (row >= 0) SelectRow(row);
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    emit rowClicked(row, point);
}

void RowListBase::OnLeftButtonDoubleClick(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    emit rowDoubleClicked(RowAt(point.x(), point.y()), point);
}

void RowListBase::keyPressEvent(QKeyEvent* event) {
    const int count = GetRowCount();
    int row = selected_;
    switch (event->key()) {
        case Qt::Key_Up: row = std::max(0, selected_ - 1); break;
        case Qt::Key_Down: row = std::min(count - 1, selected_ + 1); break;
        case Qt::Key_Home: row = 0; break;
        case Qt::Key_End: row = count - 1; break;
        case Qt::Key_PageUp: row = std::max(0, selected_ - VisibleRowCount()); break;
        case Qt::Key_PageDown: row = std::min(count - 1, selected_ + VisibleRowCount()); break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (count == 0) return;
    SelectRow(row);
    EnsureRowVisible(row);
}

void RowListBase::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void RowListBase::scrollContentsBy(int, int) { InvalidateAll(); }

void RowListBase::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    InvalidateAll();
}

void RowListBase::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateAll();
}
