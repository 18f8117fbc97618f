#include "ui/toolkit/OwnerDrawItemDelegate.h"

#include <QEvent>
#include <QWidget>

#include "platform/paint/Dc.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/ScopedTextMeasurer.h"
#include "platform/paint/TextMeasurer.h"
#include "ui/toolkit/OwnerDraw.h"

OwnerDrawItemDelegate::OwnerDrawItemDelegate(QWidget& combo, DrawItem drawItem, int textMargin)
    : QStyledItemDelegate(&combo), combo_(combo), drawItem_(std::move(drawItem)), textMargin_(textMargin) {
    combo_.installEventFilter(this);
}

// Only notes the combo's font changes; the combo's own events are none of the item
// delegate's editor handling.
bool OwnerDrawItemDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &combo_) {
        if (event->type() == QEvent::FontChange) fontConverted_ = false;
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void OwnerDrawItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Dc dc(*painter);
    const QFont& font = Font();
    dc.SelectFont(logFont_, font);
    unsigned state = 0;
    if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
    drawItem_(dc, index.row(), FromQRect(option.rect), state);
}

const QFont& OwnerDrawItemDelegate::Font() const {
    if (!fontConverted_) {
        logFont_ = QFontToLogFont(combo_.font());
        font_ = LogFontToQFont(logFont_);
        fontConverted_ = true;
    }
    return font_;
}

QSize OwnerDrawItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Measured as a fresh memory context with the combo's font would measure it.
    return QSize(option.rect.width(), DefaultTextMeasurer().Metrics(Font()).height + 2 * textMargin_);
}
