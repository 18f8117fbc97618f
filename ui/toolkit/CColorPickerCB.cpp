#include "ui/toolkit/CColorPickerCB.h"

#include "platform/paint/Dc.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/SysColor.h"
#include "ui/toolkit/OwnerDrawItemDelegate.h"
#include "ui/toolkit/StandardColorTable.h"

namespace {

// DrawItem writes the name 2 pixels below the item's top and ends the swatch 2 pixels above
// its bottom.
constexpr int kTextMargin = 2;

}  // namespace

CColorPickerCB::CColorPickerCB(QWidget* parent) : DropDownList(parent) {
    setItemDelegate(new OwnerDrawItemDelegate(
        *this, [this](Dc& dc, int index, const Rect& rect, unsigned state) { DrawItem(dc, index, rect, state); },
        kTextMargin));
}

CColorPickerCB::~CColorPickerCB() = default;

void CColorPickerCB::Initialize() {
    if (initialized_) return;
    for (const StandardColorTable::Entry& entry : StandardColorTable::Entries()) addItem(QString::fromUtf8(entry.name));
    initialized_ = true;
    setCurrentIndex(1);
}

COLORREF CColorPickerCB::GetSelectedColor() const { return StandardColorTable::ColorAt(currentIndex()); }

void CColorPickerCB::SetSelectedColor(COLORREF colour) {
    const int index = StandardColorTable::IndexOf(colour);
    if (index >= 0 && index < count()) setCurrentIndex(index);
}

void CColorPickerCB::DrawItem(Dc& dc, int index, const Rect& r, unsigned state) const {
    const int w3 = r.Width() / 3;
    const bool selected = (state & ODS_SELECTED) != 0;
    COLORREF text = selected ? (~GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFF) : GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF background = selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
    dc.FillSolidRect(r, background);
    if (state & ODS_FOCUS) dc.DrawFocusRect(r);
    if (index == -1 || index >= StandardColorTable::kCount) return;
    COLORREF swatch = StandardColorTable::ColorAt(index);
    if (state & ODS_DISABLED) text = swatch = GetSysColor(COLOR_GRAYTEXT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    dc.TextOut(r.left + w3 + 2, r.top + 2, QString::fromUtf8(StandardColorTable::Entries()[static_cast<size_t>(index)].name));
    const Rect swatchRect(r.left + 2, r.top + 2, w3, r.bottom - 2);
    dc.FillSolidRect(swatchRect, swatch);
    dc.FrameRect(swatchRect, 0x000000);
}

void CColorPickerCB::paintEvent(QPaintEvent*) {
    Dc dc(this);
    dc.SelectFont(QFontToLogFont(font()));
    unsigned state = hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0;
    if (!isEnabled()) state |= ODS_DISABLED;
    const int arrow = height();
    const Rect face(0, 0, width() - arrow, height());
    DrawItem(dc, currentIndex(), face, state);
    dc.FillSolidRect(Rect(face.right, 0, width(), height()), GetSysColor(COLOR_BTNFACE));
    dc.FrameRect(Rect(0, 0, width(), height()), GetSysColor(COLOR_BTNSHADOW));
    const int cx = face.right + arrow / 2;
    const int cy = height() / 2 - 1;
    for (int i = 0; i < 4; ++i) dc.FillSolidRect(Rect(cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1), GetSysColor(COLOR_BTNTEXT));
}
