#include "ui/toolkit/OwnerDrawItemDelegate.h"

#include <QWidget>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/OwnerDraw.h"

OwnerDrawItemDelegate::OwnerDrawItemDelegate(QWidget& combo, DrawItem drawItem)
    : QStyledItemDelegate(&combo), combo_(combo), drawItem_(std::move(drawItem)) {}

void OwnerDrawItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Dc dc(*painter);
    unsigned state = 0;
    if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
    drawItem_(dc, index.row(), FromQRect(option.rect), state);
}

QSize OwnerDrawItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    MemoryDc dc(1, 1);
    dc.SelectFont(QFontToLogFont(combo_.font()));
    return QSize(option.rect.width(), dc.GetTextMetrics().height);
}
