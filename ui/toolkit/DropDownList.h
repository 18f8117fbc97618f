#pragma once
// A drop-down list with the keyboard every list of the program answers to: Alt+Up, Alt+Down
// and F4 open the list and leave the value as it was (the base box takes Alt+Up for a plain
// Up, which moves the selection and applies it); every other key keeps the base box's
// meaning. The program's drop-down lists are this class or derive from it. Construct, use
// and destroy on the GUI thread.
#include <QComboBox>

class QKeyEvent;

class DropDownList : public QComboBox {
    Q_OBJECT

public:
    explicit DropDownList(QWidget* parent = nullptr);
    ~DropDownList() override;

    // True for the keys that open the list.
    static bool OpensTheList(const QKeyEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
