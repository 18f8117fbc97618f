#pragma once
// The panel button: a push button drawn as a raised panel with a triangle that points down
// while the panel is closed (the state flag set) and up while it is open; hot while the
// pointer is over it. The user-interface thread.
#include <QPushButton>

class CAdButton : public QPushButton {
public:
    explicit CAdButton(QWidget* parent = nullptr);
    void setStateFlag(bool set);
    bool stateFlag() const { return stateFlag_; }
    bool isHot() const { return hot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool stateFlag_ = false;
    bool hot_ = false;
};
