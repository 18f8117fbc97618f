#pragma once
// A skinned push button or check button. A skin is a folder under the images folder holding
// "class.xml" (SkinClassReader) and the pictures it names: a frame of nine parts and an icon,
// each in four visual states (normal, hover, pressed, disabled), plain and checked, a display
// style (text, icon, icon and text) and a text style per state (TextStyleParser).
//
// The button paints itself completely through an off-screen image: the frame parts
// stretched around a middle (nearest pixel), the icon, the text and the focus rectangle.
// A press captures the pointer; releasing it on the button clicks (a check button toggles
// first); moving out and back in follows the pointer. Space neither presses nor clicks.
// Construct, use and destroy on the GUI thread.
#include <array>
#include <string>

#include <QImage>
#include <QString>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"
#include "ui/toolkit/Window.h"

class Dc;

class CCustomButton : public Window {
    Q_OBJECT

public:
    static constexpr int kPartImages = 80;
    enum DisplayStyle { kTextOnly = 0, kIconOnly = 1, kIconAndText = 2 };
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    explicit CCustomButton(QWidget* parent = nullptr);
    ~CCustomButton() override;

    // The skin "<images folder><skinName>/class.xml" and the pictures it names, read at the
    // button's first painting or picture asked for: a window created hidden pays for its
    // buttons' skins only once shown. A missing or broken class file leaves a white face with
    // black text. A display style set after this call wins over the class file's.
    void LoadSkin(const std::string& skinName);
    // The tooltip; null removes it. True (a copy cannot fail to be made here).
    bool SetToolTipText(const char* text);
    void SetDisplayStyle(int style, bool redraw);
    int GetDisplayStyle() const {
        ReadPendingSkin();
        return displayStyle_;
    }
    // The button's style bits as the dialog template gives them: with bit 0x2 (a check box
    // style) clicks toggle the check state.
    void SetButtonStyle(unsigned style) { initialStyle_ = style; }
    bool IsCheckBox() const { return (initialStyle_ & 0x2) != 0; }
    // BM_GETCHECK / BM_SETCHECK: the check state; setting it only changes a check button's
    // state, but always repaints.
    int GetCheck() const { return check_; }
    void SetCheck(int check);
    // The window text drawn on the button.
    void SetWindowText(const QString& text);
    const QString& GetWindowText() const { return text_; }
    // The visual state painting uses now.
    State CurrentState() const;

    // The part picture of an index (part × 4 + state, checked ones from 40).
    const QImage& PartImage(int index) const {
        ReadPendingSkin();
        return parts_[static_cast<size_t>(index)];
    }

signals:
    // BN_CLICKED: a press released on the button (also the second press of a double click).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Frame;
    void ReadPendingSkin() const;
    void Paint(Dc& target);
    const QImage* CellImage(int part, State state) const;
    const QImage* IconImage(State state) const;
    void DrawText(Dc& dc, State state, int iconWidth, bool hasIcon);
    void Capture();
    void ReleaseCapture();
    void Redraw();

    // The skin's class file until it is read, then empty; what it gives is read on first use.
    mutable std::string pendingSkinPath_;
    std::string pendingImagesFolder_;
    bool styleSetSinceSkin_ = false;
    mutable std::array<QImage, kPartImages> parts_;
    mutable std::array<LogFont, 4> fonts_;
    mutable std::array<COLORREF, 4> colours_{};
    QString text_;
    unsigned initialStyle_ = 0;
    mutable int displayStyle_ = kTextOnly;
    int hover_ = 0;
    int focus_ = 0;
    int pressed_ = 0;
    int check_ = 0;
    bool captured_ = false;
};
