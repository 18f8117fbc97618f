#pragma once
// A clock over the video: digital (a skin with the date and/or the time written on it) or
// analog (a round face with hour, minute and second hands and the date written small). The
// user drags it in the preview; the date and time pane sets its look through the accessors.
// Settings live in the profile section "DateTimeEffect"; the skins are the data tree's
// "effect_data/dateTime/clock_<digital|analog>_<colour>.png". A skin named by the settings
// read at start-up is read when the effect starts (or first draws), so starting the program
// decodes none.
//
// The clock is drawn into an image of its own when its text, a hand or its layout changes,
// and that image is blended into the clock's rectangle of every frame.
//
// Threads: ProcessFrame on the frame pump; everything else on the GUI thread. Settings, skin,
// rectangle, drag and the drawn clock live in one Guarded state.
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <QImage>

#include "app/Guarded.h"
#include "effects/OverlayDrag.h"
#include "pipeline/BaseVideoEffect.h"
#include "platform/paint/LogFont.h"

class CDateTimeEffect : public CBaseVideoEffect {
public:
    // The local time now; no value when it cannot be read.
    using Clock = std::function<std::optional<std::tm>()>;
    static std::optional<std::tm> LocalTime();

    static constexpr int kBackgroundCount = 8;

    CDateTimeEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                    int64_t creationTime, Clock clock = LocalTime);
    ~CDateTimeEffect() override;

    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // 0, with the frame untouched, while the skin is missing.
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags) override;

    // ---- The date and time pane (GUI thread); the setters return 1 ----
    // 0 none, 1 "%m/%d/%y", 2 "%d/%m/%y", 3 "%d/%m/%Y", 4 "%Y/%m/%d".
    int SetDateType(int type);
    int GetDateType();
    // 0 digital, anything else analog.
    int SetClockType(int type);
    int GetClockType();
    // 0 none, 1 "%I:%M %p", 2 "%H:%M".
    int SetTimeType(int type);
    int GetTimeType();
    // Skin colour 0..7: blue, yellow, green, pink, violet, orange, white, black; another value
    // leaves no skin (nothing is drawn).
    int SetBackground(int background);
    int GetBackground();
    // The digital clock's size 0, 1 or 2.
    int SetFontSize(int size);
    int GetFontSize();

    // ---- What tests read ----
    // The text the clock shows for that time: the date, a space when a time follows, and on
    // the digital clock the time. UTF-8.
    std::string ComposeClockText(const std::optional<std::tm>& time);
    // Picture coordinates, right and bottom exclusive.
    RectLTRB GetClockRect();
    void GetPosition(int* x, int* y);
    bool HasSkin();
    // The clock as the last frame drew it (premultiplied alpha); null before.
    QImage GetClockImage();
    // The folder the skins are read from (ends in '/').
    static std::string SkinFolder();

private:
    struct State {
        int clockType = 0, dateType = 0, timeType = 1, fontSize = 0, background = 0;
        QImage skin;  // ARGB32, null when missing
        bool skinRead = false;  // settings read at start-up leave the reading to the first use
        LogFont measuringFont;
        RectLTRB rect{};
        int x = 0, y = 0;  // top-left corner in the 320 x 240 reference frame
        COverlayDrag drag;
        // The drawn clock and what it was drawn for.
        QImage clock;
        std::string clockText;
        int hands[3] = {-1, -1, -1};
        int clockWidth = 0, clockHeight = 0;
        int generation = 0, clockGeneration = -1;  // bumped when the skin changes
    };
    using StateAccess = Guarded<State>::Access;

    bool Digital(const State& state) const { return state.clockType == 0; }
    std::string ComposeText(const State& state, const std::optional<std::tm>& time) const;
    // A new skin is chosen: the old one goes, the new one is read at its first use.
    void ForgetClockSkin(State& state);
    // Reads the chosen skin unless it was read already.
    void ReadClockSkin(State& state);
    void ApplyBackground(State& state, int background);
    void ApplyFontSize(State& state, int size);
    void UpdateClockLayout(State& state);
    // Draws the clock image again when the text, a hand, the size or the skin changed.
    void RefreshClock(State& state, const std::optional<std::tm>& time);
    void DrawSkin(State& state, const std::string& text, QImage& clock);
    void DrawHands(const State& state, const std::tm& time, QImage& clock) const;

    Clock clock_;
    Guarded<State> state_;
};
