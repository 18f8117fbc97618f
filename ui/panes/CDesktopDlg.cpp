#include "ui/panes/CDesktopDlg.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "app/Messages.h"
#include "app/VideoSourceDesc.h"
#include "pipeline/VideoLayer.h"
#include "ui/CMainDlg.h"
#include "ui/dialogs/CCaptureAreaDlg.h"
#include "ui/panes/PaneButton.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CModalController.h"

namespace {

const PaneButton kButtons[] = {
    {CDesktopDlg::kEntireDesktop, "DesktopDlg/btn_entire_desktop", "Capture entire desktop", {11, 13, 102, 34}, true,
     "Full desktop"},
    {CDesktopDlg::kAroundCursor, "DesktopDlg/btn_part_desktop", "Capture area around cursor", {117, 13, 114, 34}, true,
     "Partial desktop"},
    {CDesktopDlg::kCustomArea, "DesktopDlg/btn_castom_desktop", "Capture custom desktop area", {236, 13, 119, 34}, true,
     "Custom desktop"},
};

constexpr int kInitialPosition = 50;
constexpr QColor kLabelText(47, 118, 89);
constexpr int kLabelFontPixels = 10;
constexpr int kSliderLeft = 432;
constexpr int kLabelGap = 3;  // between the label's text and the slider

}  // namespace

CDesktopDlg::CDesktopDlg(QWidget* parent) : Pane(parent) { UseTwoBands("playback_pane", "nothing_pane"); }

CDesktopDlg::~CDesktopDlg() = default;

int CDesktopDlg::IntervalOfPosition(int position) {
    return static_cast<int>(position * static_cast<double>(kRefreshRange) / 100.0 + kFastestRefresh);
}

int CDesktopDlg::PositionOfInterval(int milliseconds) {
    return static_cast<int>((milliseconds - kFastestRefresh) * 100.0 / kRefreshRange);
}

const MessageMap<CDesktopDlg>& CDesktopDlg::Map() {
    static const MessageMap<CDesktopDlg> map = [] {
        MessageMap<CDesktopDlg> m;
        m.On(WM_SOURCE_CHANGED, &CDesktopDlg::OnLayerOrSourceChanged)
            .On(WM_ACTIVE_LAYER_CHANGED, &CDesktopDlg::OnLayerOrSourceChanged)
            .On(WM_COMMAND, &CDesktopDlg::OnCommand);
        return m;
    }();
    return map;
}

bool CDesktopDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CDesktopDlg::OnInitPane() {
    label_ = new QLabel("Update rate:", this);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, kLabelText);
    label_->setPalette(palette);
    // The label's place was made for a narrower dialog font: a size that fits it before the slider.
    QFont font("Tahoma");
    font.setPixelSize(kLabelFontPixels);
    label_->setFont(font);
    const int labelWidth = label_->sizeHint().width();
    label_->setGeometry(kSliderLeft - kLabelGap - labelWidth, 23, labelWidth, 15);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 100);
    slider_->setValue(kInitialPosition);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setGeometry(kSliderLeft, 20, 69, 21);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) { OnSliderMoved(position); });
    size_t made = 0;
    for (const PaneButton& button : kButtons) buttons_[made++] = MakePaneButton(*this, button);
}

CCustomButton& CDesktopDlg::Button(int id) { return *buttons_[static_cast<size_t>(id - kEntireDesktop)]; }

void CDesktopDlg::PaintBackground(Dc& dc, const Rect& client) {
    const int split = client.top + UpperBand().left.height();
    DrawBand(dc, UpperBand(), Rect(client.left, client.top, client.right, split));
    DrawBand(dc, LowerBand(), Rect(client.left, split, client.right, split + LowerBand().left.height()));
}

bool CDesktopDlg::IsSourceActive() const {
    CVideoLayer* layer = ActiveLayer();
    return layer && layer->GetSourceType() == VideoSourceDesc::kDesktop;
}

void CDesktopDlg::UpdateControls() {
    CVideoLayer* layer = ActiveLayer();
    if (!layer || !slider_) return;
    int checkedMode = -1;
    if (IsSourceActive()) {
        VideoSourceDesc desktop;
        layer->GetVideoSourceByType(VideoSourceDesc::kDesktop, desktop);
        checkedMode = desktop.captureMode;
    }
    for (int mode = 0; mode < static_cast<int>(buttons_.size()); ++mode)
        buttons_[static_cast<size_t>(mode)]->SetCheck(mode == checkedMode ? 1 : 0);
    int interval = 0;
    layer->GetDesktopUpdateInterval(interval);
    const QSignalBlocker quiet(slider_);
    slider_->setValue(PositionOfInterval(interval));
}

LResult CDesktopDlg::OnLayerOrSourceChanged(Message&) {
    UpdateControls();
    return 0;
}

LResult CDesktopDlg::OnCommand(Message& message) {
    const int id = static_cast<int>(message.wParam & 0xFFFF);
    if (id >= kEntireDesktop && id <= kCustomArea) ChooseMode(id - kEntireDesktop);
    return 0;
}

void CDesktopDlg::ChooseMode(int mode) {
    CVideoLayer* layer = ActiveLayer();
    CMainDlg* mainDlg = MainDlg();
    if (!layer || !mainDlg) return;
    VideoSourceDesc desktop;
    layer->GetVideoSourceByType(VideoSourceDesc::kDesktop, desktop);
    desktop.type = VideoSourceDesc::kDesktop;
    desktop.captureMode = mode;
    mainDlg->ApplyVideoSource(desktop, -1, false);
    if (mode != VideoSourceDesc::kCustomArea) return;
    CCaptureAreaDlg selector(*this, this);
    CModalController::DoModal(selector, this);
}

void CDesktopDlg::OnSliderMoved(int position) {
    if (CVideoLayer* layer = ActiveLayer()) layer->SetDesktopUpdateInterval(IntervalOfPosition(position));
}
