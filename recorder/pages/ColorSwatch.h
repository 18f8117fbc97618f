#pragma once
// A button that shows a colour: filled, with a black border while it has the focus. Its
// colour is a COLORREF (0x00BBGGRR). The user-interface thread only.
#include <QPushButton>

#include <cstdint>

class ColorSwatch : public QPushButton {
public:
    explicit ColorSwatch(QWidget* parent = nullptr) : QPushButton(parent) { setMinimumSize(40, 20); }
    void setColorRef(uint32_t colour) {
        colour_ = colour;
        update();
    }
    uint32_t colorRef() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t colour_ = 0;
};
