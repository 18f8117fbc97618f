#include "ui/toolkit/CHyperLink.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/Utilities.h"

namespace {

constexpr QRgb kLinkColour = 0x0000CC;

}  // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(kLinkColour));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void CHyperLink::SetHyperLink(const std::string& address) {
    address_ = address;
    if (!labelSet_) setText(QString::fromStdString(address));
    setToolTip(QString::fromStdString(address));
}

void CHyperLink::SetLabel(const QString& label) {
    labelSet_ = true;
    setText(label);
}

bool CHyperLink::Navigate() const { return !address_.empty() && OpenURL(address_); }

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Navigate();
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Navigate();
        return;
    }
    QLabel::keyPressEvent(event);
}
