#include "effects/DateTimeEffect.h"

#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

#include "app/Utilities.h"
#include "effects/EffectData.h"
#include "app/XmlProfile.h"
#include "effects/MaskBlend.h"
#include "effects/OverlayScale.h"
#include "effects/ProfileValues.h"
#include "platform/paint/MemoryDc.h"

namespace {

constexpr const char* kSection = "DateTimeEffect";
constexpr int kReferenceWidth = 320;
constexpr int kReferenceHeight = 240;
constexpr int kTextBytes = 128;
constexpr double kHourAngle = 0.5235833;
constexpr double kMinuteAngle = 0.10471667;
constexpr float kDigitalScales[3] = {0.10f, 0.12f, 0.15f};  // by font size

struct Skin {
    const char* colour;
    COLORREF hands;
};
constexpr Skin kSkins[CDateTimeEffect::kBackgroundCount] = {
    {"blue", RGB(45, 73, 107)},    {"yellow", RGB(135, 104, 20)}, {"green", RGB(51, 107, 45)},
    {"pink", RGB(137, 21, 65)},    {"violet", RGB(144, 38, 150)}, {"orange", RGB(123, 56, 7)},
    {"white", RGB(108, 108, 108)}, {"black", RGB(238, 238, 238)},
};

const char* DateFormat(int type) {
    static const char* const kFormats[] = {"%m/%d/%y", "%d/%m/%y", "%d/%m/%Y", "%Y/%m/%d"};
    return type >= 1 && type <= 4 ? kFormats[type - 1] : nullptr;
}

const char* TimeFormat(int type) {
    if (type == 1) return "%I:%M %p";
    if (type == 2) return "%H:%M";
    return nullptr;
}

std::string Format(const char* format, const std::optional<std::tm>& time) {
    if (!format || !time) return "";
    char text[kTextBytes];
    const size_t length = std::strftime(text, sizeof text, format, &*time);
    return std::string(text, length);
}

LogFont MakeFont(const char* face, int height) {
    LogFont font;
    font.height = height;
    font.weight = FW_BOLD;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = ANTIALIASED_QUALITY;
    font.SetFaceName(face);
    return font;
}

Size MeasureText(const LogFont& font, const std::string& text) {
    MemoryDc dc(1, 1);
    dc.SelectFont(font);
    return dc.GetTextExtent(QString::fromStdString(text));
}

// Writes white text whose baseline is at `baseline`.
void WriteOnSkin(QImage& skin, const LogFont& font, int x, int baseline, const std::string& text) {
    Dc dc(&skin);
    dc.SelectFont(font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(x, baseline - dc.GetTextMetrics().ascent, QString::fromStdString(text));
}

}  // namespace

std::optional<std::tm> CDateTimeEffect::LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return std::nullopt;
    return local;
}

CDateTimeEffect::CDateTimeEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                 std::string creator, int64_t creationTime, Clock clock)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault),
      clock_(std::move(clock)) {}

CDateTimeEffect::~CDateTimeEffect() = default;

std::string CDateTimeEffect::SkinFolder() { return DefaultEffectDataFolder() + "effect_data/dateTime/"; }

// ---- Settings -------------------------------------------------------------------------------

int CDateTimeEffect::LoadPersistentSettings(CXmlProfile* profile) {
    if (!profile) return 1;
    StateAccess state = state_.lock();
    state->clockType = profile->GetInt(kSection, "ClockType", 0);
    state->dateType = profile->GetInt(kSection, "DateType", 0);
    state->timeType = profile->GetInt(kSection, "TimeType", 1);
    state->fontSize = profile->GetInt(kSection, "FontSize", 0);
    ApplyBackground(*state, profile->GetInt(kSection, "Background", 0));
    int32_t position[4] = {0, 0, 0, 0};
    if (!ReadExactBinary(*profile, kSection, "Position", position, sizeof position)) position[0] = position[1] = 0;
    state->x = position[0];
    state->y = position[1];
    RectLTRB& rect = state->rect;
    rect = RectLTRB{rect.left + state->x, rect.top + state->y, rect.right + state->x, rect.bottom + state->y};
    return 1;
}

int CDateTimeEffect::SavePersistentSettings(CXmlProfile* profile) {
    if (!profile) return 0;
    StateAccess state = state_.lock();
    profile->SetInt(kSection, "ClockType", state->clockType);
    profile->SetInt(kSection, "DateType", state->dateType);
    profile->SetInt(kSection, "TimeType", state->timeType);
    profile->SetInt(kSection, "FontSize", state->fontSize);
    profile->SetInt(kSection, "Background", state->background);
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width > 0 && height > 0) {
        const int32_t position[4] = {state->x, state->y, state->rect.right, state->rect.bottom};
        profile->SetBinary(kSection, "Position", position, sizeof position);
    }
    return 1;
}

// ---- Life -------------------------------------------------------------------------------------

int CDateTimeEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    SetFrameSize(width, height, width, height);
    ReadClockSkin(*state_.lock());
    return 1;
}

int CDateTimeEffect::Stop() { return 1; }

int CDateTimeEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    if (newWidth <= 0 || newHeight <= 0) return 1;
    StateAccess state = state_.lock();
    state->rect.left = int(int64_t(state->x) * newWidth / kReferenceWidth);
    state->rect.top = int(int64_t(state->y) * newHeight / kReferenceHeight);
    UpdateClockLayout(*state);
    return 1;
}

// ---- Text, skin and layout --------------------------------------------------------------------

std::string CDateTimeEffect::ComposeText(const State& state, const std::optional<std::tm>& time) const {
    std::string text;
    if (state.dateType != 0) {
        text += Format(DateFormat(state.dateType), time);
        if (state.timeType != 0) text += ' ';
    }
    if (Digital(state) && state.timeType != 0) text += Format(TimeFormat(state.timeType), time);
    return text;
}

std::string CDateTimeEffect::ComposeClockText(const std::optional<std::tm>& time) {
    StateAccess state = state_.lock();
    return ComposeText(*state, time);
}

void CDateTimeEffect::ForgetClockSkin(State& state) {
    state.skin = QImage();
    state.skinRead = false;
    ++state.generation;
}

void CDateTimeEffect::ReadClockSkin(State& state) {
    if (state.skinRead) return;
    state.skinRead = true;
    if (state.background < 0 || state.background >= kBackgroundCount) return;
    const std::string path = SkinFolder() + "clock_" + (Digital(state) ? "digital_" : "analog_") +
                             kSkins[state.background].colour + ".png";
    QImage loaded(QString::fromStdString(path), "PNG");
    if (!loaded.isNull()) state.skin = loaded.convertToFormat(QImage::Format_ARGB32);
}

void CDateTimeEffect::ApplyBackground(State& state, int background) {
    state.background = background;
    ForgetClockSkin(state);
    ApplyFontSize(state, state.fontSize);
}

void CDateTimeEffect::ApplyFontSize(State& state, int size) {
    state.fontSize = size;
    state.measuringFont = MakeFont("Arial", -24);  // the same font for every size
    UpdateClockLayout(state);
}

void CDateTimeEffect::UpdateClockLayout(State& state) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return;
    const Size text = MeasureText(state.measuringFont, ComposeText(state, clock_()));
    float scale = 0.45f;
    if (Digital(state) && state.fontSize >= 0 && state.fontSize <= 2)
        scale = kDigitalScales[state.fontSize];
    const float aspect = Digital(state) ? float(text.cx + 16) / float(text.cy + 10) : 1.0f;
    // The reference frame's shape: a digital clock is as wide for its height at any size.
    const float reference = OverlayScale(width, height);
    const float clockHeight = float(kReferenceHeight) * reference * scale;
    const float clockWidth = Digital(state) ? float(kReferenceWidth) * reference * scale * aspect : clockHeight;
    float left = float(std::max(0, state.rect.left)), top = float(std::max(0, state.rect.top));
    if (left + clockWidth > float(width)) left = std::max(0.0f, float(width) - clockWidth);
    if (top + clockHeight > float(height)) top = std::max(0.0f, float(height) - clockHeight);
    RectLTRB& rect = state.rect;
    rect.left = int(left);
    rect.top = int(top);
    rect.right = rect.left + int(clockWidth);
    rect.bottom = rect.top + int(clockHeight);
    state.x = rect.left * kReferenceWidth / width;
    state.y = rect.top * kReferenceHeight / height;
}

// ---- Drawing ----------------------------------------------------------------------------------

void CDateTimeEffect::DrawSkin(State& state, const std::string& text, QImage& clock) {
    QImage work = state.skin;
    if (Digital(state)) {
        const Size measured = MeasureText(state.measuringFont, text);
        const QSize size(measured.cx + 16, measured.cy + 10);
        if (work.size() != size) work = state.skin.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        WriteOnSkin(work, MakeFont("Arial", -24), 8, measured.cy + 5, text);
    } else {
        const int x = state.dateType == 3 || state.dateType == 4 ? 17 : 22;
        WriteOnSkin(work, MakeFont("Tahoma", -12), x, work.height() - 25, text);
    }
    QPainter painter(&clock);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(0, 0, clock.width(), clock.height()), work);
}

void CDateTimeEffect::DrawHands(const State& state, const std::tm& time, QImage& clock) const {
    const int centreX = clock.width() / 2, centreY = clock.height() / 2;
    const double radius = clock.width() / 2;
    Dc dc(&clock);
    auto hand = [&](double angle, double length, int width) {
        dc.SelectPen(Pen{PS_SOLID, width, kSkins[state.background].hands});
        dc.MoveTo(centreX, centreY);
        dc.LineTo(centreX + int(std::sin(angle) * length * radius),
                  centreY + int(std::cos(angle) * -(length * radius)));
    };
    hand(time.tm_hour * kHourAngle, 0.6, 2);
    hand(time.tm_min * kMinuteAngle, 0.85, 2);
    hand(time.tm_sec * kMinuteAngle, 0.9, 1);
}

void CDateTimeEffect::RefreshClock(State& state, const std::optional<std::tm>& time) {
    const std::string text = ComposeText(state, time);
    const bool withHands = !Digital(state) && time.has_value();
    const int hands[3] = {withHands ? time->tm_hour : -1, withHands ? time->tm_min : -1,
                          withHands ? time->tm_sec : -1};
    const int width = state.rect.width(), height = state.rect.height();
    if (!state.clock.isNull() && text == state.clockText && std::equal(hands, hands + 3, state.hands) &&
        width == state.clockWidth && height == state.clockHeight && state.generation == state.clockGeneration)
        return;
    state.clockText = text;
    std::copy(hands, hands + 3, state.hands);
    state.clockWidth = width;
    state.clockHeight = height;
    state.clockGeneration = state.generation;
    state.clock = QImage();
    if (width <= 0 || height <= 0) return;
    state.clock = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    state.clock.fill(Qt::transparent);
    DrawSkin(state, text, state.clock);
    if (withHands) DrawHands(state, *time, state.clock);
}

int CDateTimeEffect::ProcessFrame(const FrameView& frame) {
    StateAccess state = state_.lock();
    ReadClockSkin(*state);
    if (state->skin.isNull() || frame.empty()) return 0;
    RefreshClock(*state, clock_());
    BlendPicture(state->clock, state->rect.left, state->rect.top, frame);
    return 1;
}

// ---- Dragging ---------------------------------------------------------------------------------

int CDateTimeEffect::OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t) {
    if (!point) return kMouseDone;
    StateAccess state = state_.lock();
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    return state->drag.HandleMouse(message, *point, state->rect, width, height, &state->x, &state->y);
}

// ---- The pane's accessors ---------------------------------------------------------------------

int CDateTimeEffect::SetDateType(int type) {
    StateAccess state = state_.lock();
    state->dateType = type;
    UpdateClockLayout(*state);
    return 1;
}

int CDateTimeEffect::GetDateType() { return state_.lock()->dateType; }

int CDateTimeEffect::SetClockType(int type) {
    StateAccess state = state_.lock();
    state->clockType = type;
    ApplyBackground(*state, state->background);
    ReadClockSkin(*state);
    return 1;
}

int CDateTimeEffect::GetClockType() { return state_.lock()->clockType; }

int CDateTimeEffect::SetTimeType(int type) {
    StateAccess state = state_.lock();
    state->timeType = type;
    UpdateClockLayout(*state);
    return 1;
}

int CDateTimeEffect::GetTimeType() { return state_.lock()->timeType; }

int CDateTimeEffect::SetBackground(int background) {
    StateAccess state = state_.lock();
    ApplyBackground(*state, background);
    ReadClockSkin(*state);
    return 1;
}

int CDateTimeEffect::GetBackground() { return state_.lock()->background; }

int CDateTimeEffect::SetFontSize(int size) {
    StateAccess state = state_.lock();
    ApplyFontSize(*state, size);
    return 1;
}

int CDateTimeEffect::GetFontSize() { return state_.lock()->fontSize; }

RectLTRB CDateTimeEffect::GetClockRect() { return state_.lock()->rect; }

void CDateTimeEffect::GetPosition(int* x, int* y) {
    StateAccess state = state_.lock();
    *x = state->x;
    *y = state->y;
}

bool CDateTimeEffect::HasSkin() {
    StateAccess state = state_.lock();
    ReadClockSkin(*state);
    return !state->skin.isNull();
}

QImage CDateTimeEffect::GetClockImage() { return state_.lock()->clock.copy(); }
