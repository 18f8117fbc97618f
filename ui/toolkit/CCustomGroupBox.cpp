#include "ui/toolkit/CCustomGroupBox.h"

#include "platform/paint/Dc.h"
#include "ui/toolkit/SysColors.h"

CCustomGroupBox::CCustomGroupBox(QWidget* parent) : QWidget(parent) {}

CCustomGroupBox::~CCustomGroupBox() = default;

void CCustomGroupBox::SetColorsAndFont(COLORREF border, COLORREF text, COLORREF fill, const LogFont& font) {
    border_ = border;
    textColour_ = text;
    fill_ = fill;
    font_ = font;
    style_ |= 0x000F;
}

void CCustomGroupBox::SetWindowText(const QString& text) {
    text_ = text;
    update();
}

void CCustomGroupBox::paintEvent(QPaintEvent*) {
    Dc dc(this);
    Rect r(0, 0, width(), height());
    dc.SelectFont(font_);
    const QString label = " " + text_ + " ";
    const Size extent = dc.GetTextExtent(label);
    const int h = extent.cy / 2;
    const int cxEdge = SysColors::GetSystemMetrics(SM_CXEDGE);
    const int cyEdge = SysColors::GetSystemMetrics(SM_CYEDGE);
    if (exStyle_ & WS_EX_DLGMODALFRAME) {
        r.Deflate(2 * cxEdge, 2 * cyEdge);
        r.left -= 1;
    }
    if (exStyle_ & WS_EX_CLIENTEDGE) {
        r.Deflate(cxEdge + 1, cyEdge + 1);
        r.left -= 1;
        if (exStyle_ & WS_EX_DLGMODALFRAME) r.right += 1;
    }
    if (exStyle_ & WS_EX_STATICEDGE) {
        r.Deflate(2 * SysColors::GetSystemMetrics(SM_CXBORDER), 2 * SysColors::GetSystemMetrics(SM_CYBORDER));
        r.left -= 1;
    }
    const int y0 = r.top + h;
    int left = 0;
    switch (style_ & BS_CENTER) {
        case BS_RIGHT: left = r.right - 20 - extent.cx; break;
        case BS_CENTER: left = (r.Width() - extent.cx) / 2; break;
        default: left = r.left + 20; break;
    }
    if (left + extent.cx > r.Width()) left = (r.Width() - extent.cx) / 2;

    dc.SaveDC();
    dc.SelectPen(Pen{PS_SOLID, 1, border_});
    dc.SelectBrush(Brush::Solid(fill_));
    dc.SelectClipRect(r);
    dc.ExcludeClipRect(Rect(r.left + 7, r.top + y0 + h + 1, r.right - 7, r.bottom - 7));
    dc.RoundRect(Rect(r.left, y0, r.right, r.bottom), 7, 7);
    if (!text_.isEmpty()) {
        if (isEnabled()) {
            dc.SetBkMode(OPAQUE);
            dc.SetTextColor(textColour_);
            Rect text(left, y0 - h, left + extent.cx, y0 - h + extent.cy);
            dc.DrawText(label, text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
        } else {
            dc.DrawState(label, left, r.top, extent.cx, extent.cy, DST_PREFIXTEXT | DSS_DISABLED);
        }
    }
    dc.RestoreDC();
}
