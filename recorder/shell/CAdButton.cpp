#include "recorder/shell/CAdButton.h"

#include <QPainter>
#include <QPolygon>
#include <QStyleOptionButton>

CAdButton::CAdButton(QWidget* parent) : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void CAdButton::setStateFlag(bool set) {
    stateFlag_ = set;
    update();
}

void CAdButton::enterEvent(QEnterEvent* event) {
    hot_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CAdButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void CAdButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    if (hot_) option.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
    // The triangle, centred: down while the panel is closed, up while it is open.
    const QRect area = rect();
    const int half = std::max(2, std::min(area.width(), area.height()) / 4);
    const QPoint centre = area.center();
    QPolygon triangle;
    if (stateFlag_)
        triangle << QPoint(centre.x() - half, centre.y() - half / 2) << QPoint(centre.x() + half, centre.y() - half / 2)
                 << QPoint(centre.x(), centre.y() + half / 2 + 1);
    else
        triangle << QPoint(centre.x() - half, centre.y() + half / 2) << QPoint(centre.x() + half, centre.y() + half / 2)
                 << QPoint(centre.x(), centre.y() - half / 2 - 1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? (hot_ ? QColor(0, 0, 160) : palette().buttonText().color())
                                 : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawPolygon(triangle);
}
