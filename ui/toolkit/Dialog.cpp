#include "ui/toolkit/Dialog.h"

#include <QGuiApplication>
#include <QScreen>

Dialog::Dialog(QWidget* parent) : BasicWindow<QDialog>(parent) {}

void Dialog::CenterWindow() {
    QRect over;
    if (parentWidget()) over = parentWidget()->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) over = screen->availableGeometry();
    if (over.isValid()) move(over.center() - QPoint(width() / 2, height() / 2));
}
