#pragma once
// Draws the items of a combo box's open list through the combo's own DrawItem (with the
// ODS_* states of each item and the combo's font selected, as the combo's own context holds
// it). A row is as tall as what DrawItem draws in it: one text height of the combo's font and
// the margin the combo leaves above and below its text. GUI thread.
#include <QFont>
#include <QStyledItemDelegate>

#include <functional>

#include "platform/paint/LogFont.h"
#include "platform/paint/Rect.h"

class Dc;

class OwnerDrawItemDelegate : public QStyledItemDelegate {
public:
    using DrawItem = std::function<void(Dc& dc, int index, const Rect& rect, unsigned state)>;
    OwnerDrawItemDelegate(QWidget& combo, DrawItem drawItem, int textMargin = 0);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& combo_;
    DrawItem drawItem_;
    const int textMargin_;
    // The combo's font as converted for drawing and measuring, kept until the combo's font
    // changes.
    const QFont& Font() const;
    mutable LogFont logFont_;
    mutable QFont font_;
    mutable bool fontConverted_ = false;
};
