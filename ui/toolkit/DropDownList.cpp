#include "ui/toolkit/DropDownList.h"

#include <QKeyEvent>

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {}

DropDownList::~DropDownList() = default;

bool DropDownList::OpensTheList(const QKeyEvent& event) {
    // The arrows of the number pad carry the keypad flag; Alt+F4 is the window's own.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: return modifiers == Qt::AltModifier;
        case Qt::Key_F4: return modifiers == Qt::NoModifier;
        default: return false;
    }
}

void DropDownList::keyPressEvent(QKeyEvent* event) {
    if (OpensTheList(*event)) {
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(event);
}
