#pragma once
// Draws the items of a combo box's open list through the combo's own DrawItem (with the
// ODS_* states of each item), one text height of the combo's font high. GUI thread.
#include <QFont>
#include <QStyledItemDelegate>

#include <functional>

#include "platform/paint/Rect.h"

class Dc;

class OwnerDrawItemDelegate : public QStyledItemDelegate {
public:
    using DrawItem = std::function<void(Dc& dc, int index, const Rect& rect, unsigned state)>;
    OwnerDrawItemDelegate(QWidget& combo, DrawItem drawItem);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& combo_;
    DrawItem drawItem_;
    // The combo's font as converted for measuring, kept until the combo's font changes.
    mutable QFont font_;
    mutable bool fontConverted_ = false;
};
