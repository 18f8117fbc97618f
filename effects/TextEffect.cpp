#include "effects/TextEffect.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "app/XmlProfile.h"
#include "effects/MaskBlend.h"
#include "effects/OverlayScale.h"
#include "effects/ProfileValues.h"
#include "platform/paint/MemoryDc.h"

namespace {

constexpr const char* kSection = "TextEffect";
constexpr int kReferenceWidth = 320;
constexpr int kReferenceHeight = 240;
constexpr double kScrollStepSeconds = 0.05;
constexpr float kScrollStepPixels = 2.0f;  // reference pixels a step

int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

CTextEffect::CTextEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime, Clock clock)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault),
      clock_(std::move(clock)) {
    state_.lock()->font = DefaultFont();
}

CTextEffect::~CTextEffect() = default;

LogFont CTextEffect::DefaultFont() {
    LogFont font;
    font.height = -24;
    font.weight = FW_NORMAL;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = 1;
    font.SetFaceName("Verdana");
    return font;
}

// ---- Settings -------------------------------------------------------------------------------

int CTextEffect::LoadPersistentSettings(CXmlProfile* profile) {
    if (!profile) return 1;
    StateAccess state = state_.lock();
    int32_t drawRect[4] = {0, 0, 0, 0};
    if (!ReadExactBinary(*profile, kSection, "DrawRect", drawRect, sizeof drawRect))
        std::memset(drawRect, 0, sizeof drawRect);
    state->box = RectLTRB{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
    state->x = drawRect[0];
    state->y = drawRect[1];
    float transparency = kDefaultBackgroundTransparency;
    ReadFiniteFloat(*profile, kSection, "BackgroundTransparency", &transparency);
    backgroundTransparency_.store(transparency);
    transparency = kDefaultTextTransparency;
    ReadFiniteFloat(*profile, kSection, "TextTransparency", &transparency);
    textTransparency_.store(transparency);
    state->text = QString::fromStdString(profile->GetString(kSection, "Text", "")).left(kMaxTextCharacters).toStdString();
    uint8_t font[kLogFontWSize];
    state->font = ReadExactBinary(*profile, kSection, "Font", font, sizeof font) ? LogFontFromLogFontW(font)
                                                                                 : DefaultFont();
    COLORREF colour = RGB(255, 255, 255);
    ReadExactBinary(*profile, kSection, "BackgroundColor", &colour, sizeof colour);
    backgroundColor_.store(colour);
    colour = RGB(0, 0, 0);
    ReadExactBinary(*profile, kSection, "TextColor", &colour, sizeof colour);
    textColor_.store(colour);
    state->scrolling = profile->GetInt(kSection, "ScrollingEnabled", 0);
    state->scrollingType = profile->GetInt(kSection, "ScrollingType", 0);
    state->scrollClock = clock_();
    state->scrollOffset = 0.0f;
    return 1;
}

int CTextEffect::SavePersistentSettings(CXmlProfile* profile) {
    if (!profile) return 0;
    StateAccess state = state_.lock();
    const std::array<uint8_t, kLogFontWSize> font = LogFontToLogFontW(state->font);
    profile->SetBinary(kSection, "Font", font.data(), font.size());
    const COLORREF background = GetBackgroundColor(), text = GetTextColor();
    profile->SetBinary(kSection, "BackgroundColor", &background, sizeof background);
    profile->SetBinary(kSection, "TextColor", &text, sizeof text);
    const float backgroundTransparency = GetBackgroundTransparency(), textTransparency = GetTextTransparency();
    profile->SetBinary(kSection, "BackgroundTransparency", &backgroundTransparency, sizeof backgroundTransparency);
    profile->SetBinary(kSection, "TextTransparency", &textTransparency, sizeof textTransparency);
    profile->SetInt(kSection, "ScrollingEnabled", state->scrolling);
    profile->SetInt(kSection, "ScrollingType", state->scrollingType);
    profile->SetString(kSection, "Text", state->text);
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width > 0 && height > 0) {
        const int32_t drawRect[4] = {state->x, state->y, 0, 0};
        profile->SetBinary(kSection, "DrawRect", drawRect, sizeof drawRect);
    }
    return 1;
}

// ---- Life -------------------------------------------------------------------------------------

int CTextEffect::Start() {
    state_.lock()->hasMask = false;
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    SetFrameSize(width, height, width, height);
    return 1;
}

int CTextEffect::Stop() { return 1; }

int CTextEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    StateAccess state = state_.lock();
    if (newWidth <= 0 || newHeight <= 0) return 1;
    if (oldWidth == newWidth && oldHeight == newHeight && state->hasMask) return 1;
    state->hasMask = true;
    if (oldWidth != 0 && oldHeight != 0) {
        state->box.left = ClampToInt(int64_t(newWidth) * state->x / kReferenceWidth);
        state->box.top = ClampToInt(int64_t(newHeight) * state->y / kReferenceHeight);
    }
    LayoutTextBox(*state);
    return 1;
}

// ---- Layout -----------------------------------------------------------------------------------

LogFont CTextEffect::MaskFont(const State& state, int width, int height) const {
    LogFont font = state.font;
    // 0 below 240 lines: the default height.
    font.height = height < kReferenceHeight ? 0 : int(std::lround(font.height * OverlayScale(width, height)));
    return font;
}

void CTextEffect::LayoutTextBox(State& state) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return;
    state.hasMask = true;  // the masks are made for this size now
    state.marginX = state.marginY = int(5 * OverlayScale(width, height));
    MemoryDc measuring(1, 1);
    measuring.SelectFont(MaskFont(state, width, height));
    Rect measured(0, 0, width, height);
    measuring.DrawText(QString::fromStdString(state.text), measured, DT_CALCRECT | DT_NOPREFIX);
    int textWidth = measured.Width();
    const int textHeight = measured.Height();
    if (!HorizontalScrolling(state) && textWidth + 2 * state.marginX >= width) textWidth = width - 2 * state.marginX;
    state.textWidth = std::max(0, textWidth);
    state.textHeight = std::max(0, textHeight);
    const int boxWidth = state.textWidth + 2 * state.marginX, boxHeight = state.textHeight + 2 * state.marginY;
    int left = state.box.left, top = state.box.top;
    if (left + boxWidth >= width) left = width - boxWidth - 1;
    if (top + boxHeight >= height) top = height - boxHeight - 1;
    left = std::max(0, left);
    top = std::max(0, top);
    state.box = RectLTRB{left, top, std::min(left + boxWidth, width), std::min(top + boxHeight, height)};
    DrawMasks(state);
}

void CTextEffect::DrawMasks(State& state) {
    const int boxWidth = state.box.width(), boxHeight = state.box.height();
    {
        MemoryDc box(boxWidth, boxHeight);
        box.SelectBrush(Brush::Solid(RGB(255, 255, 255)));
        box.RoundRect(Rect(0, 0, boxWidth - 1, boxHeight - 1), state.marginX, state.marginY);
        state.boxMask = boxWidth > 0 && boxHeight > 0 ? MaskOf(box.GetImage()) : QImage();
    }
    if (state.textWidth <= 0 || state.textHeight <= 0 || state.text.empty()) {
        state.textMask = QImage();
        return;
    }
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    MemoryDc text(state.textWidth, state.textHeight);
    text.SelectFont(MaskFont(state, width, height));
    text.SetTextColor(RGB(255, 255, 255));
    text.SetBkMode(TRANSPARENT);
    Rect rect(0, 0, state.textWidth, state.textHeight);
    text.DrawText(QString::fromStdString(state.text), rect,
                  DT_NOPREFIX | (HorizontalScrolling(state) ? DT_EDITCONTROL : DT_EDITCONTROL | DT_WORD_ELLIPSIS));
    state.textMask = MaskOf(text.GetImage());
}

// ---- Frames -----------------------------------------------------------------------------------

int CTextEffect::ProcessFrame(const FrameView& frame) {
    StateAccess state = state_.lock();
    DrawTextOverlay(*state, frame);
    return 1;
}

void CTextEffect::AdvanceScroll(State& state, int width, int height) {
    const auto now = clock_();
    const double elapsed = std::chrono::duration<double>(now - state.scrollClock).count();
    if (elapsed <= kScrollStepSeconds) return;
    state.scrollClock = now;
    const float scale = HorizontalScrolling(state) ? float(width) / kReferenceWidth : float(height) / kReferenceHeight;
    state.scrollOffset += float(elapsed / kScrollStepSeconds) * (kScrollStepPixels * scale);
}

void CTextEffect::DrawTextOverlay(State& state, const FrameView& frame) {
    if (state.text.empty() || !state.hasMask || frame.empty()) return;
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    const RectLTRB& box = state.box;
    BlendMask(state.boxMask, box.left, box.top, box, frame, GetBackgroundColor(), GetBackgroundTransparency());
    if (state.textMask.isNull()) return;

    const bool horizontal = HorizontalScrolling(state), vertical = state.scrolling && !horizontal;
    const int px = state.marginX, py = state.marginY, tw = state.textWidth, th = state.textHeight;
    const int x0 = box.left + px, y0 = box.top + py;
    const RectLTRB clip{x0, y0, width - px, vertical ? box.bottom - 1 - py : y0 + th};
    if (state.scrolling) AdvanceScroll(state, width, height);
    const int gapX = box.width(), gapY = box.height();
    float& offset = state.scrollOffset;
    if (horizontal && px > x0 - offset + tw + gapX) offset = 0.0f;
    if (vertical && -offset + th + gapY <= 0) offset = 0.0f;

    const COLORREF colour = GetTextColor();
    const float transparency = GetTextTransparency();
    auto copyAt = [&](int left, int top) {
        const RectLTRB copy{left, top, std::min(left + tw, width), std::min(top + th, height)};
        const RectLTRB area{std::max(copy.left, clip.left), std::max(copy.top, clip.top),
                            std::min(copy.right, clip.right), std::min(copy.bottom, clip.bottom)};
        BlendMask(state.textMask, left, top, area, frame, colour, transparency);
    };
    if (!state.scrolling) {
        copyAt(x0, y0);
        return;
    }
    // A copy with its gap 0 long (an empty line below 64 pixels of width) is drawn once.
    const float step = horizontal ? float(tw + gapX) : float(th + gapY);
    for (int i = 0;; ++i) {
        const int start = int(step * float(i) - offset);
        if (horizontal) {
            if (start >= width) break;
            if (start + tw + 2 * px > 0 && start <= width) copyAt(start, y0);
        } else {
            if (start >= height) break;
            copyAt(x0, start);
        }
        if (step <= 0.0f) break;
    }
}

// ---- Dragging ---------------------------------------------------------------------------------

int CTextEffect::OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t) {
    if (!point) return kMouseDone;
    StateAccess state = state_.lock();
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    return state->drag.HandleMouse(message, *point, state->box, width, height, &state->x, &state->y);
}

// ---- The pane's accessors ---------------------------------------------------------------------

std::string CTextEffect::GetText() { return state_.lock()->text; }

void CTextEffect::SetText(const std::string& text) {
    StateAccess state = state_.lock();
    state->text = text;
    LayoutTextBox(*state);
}

LogFont CTextEffect::GetFont() { return state_.lock()->font; }

void CTextEffect::SetFont(LogFont font) {
    StateAccess state = state_.lock();
    state->font = std::move(font);
    LayoutTextBox(*state);
}

int CTextEffect::GetScrolling(int* type) {
    StateAccess state = state_.lock();
    if (type) *type = state->scrollingType;
    return state->scrolling;
}

void CTextEffect::SetScrolling(int enabled, int type) {
    StateAccess state = state_.lock();
    state->scrolling = enabled;
    state->scrollingType = type;
    state->scrollClock = clock_();
    state->scrollOffset = 0.0f;
    LayoutTextBox(*state);
}

void CTextEffect::SetBackgroundTransparency(float transparency) {
    if (std::isfinite(transparency)) backgroundTransparency_.store(transparency, std::memory_order_relaxed);
}

void CTextEffect::SetTextTransparency(float transparency) {
    if (std::isfinite(transparency)) textTransparency_.store(transparency, std::memory_order_relaxed);
}

RectLTRB CTextEffect::GetBox() { return state_.lock()->box; }

void CTextEffect::GetPosition(int* x, int* y) {
    StateAccess state = state_.lock();
    *x = state->x;
    *y = state->y;
}

LogFont CTextEffect::GetMaskFont() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    StateAccess state = state_.lock();
    return MaskFont(*state, width, height);
}

void CTextEffect::GetTextSize(int* width, int* height) {
    StateAccess state = state_.lock();
    *width = state->textWidth;
    *height = state->textHeight;
}

float CTextEffect::GetScrollOffset() { return state_.lock()->scrollOffset; }
