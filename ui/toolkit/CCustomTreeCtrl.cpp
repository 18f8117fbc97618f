#include "ui/toolkit/CCustomTreeCtrl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/ControlFont.h"
#include "ui/toolkit/SkinImages.h"
#include "ui/toolkit/ToolTipEvent.h"

namespace {

constexpr const char* kGroupImageNames[] = {"group_left",          "group_center",          "group_right",
                                            "group_tr",            "group_tr_expanded",     "group_left_selected",
                                            "group_center_selected", "group_right_selected", "group_tr_selected",
                                            "group_tr_expanded_selected"};
constexpr unsigned kRowTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

}  // namespace

CCustomTreeCtrl::CCustomTreeCtrl(QWidget* parent)
    : QAbstractScrollArea(parent), groupFont_(ControlFont(-11, FW_BOLD)), entryFont_(ControlFont(-11, FW_NORMAL)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

CCustomTreeCtrl::~CCustomTreeCtrl() = default;

void CCustomTreeCtrl::LoadSkin(const std::string& skinFolder) {
    for (size_t i = 0; i < groupImages_.size(); ++i) groupImages_[i] = SkinImages::LoadFromSkin(skinFolder, kGroupImageNames[i]);
    groupFont_ = ControlFont(-11, FW_BOLD);
    entryFont_ = ControlFont(-11, FW_NORMAL);
    viewport()->update();
}

std::vector<std::unique_ptr<CCustomTreeItem>>& CCustomTreeCtrl::SiblingsOf(HTREEITEM parent) {
    return parent ? parent->children : roots_;
}

HTREEITEM CCustomTreeCtrl::InsertItem(const QString& text, HTREEITEM parent, int height, uint32_t param) {
    auto item = std::make_unique<CCustomTreeItem>();
    item->text = text;
    item->param = param;
    item->height = std::max(1, height);
    item->parent = parent;
    HTREEITEM handle = item.get();
    SiblingsOf(parent).push_back(std::move(item));
    UpdateScrollRange();
    viewport()->update();
    return handle;
}

void CCustomTreeCtrl::DeleteItem(HTREEITEM item) {
    if (!item) return;
    for (HTREEITEM at = selected_; at; at = at->parent)
        if (at == item) SelectItem(nullptr);
    for (HTREEITEM at = hovered_; at; at = at->parent)
        if (at == item) hovered_ = nullptr;
    auto& siblings = SiblingsOf(item->parent);
    std::erase_if(siblings, [&](const std::unique_ptr<CCustomTreeItem>& child) { return child.get() == item; });
    UpdateScrollRange();
    viewport()->update();
}

void CCustomTreeCtrl::DeleteAllItems() {
    SelectItem(nullptr);
    hovered_ = nullptr;
    roots_.clear();
    UpdateScrollRange();
    viewport()->update();
}

HTREEITEM CCustomTreeCtrl::GetRootItem() const { return roots_.empty() ? nullptr : roots_.front().get(); }

HTREEITEM CCustomTreeCtrl::GetChildItem(HTREEITEM item) const {
    return item && !item->children.empty() ? item->children.front().get() : nullptr;
}

HTREEITEM CCustomTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    if (!item) return nullptr;
    const auto& siblings = item->parent ? item->parent->children : roots_;
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].get() == item) return siblings[i + 1].get();
    return nullptr;
}

HTREEITEM CCustomTreeCtrl::GetParentItem(HTREEITEM item) const { return item ? item->parent : nullptr; }

QString CCustomTreeCtrl::GetItemText(HTREEITEM item) const { return item ? item->text : QString(); }

void CCustomTreeCtrl::SetItemText(HTREEITEM item, const QString& text) {
    if (!item) return;
    item->text = text;
    InvalidateItem(item);
}

bool CCustomTreeCtrl::ItemHasChildren(HTREEITEM item) const { return item && !item->children.empty(); }

bool CCustomTreeCtrl::IsExpanded(HTREEITEM item) const { return item && item->expanded; }

void CCustomTreeCtrl::Expand(HTREEITEM item, int code) {
    if (!item) return;
    item->expanded = code == TVE_TOGGLE ? !item->expanded : code == TVE_EXPAND;
    UpdateScrollRange();
    viewport()->update();
}

void CCustomTreeCtrl::SelectItem(HTREEITEM item) {
    // A selected row is a shown row: its collapsed group opens (as the user's place, the
    // owner records only the selections it can see).
    if (item) EnsureVisible(item);
    HTREEITEM old = selected_;
    InvalidateItem(old);
    selected_ = item;
    InvalidateItem(item);
    emit selectionChanged(old, item);
}

void CCustomTreeCtrl::EnsureVisible(HTREEITEM item) {
    for (HTREEITEM at = item ? item->parent : nullptr; at; at = at->parent) at->expanded = true;
    UpdateScrollRange();
    const Rect rect = GetItemRect(item);
    if (rect.IsEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    if (rect.top < 0) bar->setValue(bar->value() + rect.top);
    else if (rect.bottom > viewport()->height()) bar->setValue(bar->value() + rect.bottom - viewport()->height());
    viewport()->update();
}

void CCustomTreeCtrl::SetItemData(HTREEITEM item, uint32_t value) {
    if (item) item->param = (value << 1) | (item->param & 1u);
}

uint32_t CCustomTreeCtrl::GetItemData(HTREEITEM item) const { return item ? item->param >> 1 : 0; }

uint32_t CCustomTreeCtrl::GetItemParam(HTREEITEM item) const { return item ? item->param : 0; }

bool CCustomTreeCtrl::IsItemMarked(HTREEITEM item) const { return item && (item->param & 1u); }

void CCustomTreeCtrl::SetItemMarked(HTREEITEM item, bool marked) {
    if (!item || IsItemMarked(item) == marked) return;
    item->param = marked ? item->param | 1u : item->param & ~1u;
    InvalidateItem(item);
}

void CCustomTreeCtrl::UnmarkAll() {
    for (auto& root : roots_) {
        SetItemMarked(root.get(), false);
        for (auto& child : root->children) SetItemMarked(child.get(), false);
    }
}

std::vector<CCustomTreeCtrl::Row> CCustomTreeCtrl::ShownRows() const {
    std::vector<Row> rows;
    int y = -verticalScrollBar()->value();
    const int width = viewport()->width();
    auto walk = [&](auto& self, const std::vector<std::unique_ptr<CCustomTreeItem>>& items, int level) -> void {
        for (const auto& item : items) {
            rows.push_back(Row{item.get(), level, Rect::FromSize(0, y, width, item->height)});
            y += item->height;
            if (item->expanded) self(self, item->children, level + 1);
        }
    };
    walk(walk, roots_, 0);
    return rows;
}

Rect CCustomTreeCtrl::GetItemRect(HTREEITEM item) const {
    for (const Row& row : ShownRows())
        if (row.item == item) return row.rect;
    return {};
}

HTREEITEM CCustomTreeCtrl::HitTest(QPoint point, unsigned* flags) const {
    unsigned found = 0;
    const QRect client = viewport()->rect();
    const int right = client.x() + client.width();
    const int bottom = client.y() + client.height();
    if (point.x() < client.x()) found |= TVHT_TOLEFT;
    if (point.x() > right) found |= TVHT_TORIGHT;
    if (point.y() < client.y()) found |= TVHT_ABOVE;
    if (point.y() > bottom) found |= TVHT_BELOW;
    HTREEITEM item = nullptr;
    if (found == 0) {
        for (const Row& row : ShownRows())
            if (row.rect.Contains(Point{point.x(), point.y()})) {
                item = row.item;
                found = TVHT_ONITEMLABEL;
                break;
            }
        if (!item) found = TVHT_NOWHERE;
    }
    if (flags) *flags = found;
    return item;
}

QString CCustomTreeCtrl::tooltipAt(QPoint point) const {
    HTREEITEM item = HitTest(point, nullptr);
    if (!item) return {};
    const QString text = item->text.left(1023);
    return text.size() > 30 ? text : QString();
}

void CCustomTreeCtrl::InvalidateItem(HTREEITEM item) {
    const Rect rect = GetItemRect(item);
    if (!rect.IsEmpty()) viewport()->update(ToQRect(rect));
}

void CCustomTreeCtrl::UpdateScrollRange() {
    int total = 0;
    auto walk = [&](auto& self, const std::vector<std::unique_ptr<CCustomTreeItem>>& items) -> void {
        for (const auto& item : items) {
            total += item->height;
            if (item->expanded) self(self, item->children);
        }
    };
    walk(walk, roots_);
    const int page = contentsRect().height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(21);
    verticalScrollBar()->setRange(0, std::max(0, total - page));
}

int CCustomTreeCtrl::PaintCount(HTREEITEM item) const { return item ? item->paintCount : 0; }

void CCustomTreeCtrl::ResetPaintCounts() {
    auto walk = [&](auto& self, std::vector<std::unique_ptr<CCustomTreeItem>>& items) -> void {
        for (auto& item : items) {
            item->paintCount = 0;
            self(self, item->children);
        }
    };
    walk(walk, roots_);
}

void CCustomTreeCtrl::OnMouseMove(QPoint point) {
    HTREEITEM item = HitTest(point, nullptr);
    if (item == hovered_) return;
    InvalidateItem(item);
    InvalidateItem(hovered_);
    hovered_ = item;
}

void CCustomTreeCtrl::OnClick(QPoint point) {
    HTREEITEM item = HitTest(point, nullptr);
    if (!item) return;
    if (ItemHasChildren(item)) Expand(item, item->expanded ? TVE_COLLAPSE : TVE_EXPAND);
    if (item == selected_) SelectItem(nullptr);
    SelectItem(item);
    viewport()->update();
}

bool CCustomTreeCtrl::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
            OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::Leave:
            if (hovered_) {
                InvalidateItem(hovered_);
                hovered_ = nullptr;
            }
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) OnClick(mouse->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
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

void CCustomTreeCtrl::paintEvent(QPaintEvent* event) {
    Dc target(viewport());
    QRegion outside = event->region();
    for (const Row& row : ShownRows()) {
        const QRect area = ToQRect(row.rect);
        if (!event->region().intersects(area)) continue;
        outside -= area;
        MemoryDc dc(row.rect.Width(), row.rect.Height());
        dc.SetViewportOrg(Point{-row.rect.left, -row.rect.top});
        PaintRow(dc, row);
        target.Painter().drawImage(QPoint(row.rect.left, row.rect.top), dc.GetImage());
        ++row.item->paintCount;
    }
    for (const QRect& rest : outside) target.FillSolidRect(FromQRect(rest), 0xFFFFFF);
}

void CCustomTreeCtrl::PaintRow(Dc& dc, const Row& row) {
    const bool highlighted = row.item == selected_ || IsItemMarked(row.item) || row.item == hovered_;
    const bool focused = row.item == selected_ && hasFocus();
    if (row.level == 0) {
        PaintGroupRow(dc, row, highlighted);
        if (focused) {
            Rect focus = row.rect;
            focus.Deflate(1, 1);
            dc.DrawFocusRect(focus);
        }
    } else {
        PaintEntryRow(dc, row, highlighted, focused);
    }
}

void CCustomTreeCtrl::PaintGroupRow(Dc& dc, const Row& row, bool highlighted) {
    const int s = highlighted ? 5 : 0;
    const Rect& rect = row.rect;
    const auto& images = groupImages_;
    dc.FillSolidRect(rect, 0xFFFFFF);
    auto draw = [&](int index, int left, int right) {
        dc.DrawImage(images[static_cast<size_t>(index)], Rect(left, rect.top, right, rect.bottom));
    };
    draw(s + 0, rect.left, rect.left + images[s + 0].width());
    int x = rect.left + images[s + 0].width();
    if (ItemHasChildren(row.item)) {
        const int mark = row.item->expanded ? s + 4 : s + 3;
        draw(mark, x, x + images[static_cast<size_t>(mark)].width());
        x += images[static_cast<size_t>(mark)].width();
    } else {
        x = rect.left;
    }
    const int rightStart = rect.right - images[static_cast<size_t>(s + 2)].width();
    draw(s + 1, x, rightStart);
    draw(s + 2, rightStart, rect.right);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kGroupLabel);
    dc.SelectFont(groupFont_);
    Rect label(x + 5, rect.top, rect.right, rect.bottom);
    dc.DrawText(row.item->text.left(1023), label, kRowTextFormat);
}

void CCustomTreeCtrl::PaintEntryRow(Dc& dc, const Row& row, bool highlighted, bool focused) {
    const Rect& rect = row.rect;
    if (highlighted && focused) {
        dc.SelectPen(Pen{PS_SOLID, 1, kEntryFrame});
        dc.SelectBrush(Brush::Solid(kEntryHighlight));
        dc.Rectangle(rect);
    } else if (highlighted) {
        dc.FillSolidRect(rect, kEntryHighlight);
        dc.SelectPen(Pen{PS_SOLID, 1, kEntryBackground});
        dc.SelectBrush(Brush::Null());
        dc.Rectangle(Rect(rect.left - 1, rect.top, rect.right + 1, rect.bottom));
    } else {
        dc.FillSolidRect(rect, kEntryBackground);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kEntryText);
    dc.SelectFont(entryFont_);
    Rect text(30, rect.top, rect.right, rect.bottom);
    dc.DrawText(row.item->text.left(1023), text, kRowTextFormat);
}

void CCustomTreeCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CCustomTreeCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void CCustomTreeCtrl::focusInEvent(QFocusEvent*) { InvalidateItem(selected_); }

void CCustomTreeCtrl::focusOutEvent(QFocusEvent*) { InvalidateItem(selected_); }
