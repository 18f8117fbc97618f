#include "ui/toolkit/CPPMessageBoxLayout.h"

#include <algorithm>
#include <cstdint>

#include "platform/paint/Dc.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/MarkupLanguage.h"

namespace {

// Width and height of a button text scaled to a button.
Size ScaledButton(const Size& text) {
    return Size{CPPMessageBoxLayout::MulDiv(text.cx, 80, 45), CPPMessageBoxLayout::MulDiv(text.cy, 23, 13)};
}

Size MoreExtent(Dc& dc, const CPPMessageBoxLayout::Input& input) {
    const Size more = dc.GetTextExtent(input.moreText);
    const Size less = dc.GetTextExtent(input.lessText);
    return Size{std::max(more.cx, less.cx), std::max(more.cy, less.cy)};
}

}  // namespace

int CPPMessageBoxLayout::MulDiv(int a, int b, int c) { return int(MarkupLanguage::MulDiv(a, b, c)); }

CPPMessageBoxLayout::Measured CPPMessageBoxLayout::Measure(const Input& input, Dc& dc, CPPHtmlDrawer& header,
                                                           CPPHtmlDrawer& message, CPPHtmlDrawer& more) {
    Measured m;
    int w = 0;
    int h = 0;
    const int margins = 2 * kTextMargin;
    m.header = input.headerHeight;
    if (!input.headerMarkup.isEmpty()) {
        const Size size = header.MeasureMarkup(dc, input.headerMarkup);
        w = std::max(w, size.cx + margins);
        m.header = std::max(m.header, size.cy + margins);
    }
    if (input.headerSeparator) w = std::max(w, dc.GetTextExtent(input.headerSeparatorText).cx + 10);
    h += m.header;
    if (!input.messageMarkup.isEmpty()) {
        const Size size = message.MeasureMarkup(dc, input.messageMarkup);
        m.message = size.cy + margins;
        w = std::max(w, size.cx + margins);
    }
    h += m.message;
    if (!input.moreMarkup.isEmpty()) {
        const Size size = more.MeasureMarkup(dc, input.moreMarkup);
        m.more = size.cy + margins;
        w = std::max(w, size.cx + margins);
    }
    m.buttonArea = kButtonAreaMargin;
    if (input.buttonAreaDecorated || input.buttonSeparator) m.buttonArea += kButtonAreaMargin;
    if (input.buttonSeparator) w = std::max(w, dc.GetTextExtent(input.buttonSeparatorText).cx + 10);
    if (input.checkBox) {
        m.buttonArea += kButtonAreaMargin + kCheckBoxSize;
        m.label = Size{dc.GetTextExtent(input.checkBoxLabel).cx, kCheckBoxSize};
        w = std::max(w, m.label.cx + 40);
    }
    for (size_t i = 0; i < input.buttonTexts.size(); ++i) {
        const Size text = int(i) == input.moreButton ? MoreExtent(dc, input) : dc.GetTextExtent(input.buttonTexts[i]);
        const Size scaled = ScaledButton(text);
        m.button.cx = std::max(m.button.cx, scaled.cx);
        m.button.cy = std::max(m.button.cy, scaled.cy);
    }
    m.button.cx = std::max(m.button.cx, kMinButtonWidth);
    m.button.cy = std::max(m.button.cy, kMinButtonHeight);
    const int count = int(input.buttonTexts.size());
    w = std::max(w, count * (m.button.cx + kButtonGap) + kButtonGap);
    w = std::max(w, input.titleWidth);
    m.buttonArea += m.button.cy;
    h += m.buttonArea;
    m.client = Size{w, h};
    return m;
}

CPPMessageBoxLayout::Placement CPPMessageBoxLayout::Place(const Input& input, const Measured& m) {
    Placement placement;
    const int count = int(input.buttonTexts.size());
    const int rowWidth = count * (m.button.cx + kButtonGap) - kButtonGap;
    int bottom = m.client.cy - kButtonAreaMargin;
    if (input.checkBox && input.checkBoxBelow) bottom -= kButtonAreaMargin + kCheckBoxSize;
    const int top = bottom - m.button.cy;
    int left = (m.client.cx - rowWidth) / 2;
    if (input.alignment == 0) left = kButtonAreaMargin;
    else if (input.alignment == 1) left = m.client.cx - rowWidth - kButtonAreaMargin;
    for (int i = 0; i < count; ++i) {
        placement.buttons.push_back(Rect{left, top, left + m.button.cx, bottom});
        left += m.button.cx + kButtonGap;
    }
    if (input.checkBox) {
        int boxBottom = m.client.cy - kButtonAreaMargin;
        if (!input.checkBoxBelow) boxBottom -= kButtonAreaMargin + m.button.cy;
        const int boxTop = boxBottom - kCheckBoxSize;
        placement.checkBox = Rect{kCheckBoxLeft, boxTop, kCheckBoxLeft + kCheckBoxSize, boxBottom};
        const int labelLeft = kCheckBoxLeft + kCheckBoxSize + 6;
        placement.label = Rect{labelLeft, boxTop, labelLeft + m.label.cx, boxTop + m.label.cy};
    }
    return placement;
}
