#pragma once
// A group box drawn as a frame with curved corners, seven pixels broad, in a fill colour with
// a border line, its label set into the top line (embossed while disabled). The inside is
// left to the parent. Construct, use and destroy on the GUI thread.
#include <QWidget>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"

// Label alignment (style bits) and the edges of the extended style.
constexpr unsigned BS_LEFT = 0x100;
constexpr unsigned BS_RIGHT = 0x200;
constexpr unsigned BS_CENTER = 0x300;
constexpr unsigned WS_EX_DLGMODALFRAME = 0x1;
constexpr unsigned WS_EX_CLIENTEDGE = 0x200;
constexpr unsigned WS_EX_STATICEDGE = 0x20000;

class CCustomGroupBox : public QWidget {
public:
    explicit CCustomGroupBox(QWidget* parent = nullptr);
    ~CCustomGroupBox() override;

    void SetColorsAndFont(COLORREF border, COLORREF text, COLORREF fill, const LogFont& font);
    void SetWindowText(const QString& text);
    const QString& GetWindowText() const { return text_; }
    // The template's style (alignment bits 0x300) and extended style (edges).
    void SetStyle(unsigned style) { style_ = style; }
    void SetExStyle(unsigned exStyle) { exStyle_ = exStyle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF border_ = 0;
    COLORREF textColour_ = 0;
    COLORREF fill_ = 0xFFFFFF;
    LogFont font_;
    QString text_;
    unsigned style_ = 0;
    unsigned exStyle_ = 0;
};
