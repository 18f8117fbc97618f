#pragma once
// The notification-area icon's menu, painted by the program: every item on the menu colour
// with a pale strip at its left, the chosen item on a rounded light blue plate, the default
// item heavy, a check or exit picture in the strip, and items whose text is "separator" as a
// thin grey line half a text line high (they are ordinary items: choosing one sends its
// command).
// Items carry their command identifier as data().
//
// Every operation: the GUI thread.
#include <memory>

#include <QImage>
#include <QMenu>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/Rect.h"

class Dc;

class TrayMenu : public QMenu {
public:
    // The menu's pictures, any of which may be null (that part is then not drawn).
    struct Images {
        QImage leftBorder, checked, checkedOver, exit, exitOver;
    };
    static constexpr int kStripWidth = 15;
    static constexpr int kTextLeft = 19;  // from the menu's left edge
    static constexpr COLORREF kSeparatorColour = 0xA2A2A2;
    static constexpr COLORREF kSelectedColour = 0xF6BA77;

    // `exitId` is the command whose item shows the exit picture.
    TrayMenu(Images images, int exitId);
    ~TrayMenu() override;

    QAction* AddItem(int id, const QString& text);
    // The item of a command; null when the menu has none.
    QAction* Item(int id) const;
    // An item's size: text width + 22 by text height + 2, or half the text height for a
    // "separator" item.
    QSize MeasureItem(const QString& text) const;
    // Paints one item into its rectangle (menu coordinates) as it looks chosen or not.
    void DrawItem(Dc& dc, const QAction& item, const Rect& rect, bool selected) const;
    // The font items are measured and written in (the system's dialog font).
    static LogFont ItemFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Style;
    const QImage& StripPicture(const QAction& item, bool selected) const;

    Images images_;
    int exitId_;
    std::unique_ptr<Style> style_;
};
