#pragma once
// A user's text over the video inside a box with rounded corners: the box filled with a
// background colour and the text painted in a text colour, each blended with the picture by
// its own transparency (0 the colour opaque, 1 invisible). The text stands still, scrolls
// horizontally (an endless row of copies moving left) or vertically (a column moving up), 40
// reference pixels a second whatever the frame rate. The user drags the box in the preview.
// Settings live in the profile section "TextEffect"; the font is the one chosen for a
// 240-line frame and grows by whole multiples with the frame height.
//
// The text is measured and drawn as typed ("&" is no mnemonic mark).
// The box shape and the text are drawn white on black (a mask; grey at anti-aliased edges)
// when the layout changes, on the GUI thread; each frame blends the colours through them, the
// text copies laid on whole pixels.
//
// Threads: ProcessFrame on the frame pump; everything else on the GUI thread. The text, font,
// scrolling, box, masks and drag live in one Guarded state; the colours and transparencies
// are atomic and read once per frame.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <QImage>

#include "app/Guarded.h"
#include "effects/OverlayDrag.h"
#include "pipeline/BaseVideoEffect.h"
#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"

class CTextEffect : public CBaseVideoEffect {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr float kDefaultBackgroundTransparency = 0.2f;
    static constexpr float kDefaultTextTransparency = 0.4f;
    static constexpr int kMaxTextCharacters = 1024;

    CTextEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                int64_t creationTime, Clock clock = std::chrono::steady_clock::now);
    ~CTextEffect() override;

    // The font a new effect has: Verdana, 24 pixels for 240 lines, normal weight.
    static LogFont DefaultFont();

    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags) override;

    // ---- The text pane (GUI thread) ----
    // UTF-8.
    std::string GetText();
    void SetText(const std::string& text);
    LogFont GetFont();
    void SetFont(LogFont font);
    // Any thread.
    COLORREF GetTextColor() const { return textColor_.load(std::memory_order_relaxed); }
    void SetTextColor(COLORREF colour) { textColor_.store(colour, std::memory_order_relaxed); }
    COLORREF GetBackgroundColor() const { return backgroundColor_.load(std::memory_order_relaxed); }
    void SetBackgroundColor(COLORREF colour) { backgroundColor_.store(colour, std::memory_order_relaxed); }
    // The enabled flag; the type (0 horizontal, else vertical) into *type.
    int GetScrolling(int* type);
    // Restarts the scroll position and clock.
    void SetScrolling(int enabled, int type);
    // Any thread. A value that is not a finite number is ignored.
    float GetBackgroundTransparency() const { return backgroundTransparency_.load(std::memory_order_relaxed); }
    void SetBackgroundTransparency(float transparency);
    float GetTextTransparency() const { return textTransparency_.load(std::memory_order_relaxed); }
    void SetTextTransparency(float transparency);

    // ---- What tests and the pane read (GUI thread) ----
    // Picture coordinates, right and bottom exclusive.
    RectLTRB GetBox();
    void GetPosition(int* x, int* y);
    // The font the mask is drawn with at the current frame size.
    LogFont GetMaskFont();
    // The measured text's width and height.
    void GetTextSize(int* width, int* height);
    float GetScrollOffset();

private:
    struct State {
        std::string text;
        LogFont font;
        int scrolling = 0;
        int scrollingType = 0;
        RectLTRB box{};
        int x = 0, y = 0;  // the box's top-left corner in the 320 x 240 reference frame
        COverlayDrag drag;
        std::chrono::steady_clock::time_point scrollClock{};
        float scrollOffset = 0.0f;
        bool hasMask = false;  // laid out for the current frame size
        int textWidth = 0, textHeight = 0;
        int marginX = 0, marginY = 0;
        QImage boxMask;   // Grayscale8, the box's size
        QImage textMask;  // Grayscale8, textWidth x textHeight: the text as one copy shows it
    };
    using StateAccess = Guarded<State>::Access;

    bool HorizontalScrolling(const State& state) const { return state.scrolling && state.scrollingType == 0; }
    LogFont MaskFont(const State& state, int width, int height) const;
    // Measures the text, sizes and places the box and draws both masks.
    void LayoutTextBox(State& state);
    void DrawMasks(State& state);
    void DrawTextOverlay(State& state, const FrameView& frame);
    void AdvanceScroll(State& state, int width, int height);

    Clock clock_;
    Guarded<State> state_;
    std::atomic<COLORREF> textColor_{RGB(0, 0, 0)};
    std::atomic<COLORREF> backgroundColor_{RGB(255, 255, 255)};
    std::atomic<float> backgroundTransparency_{kDefaultBackgroundTransparency};
    std::atomic<float> textTransparency_{kDefaultTextTransparency};
};
