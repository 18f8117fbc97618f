#pragma once
// The date and time pane: switches the clock overlay on and off and chooses its kind
// (analog or digital), date and time formats, font size and background colour. The effect
// holds every value; the pane looks it up in every handler and shows its values again after
// each change. Construct, use and destroy on the GUI thread.
#include <array>

#include "ui/panes/Pane.h"

class CCustomButton;
class CDateTimeEffect;
class QButtonGroup;
class QCheckBox;

class CDateTimeDlg : public Pane {
public:
    // Radio ids, as the commands that carry them.
    enum RadioId {
        kDateYyyyMmDd = 1077, kDateDdMmYyyy = 1079, kDateMmDdYy = 1082, kDateDdMmYy = 1083, kDateNone = 1084,
        kTime24 = 1069, kTime12 = 1073, kTimeNone = 1075,
        kSizeLarge = 1060, kSizeMiddle = 1063, kSizeSmall = 1066,
    };
    static constexpr int kColourButtons = 8;

    CDateTimeDlg();
    ~CDateTimeDlg() override;

    void UpdateControls() override;
    void OnEffectSelected(CBaseVideoEffect*) override { UpdateControls(); }

    // The catalogue's clock; null without one.
    CDateTimeEffect* Effect() const;

    void OnShowClock();
    void OnClockType(int type);
    // The colour button at `position` (left to right) was pressed.
    void OnBackgroundButton(int position);
    void OnDateFormat(int id);
    void OnTimeFormat(int id);
    void OnFontSize(int id);

    QCheckBox& ShowClockBox() const { return *showClock_; }
    QButtonGroup& DateRadios() const { return *date_; }
    QButtonGroup& TimeRadios() const { return *time_; }
    QButtonGroup& SizeRadios() const { return *size_; }
    CCustomButton& ColourButton(int position) const { return *colours_[position]; }
    CCustomButton& AnalogButton() const { return *analog_; }
    CCustomButton& DigitalButton() const { return *digital_; }
    // The background index of the colour button at a position.
    static int BackgroundOfButton(int position);

protected:
    void OnInitPane() override;

private:
    // A column of radio buttons at x, each as wide as its text needs.
    QButtonGroup* MakeRadios(const std::array<std::pair<int, const char*>, 5>& radios, int count, int x);

    QCheckBox* showClock_ = nullptr;
    CCustomButton* analog_ = nullptr;
    CCustomButton* digital_ = nullptr;
    std::array<CCustomButton*, kColourButtons> colours_{};
    QButtonGroup* date_ = nullptr;
    QButtonGroup* time_ = nullptr;
    QButtonGroup* size_ = nullptr;
};
