#include "ui/panes/CCameraDlg.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>

#include "app/Messages.h"
#include "app/VideoSourceDesc.h"
#include "effects/ZoomEffect.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "ui/CMainDlg.h"
#include "ui/dialogs/CCameraControlsDlg.h"
#include "ui/panes/PaneButton.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

// Private to this window class: a camera failure taken up after the activation that reported it.
constexpr MessageId WM_CAMERA_FAILED_LATER = WM_USER + 1;

constexpr QColor kSliderBackground(236, 237, 239);

const PaneButton kButtons[] = {
    {CCameraDlg::kProperties, "CameraDlg/btn_properties", nullptr, {12, 15, 101, 31}, false, "Properties"},
    {CCameraDlg::kZoomOut, "CameraDlg/btn_zoomOut", "Zoom out", {126, 21, 14, 15}},
    {CCameraDlg::kZoomIn, "CameraDlg/btn_zoomIn", "Zoom in", {293, 21, 14, 15}},
    {CCameraDlg::kLeft, "CameraDlg/btn_left", "Left", {321, 20, 11, 18}},
    {CCameraDlg::kUp, "CameraDlg/btn_up", "Up", {335, 8, 17, 11}},
    {CCameraDlg::kCenter, "CameraDlg/btn_center", "Center", {336, 21, 15, 16}},
    {CCameraDlg::kDown, "CameraDlg/btn_down", "Down", {335, 39, 17, 11}},
    {CCameraDlg::kRight, "CameraDlg/btn_right", "Right", {353, 20, 11, 18}},
    {CCameraDlg::kReset, "CameraDlg/btn_grayButton", nullptr, {378, 21, 93, 20}, false, "Reset"},
};

}  // namespace

CCameraDlg::CCameraDlg(QWidget* parent) : Pane(parent) { UseTwoBands("playback_pane", "nothing_pane"); }

CCameraDlg::~CCameraDlg() { CGraphMgr::SetCameraPropertiesPresenter(nullptr); }

const MessageMap<CCameraDlg>& CCameraDlg::Map() {
    static const MessageMap<CCameraDlg> map = [] {
        MessageMap<CCameraDlg> m;
        m.On(WM_COMMAND, &CCameraDlg::OnCommand)
            .On(WM_PLAYLIST_ITEM_FAILED, &CCameraDlg::OnPlayListItemFailed)
            .On(WM_CAMERA_FAILED_LATER, &CCameraDlg::OnCameraFailedLater)
            .On(WM_ACTIVE_LAYER_CHANGED, &CCameraDlg::OnActiveLayerChanged);
        return m;
    }();
    return map;
}

bool CCameraDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CCameraDlg::OnInitPane() {
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i] = MakePaneButton(*this, kButtons[i]);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(kMinZoom, kMaxZoom);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setGeometry(141, 20, 150, 21);
    QPalette palette = slider_->palette();
    palette.setColor(QPalette::Window, kSliderBackground);
    slider_->setPalette(palette);
    slider_->setAutoFillBackground(true);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) { OnSliderMoved(position); });
    UpdateZoomSlider();
    RegisterCameraPlaylists();
    CGraphMgr::SetCameraPropertiesPresenter(
        [this](WindowHandle, const std::string& caption, const std::string& path) { return PresentControls(caption, path); });
}

CCustomButton& CCameraDlg::Button(int id) {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (kButtons[i].id == id) return *buttons_[i];
    return *buttons_.front();
}

// The upper band from the top; the lower one below it only as high as its own left picture.
void CCameraDlg::PaintBackground(Dc& dc, const Rect& client) {
    const int split = client.top + UpperBand().left.height();
    DrawBand(dc, UpperBand(), Rect(client.left, client.top, client.right, split));
    DrawBand(dc, LowerBand(), Rect(client.left, split, client.right, split + LowerBand().left.height()));
}

CZoomEffect* CCameraDlg::ActiveZoom() const {
    CVideoLayer* layer = ActiveLayer();
    return layer ? layer->GetZoomEffect() : nullptr;
}

void CCameraDlg::RegisterCameraPlaylists() {
    CVideoProcessor* processor = VideoProcessor();
    if (!processor) return;
    for (int index = 0; index < processor->GetLayerCount(); ++index) {
        CVideoLayer* layer = processor->GetLayer(index);
        ILayerPlaylist* owned = layer ? layer->GetPlayList(VideoSourceDesc::kCamera) : nullptr;
        if (CPlayList* playList = owned ? owned->GetPlayList() : nullptr) playList->SetNotifyWindow(handle());
    }
}

void CCameraDlg::UpdateZoomSlider() {
    CZoomEffect* zoom = ActiveZoom();
    if (!zoom || !slider_) return;
    const QSignalBlocker quiet(slider_);
    slider_->setValue(static_cast<int>(zoom->GetZoom()));
}

LResult CCameraDlg::OnActiveLayerChanged(Message&) {
    UpdateZoomSlider();
    return 0;
}

LResult CCameraDlg::OnCommand(Message& message) {
    switch (static_cast<int>(message.wParam & 0xFFFF)) {
    case kLeft: Pan(-kPanStep, 0.0f); break;
    case kRight: Pan(kPanStep, 0.0f); break;
    case kUp: Pan(0.0f, kPanStep); break;
    case kDown: Pan(0.0f, -kPanStep); break;
    case kCenter:
        if (CZoomEffect* zoom = ActiveZoom()) zoom->SetCenter(0.5f, 0.5f);
        break;
    case kZoomIn: StepZoom(kZoomStep); break;
    case kZoomOut: StepZoom(-kZoomStep); break;
    case kReset: Reset(); break;
    case kProperties: ShowProperties(); break;
    default: break;
    }
    return 0;
}

void CCameraDlg::OnSliderMoved(int position) {
    if (CZoomEffect* zoom = ActiveZoom()) zoom->SetZoom(static_cast<float>(position));
}

void CCameraDlg::StepZoom(float step) {
    CZoomEffect* zoom = ActiveZoom();
    if (!zoom) return;
    float z = zoom->GetZoom() + step;
    if (z > static_cast<float>(kMaxZoom)) z = static_cast<float>(kMaxZoom);
    if (z < static_cast<float>(kMinZoom)) z = static_cast<float>(kMinZoom);
    zoom->SetZoom(z);
    UpdateZoomSlider();
}

void CCameraDlg::Pan(float dx, float dy) {
    CZoomEffect* zoom = ActiveZoom();
    if (!zoom) return;
    float x = 0.0f, y = 0.0f;
    zoom->GetCenter(&x, &y);
    zoom->SetCenter(x + dx, y + dy);
}

void CCameraDlg::Reset() {
    CZoomEffect* zoom = ActiveZoom();
    if (!zoom) return;
    zoom->SetZoom(CZoomEffect::kNoZoom);
    zoom->SetCenter(0.5f, 0.5f);
    UpdateZoomSlider();
}

void CCameraDlg::ShowProperties() {
    CVideoLayer* layer = ActiveLayer();
    IPelzoraModel* model = Model();
    if (!layer || !model) return;
    VideoSourceDesc source;
    layer->GetVideoSource(source);
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (Succeeded(model->ShowCameraProperties(source.name, handle()))) return;
    QMessageBox box(QMessageBox::NoIcon, "Error", kPropertiesError, QMessageBox::Ok, this);
    CModalController::DoModal(box, this);
}

bool CCameraDlg::PresentControls(const std::string& caption, const std::string& devicePath) {
    auto controls = std::make_unique<V4l2Controls>();
    if (!controls->Open(devicePath)) return false;
    CCameraControlsDlg dialog(std::move(controls), caption, this);
    CModalController::DoModal(dialog, this);
    return true;
}

// The playlist sends this from inside its activation, which must finish before the layer
// is given another source: the work waits for the next turn of the message loop.
LResult CCameraDlg::OnPlayListItemFailed(Message& message) {
    PostMessage(WM_CAMERA_FAILED_LATER, message.wParam, message.lParam);
    return 0;
}

LResult CCameraDlg::OnCameraFailedLater(Message& message) {
    FallBackToColour(static_cast<int>(message.lParam));
    return 0;
}

void CCameraDlg::FallBackToColour(int layerIndex) {
    CVideoProcessor* processor = VideoProcessor();
    CVideoLayer* layer = processor ? processor->GetLayer(layerIndex) : nullptr;
    CMainDlg* mainDlg = MainDlg();
    // The layer is looked up again: it may have gone meanwhile (single mode).
    if (!layer || !mainDlg) return;
    VideoSourceDesc blank;
    layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
    mainDlg->ApplyVideoSource(blank, layerIndex, true);
    CCustomButton& sourcesTab = mainDlg->SourcesTabButton();
    sourcesTab.SetCheck(sourcesTab.GetCheck() ? 0 : 1);
    mainDlg->SendMessage(WM_COMMAND, CMainDlg::kCmdTabSources);
    ShowAppMessageBox(this, kCannotConnect, "Pelzora Virtual Webcam", MB_ICONHAND | PPMB_NOSOUND, nullptr, 1);
}
