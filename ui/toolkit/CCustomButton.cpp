#include "ui/toolkit/CCustomButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/SkinClassReader.h"
#include "ui/toolkit/SkinImages.h"
#include "ui/toolkit/SysColors.h"
#include "ui/toolkit/TextStyleParser.h"

namespace {

constexpr const char* kPartWords[] = {"topleft", "left", "bottomleft", "top", "center",
                                      "bottom", "topright", "right", "bottomright", "icon"};
constexpr const char* kStateWords[] = {"normal", "hover", "pressed", "disabled"};
constexpr const char* kTextStyleNames[] = {"text_normal_style", "text_hover_style", "text_pressed_style",
                                           "text_disabled_style"};
constexpr int kIconPart = 9;
constexpr int kCheckedOffset = 40;

std::string PartName(int index) {
    const bool checked = index >= kCheckedOffset;
    const int plain = index % kCheckedOffset;
    std::string name = std::string(kPartWords[plain / 4]) + "_" + kStateWords[plain % 4];
    return checked ? "checked_" + name : name;
}

}  // namespace

CCustomButton::CCustomButton(QWidget* parent) : Window(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CCustomButton::~CCustomButton() = default;

void CCustomButton::LoadSkin(const std::string& skinName) {
    pendingImagesFolder_ = SkinImages::ImagesFolder();
    pendingSkinPath_ = pendingImagesFolder_ + skinName + "/class.xml";
    styleSetSinceSkin_ = false;
    update();
}

void CCustomButton::ReadPendingSkin() const {
    if (pendingSkinPath_.empty()) return;
    const std::string classPath = std::exchange(pendingSkinPath_, std::string());
    SkinClassReader reader;
    reader.Load(classPath, pendingImagesFolder_);
    for (int index = 0; index < kPartImages; ++index)
        parts_[static_cast<size_t>(index)] = SkinImages::Load(reader.GetProperty(PartName(index), ""));
    const std::string style = reader.GetProperty("style", "");
    if (!styleSetSinceSkin_ && style == "icon") displayStyle_ = kIconOnly;
    if (!styleSetSinceSkin_ && style == "icon_and_text") displayStyle_ = kIconAndText;
    TextStyleParser parser;
    for (int state = 0; state < 4; ++state) {
        TextStyleParser::Items items;
        parser.ParseStyle(reader.GetProperty(kTextStyleNames[state], ""), items);
        unsigned alignment = 0;
        parser.BuildFont(items, fonts_[static_cast<size_t>(state)], colours_[static_cast<size_t>(state)], alignment);
    }
}

bool CCustomButton::SetToolTipText(const char* text) {
    setToolTip(text ? QString::fromUtf8(text) : QString());
    return true;
}

void CCustomButton::SetDisplayStyle(int style, bool redraw) {
    displayStyle_ = style;
    styleSetSinceSkin_ = true;
    if (redraw) update();
}

void CCustomButton::SetCheck(int check) {
    if (IsCheckBox()) check_ = check;
    update();
}

void CCustomButton::SetWindowText(const QString& text) {
    text_ = text;
    update();
}

CCustomButton::State CCustomButton::CurrentState() const {
    if (!isEnabled()) return kDisabled;
    if (pressed_ == 1) return kPressed;
    if (hover_ == 1) return kHover;
    return kNormal;
}

const QImage* CCustomButton::CellImage(int part, State state) const {
    const QImage& checked = parts_[static_cast<size_t>(kCheckedOffset + part * 4 + state)];
    if (check_ != 0 && !checked.isNull()) return &checked;
    const QImage& plain = parts_[static_cast<size_t>(part * 4 + state)];
    return plain.isNull() ? nullptr : &plain;
}

const QImage* CCustomButton::IconImage(State state) const {
    const int base = kIconPart * 4;
    int candidates[4] = {-1, -1, base + state, base};
    if (check_ != 0) {
        candidates[0] = kCheckedOffset + base + state;
        candidates[1] = kCheckedOffset + base;
    }
    for (int index : candidates)
        if (index >= 0 && !parts_[static_cast<size_t>(index)].isNull()) return &parts_[static_cast<size_t>(index)];
    return nullptr;
}

void CCustomButton::paintEvent(QPaintEvent*) {
    Dc target(this);
    Paint(target);
}

void CCustomButton::Paint(Dc& target) {
    ReadPendingSkin();
    const State state = CurrentState();
    const int width = this->width();
    const int height = this->height();
    MemoryDc dc(width, height);
    dc.FillSolidRect(Rect(0, 0, width, height), 0xFFFFFF);

    const QImage* cells[3][3];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) cells[column][row] = CellImage(column * 3 + row, state);
    auto columnWidth = [&](int column) {
        int widest = 0;
        for (const QImage* image : cells[column]) widest = std::max(widest, image ? image->width() : 0);
        return widest;
    };
    auto rowHeight = [&](int row) {
        int tallest = 0;
        for (auto& column : cells) tallest = std::max(tallest, column[row] ? column[row]->height() : 0);
        return tallest;
    };
    const int widths[3] = {columnWidth(0), width - columnWidth(0) - columnWidth(2), columnWidth(2)};
    const int heights[3] = {rowHeight(0), height - rowHeight(0) - rowHeight(2), rowHeight(2)};
    for (int column = 0, x = 0; column < 3; x += widths[column], ++column)
        for (int row = 0, y = 0; row < 3; y += heights[row], ++row)
            if (cells[column][row] && widths[column] > 0 && heights[row] > 0)
                dc.DrawImage(*cells[column][row], Rect::FromSize(x, y, widths[column], heights[row]));

    int iconWidth = 0;
    const QImage* icon = displayStyle_ == kIconOnly || displayStyle_ == kIconAndText ? IconImage(state) : nullptr;
    if (icon) {
        iconWidth = icon->width();
        const int top = height / 2 - icon->height() / 2;
        const int left = displayStyle_ == kIconAndText ? widths[0] : width / 2 - icon->width() / 2;
        dc.DrawImage(*icon, left, top);
    }
    if (displayStyle_ == kTextOnly || displayStyle_ == kIconAndText) DrawText(dc, state, iconWidth, icon != nullptr);
    if (focus_ == 1) {
        Rect focusRect(0, 0, width, height);
        focusRect.Deflate(2 * SysColors::GetSystemMetrics(SM_CXEDGE), 2 * SysColors::GetSystemMetrics(SM_CYEDGE));
        dc.SetTextColor(0x000000);
        dc.DrawFocusRect(focusRect);
    }
    target.Painter().drawImage(QPoint(0, 0), dc.GetImage());
}

void CCustomButton::DrawText(Dc& dc, State state, int iconWidth, bool hasIcon) {
    Rect rect(0, 0, width(), height());
    if (displayStyle_ == kIconAndText) rect.left += hasIcon ? iconWidth + 4 : 4;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colours_[state]);
    dc.SelectFont(fonts_[state]);
    dc.DrawText(text_.left(1024), rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CCustomButton::Redraw() { repaint(); }

void CCustomButton::Capture() { captured_ = true; }

// Losing the capture clears the pressed state.
void CCustomButton::ReleaseCapture() {
    captured_ = false;
    if (pressed_ == 1) {
        pressed_ = 0;
        Redraw();
    }
}

void CCustomButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Capture();
    pressed_ = 1;
    if (focusPolicy() & Qt::TabFocus) setFocus(Qt::MouseFocusReason);
    Redraw();
}

void CCustomButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Capture();
    if (pressed_ != 1) {
        pressed_ = 1;
        Redraw();
    }
}

void CCustomButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !captured_) return;
    if (pressed_ == 1) {
        if (IsCheckBox() && (check_ == 0 || check_ == 1)) check_ = 1 - check_;
        emit clicked();
    }
    ReleaseCapture();
}

void CCustomButton::mouseMoveEvent(QMouseEvent* event) {
    if (captured_) {
        const int inside = rect().contains(event->position().toPoint()) ? 1 : 0;
        if (inside != pressed_) {
            pressed_ = inside;
            Redraw();
        }
    } else if (hover_ == 0) {
        hover_ = 1;
        Redraw();
    }
}

void CCustomButton::leaveEvent(QEvent*) {
    if (hover_ == 1) {
        hover_ = 0;
        Redraw();
    }
}

void CCustomButton::focusInEvent(QFocusEvent*) {
    focus_ = 1;
    Redraw();
}

void CCustomButton::focusOutEvent(QFocusEvent*) {
    focus_ = 0;
    Redraw();
}

void CCustomButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) return;  // consumed
    Window::keyPressEvent(event);
}

void CCustomButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) return;
    Window::keyReleaseEvent(event);
}

// Disabling or hiding the button ends a press as losing the capture does.
void CCustomButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) ReleaseCapture();
        update();
    }
    Window::changeEvent(event);
}

void CCustomButton::hideEvent(QHideEvent* event) {
    ReleaseCapture();
    Window::hideEvent(event);
}
