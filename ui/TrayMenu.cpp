#include "ui/TrayMenu.h"

#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "platform/paint/Dc.h"
#include "platform/paint/SysColor.h"

namespace {

constexpr const char* kSeparatorText = "separator";

bool IsSeparatorItem(const QString& text) { return text == kSeparatorText; }

}  // namespace

// Gives every item the size the menu measures and leaves no frame or margin round them.
class TrayMenu::Style : public QProxyStyle {
public:
    explicit Style(const TrayMenu& menu) : menu_(menu) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                return menu_.MeasureItem(item->text);
        if (type == CT_Menu) return size;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
            case PM_MenuPanelWidth:
            case PM_MenuHMargin:
            case PM_MenuVMargin:
            case PM_MenuDesktopFrameWidth: return 0;
            default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    const TrayMenu& menu_;
};

TrayMenu::TrayMenu(Images images, int exitId)
    : images_(std::move(images)), exitId_(exitId), style_(std::make_unique<Style>(*this)) {
    setStyle(style_.get());
}

TrayMenu::~TrayMenu() { setStyle(nullptr); }

LogFont TrayMenu::ItemFont() {
    LogFont font;
    font.height = -11;
    return font;
}

QAction* TrayMenu::AddItem(int id, const QString& text) {
    QAction* action = addAction(text);
    action->setData(id);
    return action;
}

QAction* TrayMenu::Item(int id) const {
    for (QAction* action : actions())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

QSize TrayMenu::MeasureItem(const QString& text) const {
    QImage scratch(1, 1, QImage::Format_RGB32);
    Dc dc(&scratch);
    dc.SelectFont(ItemFont());
    const Size extent = dc.GetTextExtent(text);
    const int height = IsSeparatorItem(text) ? extent.cy / 2 : extent.cy + 2;
    return QSize(extent.cx + 22, height);
}

const QImage& TrayMenu::StripPicture(const QAction& item, bool selected) const {
    static const QImage none;
    if (item.data().toInt() == exitId_) return selected ? images_.exitOver : images_.exit;
    if (item.isChecked()) return selected ? images_.checkedOver : images_.checked;
    return none;
}

void TrayMenu::DrawItem(Dc& dc, const QAction& item, const Rect& rect, bool selected) const {
    dc.FillSolidRect(rect, GetSysColor(COLOR_MENU));
    const Rect strip(rect.left, rect.top, rect.left + kStripWidth, rect.bottom);
    if (!images_.leftBorder.isNull()) dc.DrawImage(images_.leftBorder, strip);
    if (IsSeparatorItem(item.text())) {
        const int middle = (rect.top + rect.bottom) / 2;
        dc.FillSolidRect(Rect(kStripWidth, middle - 1, rect.right, middle), kSeparatorColour);
        return;
    }
    LogFont font = ItemFont();
    COLORREF textColour = 0x000000;
    if (selected) {
        dc.SelectBrush(Brush::Solid(kSelectedColour));
        dc.SelectPen(Pen{PS_SOLID, 1, kSelectedColour});
        dc.RoundRect(rect, 2, 2);
    } else {
        textColour = GetSysColor(COLOR_MENUTEXT);
    }
    if (defaultAction() == &item) font.weight = 900;
    if (!item.isEnabled()) textColour = GetSysColor(COLOR_GRAYTEXT);
    const QImage& picture = StripPicture(item, selected);
    if (!picture.isNull()) dc.DrawImage(picture, strip);
    dc.SelectFont(font);
    dc.SetTextColor(textColour);
    dc.SetBkMode(TRANSPARENT);
    Rect textRect(kTextLeft, rect.top + 1, rect.right, rect.bottom);
    dc.DrawText(item.text(), textRect, DT_NOCLIP);
}

void TrayMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Dc dc(painter);
    dc.FillSolidRect(Rect(0, 0, width(), height()), GetSysColor(COLOR_MENU));
    for (QAction* action : actions()) {
        const QRect geometry = actionGeometry(action);
        if (geometry.isEmpty()) continue;
        DrawItem(dc, *action, FromQRect(geometry), action == activeAction());
    }
}
