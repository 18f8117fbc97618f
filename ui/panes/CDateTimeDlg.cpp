#include "ui/panes/CDateTimeDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

#include "effects/DateTimeEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/VideoProcessor.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomGroupBox.h"

namespace {

constexpr const char* kCategory = "Date & Time";

struct ColourButton {
    const char* skin;
    int x;
    int background;
};
// Violet stands before pink on the screen; the indexes follow the effect's skins.
constexpr ColourButton kColourRow[CDateTimeDlg::kColourButtons] = {
    {"btn_blueBtn", 248, 0}, {"btn_yellow", 275, 1}, {"btn_green", 302, 2}, {"btn_violet", 329, 4},
    {"btn_pink", 357, 3},    {"btn_orange", 384, 5}, {"btn_white", 411, 6}, {"btn_blackBtn", 438, 7}};

constexpr int kRadioY[] = {29, 55, 80, 106, 132};

LogFont GroupCaptionFont() { return Pane::BoldTahoma(-11); }

void AddGroup(QWidget* parent, const char* caption, const QRect& where) {
    auto* group = new CCustomGroupBox(parent);
    group->SetWindowText(caption);
    group->SetColorsAndFont(0xE1D5C3, 0x6B4F2F, 0xFFFFFF, GroupCaptionFont());
    group->setGeometry(where);
    group->lower();
}

CCustomButton* AddImageButton(QWidget* parent, const std::string& skin, const QRect& where) {
    auto* button = new CCustomButton(parent);
    button->SetButtonStyle(0x2);  // a push-like check box: it shows the effect's choice
    button->LoadSkin("dateTimeDlg/" + skin);
    button->SetToolTipText("");
    button->SetWindowText("");
    button->setGeometry(where);
    return button;
}

}  // namespace

CDateTimeDlg::CDateTimeDlg() { UseOneBand("effects_pane"); }

CDateTimeDlg::~CDateTimeDlg() = default;

int CDateTimeDlg::BackgroundOfButton(int position) { return kColourRow[position].background; }

CDateTimeEffect* CDateTimeDlg::Effect() const {
    CVideoProcessor* processor = VideoProcessor();
    CEffectCategory* category = processor ? processor->GetEffectLibrary()->FindCategory(kCategory) : nullptr;
    CEffectSubCategory* sub = category ? category->FindSubCategory(kCategory) : nullptr;
    return sub && sub->GetEffectCount() > 0 ? dynamic_cast<CDateTimeEffect*>(sub->GetEffect(0)) : nullptr;
}

QButtonGroup* CDateTimeDlg::MakeRadios(const std::array<std::pair<int, const char*>, 5>& radios, int count, int x) {
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < count; ++i) {
        auto* radio = new QRadioButton(radios[i].second, this);
        radio->setGeometry(x, kRadioY[i], radio->sizeHint().width(), 16);
        group->addButton(radio, radios[i].first);
    }
    return group;
}

void CDateTimeDlg::OnInitPane() {
    QFont paneFont("Verdana");
    paneFont.setPixelSize(11);
    setFont(paneFont);
    AddGroup(this, "Clock type", QRect(15, 34, 81, 127));
    AddGroup(this, "Date format", QRect(105, 8, 113, 153));
    AddGroup(this, "Time format", QRect(231, 8, 108, 98));
    AddGroup(this, "Font size", QRect(350, 8, 125, 98));
    AddGroup(this, "Background color", QRect(231, 112, 245, 49));
    showClock_ = new QCheckBox("Show clock", this);
    showClock_->setGeometry(17, 10, 91, 16);
    connect(showClock_, &QCheckBox::clicked, this, [this] { OnShowClock(); });
    analog_ = AddImageButton(this, "btn_analog", QRect(35, 59, 42, 39));
    connect(analog_, &CCustomButton::clicked, this, [this] { OnClockType(1); });
    digital_ = AddImageButton(this, "btn_digital", QRect(35, 106, 41, 41));
    connect(digital_, &CCustomButton::clicked, this, [this] { OnClockType(0); });
    for (int i = 0; i < kColourButtons; ++i) {
        colours_[i] = AddImageButton(this, kColourRow[i].skin, QRect(kColourRow[i].x, 128, 26, 26));
        connect(colours_[i], &CCustomButton::clicked, this, [this, i] { OnBackgroundButton(i); });
    }
    date_ = MakeRadios({{{kDateNone, "Do not show"}, {kDateDdMmYy, "DD/MM/YY"}, {kDateMmDdYy, "MM/DD/YY"},
                         {kDateDdMmYyyy, "DD/MM/YYYY"}, {kDateYyyyMmDd, "YYYY/MM/DD"}}},
                       5, 118);
    time_ = MakeRadios({{{kTimeNone, "Do not show"}, {kTime12, "12 hour"}, {kTime24, "24 hour"}, {0, ""}, {0, ""}}}, 3,
                       241);
    size_ = MakeRadios({{{kSizeSmall, "Small"}, {kSizeMiddle, "Middle"}, {kSizeLarge, "Large"}, {0, ""}, {0, ""}}}, 3,
                       372);
    connect(date_, &QButtonGroup::idClicked, this, [this](int id) { OnDateFormat(id); });
    connect(time_, &QButtonGroup::idClicked, this, [this](int id) { OnTimeFormat(id); });
    connect(size_, &QButtonGroup::idClicked, this, [this](int id) { OnFontSize(id); });
    UpdateControls();
}

void CDateTimeDlg::UpdateControls() {
    CDateTimeEffect* effect = Effect();
    if (!showClock_ || !effect) return;
    CVideoProcessor* processor = VideoProcessor();
    showClock_->setChecked(processor && processor->GetEffectIndex(effect) >= 0);
    const bool digital = effect->GetClockType() == 0;
    analog_->SetCheck(digital ? 0 : 1);
    digital_->SetCheck(digital ? 1 : 0);
    for (int i = 0; i < kColourButtons; ++i)
        colours_[i]->SetCheck(kColourRow[i].background == effect->GetBackground() ? 1 : 0);
    const int dateIds[] = {kDateNone, kDateMmDdYy, kDateDdMmYy, kDateDdMmYyyy, kDateYyyyMmDd};
    const int timeIds[] = {kTimeNone, kTime12, kTime24};
    const int sizeIds[] = {kSizeSmall, kSizeMiddle, kSizeLarge};
    auto check = [](QButtonGroup* group, const int* ids, int count, int value) {
        if (value >= 0 && value < count) group->button(ids[value])->setChecked(true);
    };
    check(date_, dateIds, 5, effect->GetDateType());
    check(time_, timeIds, 3, effect->GetTimeType());
    check(size_, sizeIds, 3, effect->GetFontSize());
    for (QButtonGroup* group : {time_, size_})
        for (QAbstractButton* radio : group->buttons()) radio->setEnabled(digital);
}

void CDateTimeDlg::OnShowClock() {
    CDateTimeEffect* effect = Effect();
    if (CVideoProcessor* processor = VideoProcessor(); effect && processor)
        processor->SelectEffect(effect, showClock_->isChecked() ? 1 : 0);
    UpdateControls();
}

void CDateTimeDlg::OnClockType(int type) {
    if (CDateTimeEffect* effect = Effect()) effect->SetClockType(type);
    UpdateControls();
}

void CDateTimeDlg::OnBackgroundButton(int position) {
    if (CDateTimeEffect* effect = Effect()) effect->SetBackground(BackgroundOfButton(position));
    UpdateControls();
}

void CDateTimeDlg::OnDateFormat(int id) {
    CDateTimeEffect* effect = Effect();
    if (!effect) return;
    const int type = id == kDateMmDdYy ? 1 : id == kDateDdMmYy ? 2 : id == kDateDdMmYyyy ? 3 : id == kDateYyyyMmDd ? 4 : 0;
    effect->SetDateType(type);
    if (type == 0 && effect->GetTimeType() == 0) effect->SetTimeType(1);
    UpdateControls();
}

void CDateTimeDlg::OnTimeFormat(int id) {
    CDateTimeEffect* effect = Effect();
    if (!effect) return;
    const int type = id == kTime12 ? 1 : id == kTime24 ? 2 : 0;
    effect->SetTimeType(type);
    if (type == 0 && effect->GetDateType() == 0) effect->SetDateType(2);
    UpdateControls();
}

void CDateTimeDlg::OnFontSize(int id) {
    if (CDateTimeEffect* effect = Effect()) effect->SetFontSize(id == kSizeMiddle ? 1 : id == kSizeLarge ? 2 : 0);
    UpdateControls();
}
