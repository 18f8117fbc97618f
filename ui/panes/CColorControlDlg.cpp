#include "ui/panes/CColorControlDlg.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>

#include "app/Messages.h"
#include "effects/ColorEffect.h"
#include "pipeline/VideoLayer.h"
#include "ui/CMainDlg.h"
#include "ui/panes/PaneButton.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/DropDownList.h"

namespace {

constexpr int kSliderMin = -100;
constexpr int kSliderMax = 100;
constexpr const char* kNoForcedSize = "No force size";

// In set-up order: colour / grayscale, the six resets, the four picture buttons, reset all.
const PaneButton kButtons[] = {
    {CColorControlDlg::kColorOrGray, "colorControls/btn_grayButton", "Set color or grayscale", {39, 13, 98, 20}, true},
    {CColorControlDlg::kResetBrightness, "colorControls/btn_brightness", "Set brightness to default value", {14, 52, 15, 15}},
    {CColorControlDlg::kResetContrast, "colorControls/btn_contrast", "Set contrast to default value", {14, 72, 15, 15}},
    {CColorControlDlg::kResetSaturation, "colorControls/btn_saturation", "Set saturation to default value", {14, 93, 15, 15}},
    {CColorControlDlg::kResetRed, "colorControls/btn_red", "Set red intensity to default value", {14, 114, 15, 15}},
    {CColorControlDlg::kResetGreen, "colorControls/btn_green", "Set green intensity to default value", {14, 135, 15, 15}},
    {CColorControlDlg::kResetBlue, "colorControls/btn_blue", "Set blue intensity to default value", {14, 156, 15, 15}},
    {CColorControlDlg::kFlipHorizontally, "btn_fliphorz", "Flip horizontally", {14, 182, 24, 24}, true},
    {CColorControlDlg::kFlipVertically, "btn_flipvert", "Flip vertically", {48, 182, 24, 24}, true},
    {CColorControlDlg::kRotateLeft, "btn_rotate_left", "Rotate left", {101, 182, 24, 24}},
    {CColorControlDlg::kRotateRight, "btn_rotate_right", "Rotate right", {137, 182, 24, 24}},
    {CColorControlDlg::kResetAll, "CameraDlg/btn_grayButton", "Reset all to default", {39, 254, 98, 20}, false,
     "Reset to default"},
};

// Reset button ids by parameter, brightness to blue.
constexpr std::array<int, CColorControlDlg::kSliderCount> kResetIds = {
    CColorControlDlg::kResetBrightness, CColorControlDlg::kResetContrast, CColorControlDlg::kResetSaturation,
    CColorControlDlg::kResetRed,        CColorControlDlg::kResetGreen,    CColorControlDlg::kResetBlue};

constexpr std::array<int, CColorControlDlg::kSliderCount> kSliderTops = {50, 70, 91, 112, 133, 154};

QString SizeText(int width, int height) { return QString("%1 x %2").arg(width).arg(height); }

}  // namespace

CColorControlDlg::CColorControlDlg(QWidget* parent) : Pane(parent) { UseBorder("color_pane"); }

CColorControlDlg::~CColorControlDlg() = default;

const MessageMap<CColorControlDlg>& CColorControlDlg::Map() {
    static const MessageMap<CColorControlDlg> map = [] {
        MessageMap<CColorControlDlg> m;
        m.On(WM_COMMAND, &CColorControlDlg::OnCommand).On(WM_ACTIVE_LAYER_CHANGED, &CColorControlDlg::OnActiveLayerChanged);
        return m;
    }();
    return map;
}

bool CColorControlDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CColorControlDlg::OnInitPane() {
    size_t made = 0;
    for (const PaneButton& button : kButtons) buttons_[made++] = MakePaneButton(*this, button);
    for (int k = 0; k < kSliderCount; ++k) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(kSliderMin, kSliderMax);
        slider->setGeometry(32, kSliderTops[static_cast<size_t>(k)], 128, 20);
        connect(slider, &QSlider::valueChanged, this, [this, k](int position) { OnSliderMoved(k, position); });
        sliders_[static_cast<size_t>(k)] = slider;
    }
    sizes_ = new DropDownList(this);
    sizes_->setGeometry(14, 218, 149, 21);
    sizes_->addItem(kNoForcedSize);
    for (const Size& size : kSizes) sizes_->addItem(SizeText(size.width, size.height));
    connect(sizes_, &QComboBox::activated, this, [this] { SendMessage(WM_COMMAND, kForcedSize); });
    SelectForcedSize();
    UpdateControls();
}

CCustomButton& CColorControlDlg::Button(int id) {
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (kButtons[i].id == id) return *buttons_[i];
    return *buttons_.front();
}

CColorEffect* CColorControlDlg::ActiveColor() const {
    CVideoLayer* layer = ActiveLayer();
    return layer ? layer->GetColorEffect() : nullptr;
}

void CColorControlDlg::UpdateControls() {
    CColorEffect* color = ActiveColor();
    if (!color || !sizes_) return;
    const bool gray = color->GetParameter(CColorEffect::kGrayScale) != 0;
    CCustomButton& grayButton = Button(kColorOrGray);
    grayButton.SetWindowText(gray ? "Color" : "Grayscale");
    grayButton.SetCheck(gray ? 1 : 0);
    for (int k = 0; k < kSliderCount; ++k) {
        QSlider& slider = Slider(k);
        const QSignalBlocker quiet(&slider);
        slider.setValue(color->GetParameter(k));
    }
    for (int k = CColorEffect::kSaturation; k < kSliderCount; ++k) {
        Slider(k).setEnabled(!gray);
        Button(kResetIds[static_cast<size_t>(k)]).setEnabled(!gray);
    }
    Button(kFlipHorizontally).SetCheck(color->GetParameter(CColorEffect::kFlipHorz) ? 1 : 0);
    Button(kFlipVertically).SetCheck(color->GetParameter(CColorEffect::kFlipVert) ? 1 : 0);
}

LResult CColorControlDlg::OnActiveLayerChanged(Message&) {
    UpdateControls();
    return 0;
}

LResult CColorControlDlg::OnCommand(Message& message) {
    const int id = static_cast<int>(message.wParam & 0xFFFF);
    if (id == kForcedSize) {
        OnForcedSize();
        return 0;
    }
    if (id == kResetAll) {
        ResetAll();
        return 0;
    }
    for (int k = 0; k < kSliderCount; ++k)
        if (id == kResetIds[static_cast<size_t>(k)]) ResetParameter(k);
    switch (id) {
    case kColorOrGray: ToggleGrayscale(); break;
    case kFlipHorizontally: Invert(CColorEffect::kFlipHorz); return 1;
    case kFlipVertically: Invert(CColorEffect::kFlipVert); return 1;
    case kRotateRight: Rotate(1); return 1;
    case kRotateLeft: Rotate(-1); return 1;
    default: break;
    }
    return 0;
}

void CColorControlDlg::OnSliderMoved(int parameter, int position) {
    if (CColorEffect* color = ActiveColor()) color->SetParameter(parameter, position);
}

// Only an entry of exactly the stored size counts; a size none of them shows is cleared.
void CColorControlDlg::SelectForcedSize() {
    IPelzoraModel* model = Model();
    if (!model) return;
    int width = 0, height = 0;
    model->GetForcedFrameSize(width, height);
    if (width == 0 && height == 0) {
        sizes_->setCurrentIndex(0);
        return;
    }
    const int entry = sizes_->findText(SizeText(width, height), Qt::MatchExactly);
    if (entry >= 1) {
        sizes_->setCurrentIndex(entry);
        return;
    }
    sizes_->setCurrentIndex(0);
    model->SetForcedFrameSize(0, 0);
}

void CColorControlDlg::OnForcedSize() {
    IPelzoraModel* model = Model();
    if (!model) return;
    const int entry = sizes_->currentIndex();
    int width = 0, height = 0;
    model->GetForcedFrameSize(width, height);
    if (entry < 1) {
        if (entry == 0 && (width != 0 || height != 0)) model->SetForcedFrameSize(0, 0);
        return;
    }
    const Size& chosen = kSizes[static_cast<size_t>(entry - 1)];
    if (width == chosen.width && height == chosen.height) return;
    model->SetForcedFrameSize(chosen.width, chosen.height);
}

void CColorControlDlg::ResetParameter(int parameter) {
    CColorEffect* color = ActiveColor();
    if (!color) return;
    color->SetParameter(parameter, 0);
    QSlider& slider = Slider(parameter);
    const QSignalBlocker quiet(&slider);
    slider.setValue(0);
}

void CColorControlDlg::ToggleGrayscale() {
    CColorEffect* color = ActiveColor();
    if (!color) return;
    color->SetParameter(CColorEffect::kGrayScale, color->GetParameter(CColorEffect::kGrayScale) ? 0 : 1);
    UpdateControls();
}

void CColorControlDlg::Invert(int parameter) {
    if (CColorEffect* color = ActiveColor()) color->SetParameter(parameter, color->GetParameter(parameter) ? 0 : 1);
}

// One quarter turn right (+1) or left (-1): 0, 90, 180, 270 round.
void CColorControlDlg::Rotate(int quarterTurns) {
    CColorEffect* color = ActiveColor();
    if (!color) return;
    const int degrees = color->GetParameter(CColorEffect::kRotateDegree);
    int turned = 0;
    if (quarterTurns > 0) turned = degrees == 270 ? 0 : degrees + 90;
    else turned = degrees == 0 ? 270 : degrees - 90;
    color->SetParameter(CColorEffect::kRotateDegree, turned);
}

void CColorControlDlg::ResetAll() {
    if (IPelzoraModel* model = Model()) model->SetForcedFrameSize(0, 0);
    sizes_->setCurrentIndex(0);
    CColorEffect* color = ActiveColor();
    if (!color) return;
    for (int parameter : {CColorEffect::kBrightness, CColorEffect::kContrast, CColorEffect::kSaturation,
                          CColorEffect::kGrayScale, CColorEffect::kRedIntensity, CColorEffect::kGreenIntensity,
                          CColorEffect::kBlueIntensity, CColorEffect::kFlipHorz, CColorEffect::kFlipVert,
                          CColorEffect::kRotateDegree})
        color->SetParameter(parameter, 0);
    UpdateControls();
}
