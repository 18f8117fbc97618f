#include "ui/panes/CPnPDlg.h"

#include <QApplication>

#include "app/Messages.h"
#include "pipeline/VideoProcessor.h"
#include "platform/paint/Dc.h"
#include "ui/CMainDlg.h"
#include "ui/panes/CCameraDlg.h"
#include "ui/panes/PaneButton.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/SkinImages.h"

namespace {

// In set-up order: Single, PiP, Rec, Pause.
const PaneButton kButtons[] = {
    {CPnPDlg::kSingle, "pnpDlg/btn_single", "Single Mode", {0, 0, 33, 31}, true},
    {CPnPDlg::kPiP, "pnpDlg/btn_pnp", "PiP Mode", {35, 0, 33, 31}, true},
    {CPnPDlg::kRec, "pnpDlg/btn_rec", "Record", {269, 0, 51, 31}, true, "Rec"},
    {CPnPDlg::kPause, "pnpDlg/btn_pause", "Pause", {240, 0, 26, 31}, true},
};

constexpr int kBorderGap = 2;

}  // namespace

CPnPDlg::CPnPDlg(QWidget* parent) : Pane(parent) {
    blinkTimer_.setInterval(kBlinkMilliseconds);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] { Blink(); });
}

CPnPDlg::~CPnPDlg() = default;

const MessageMap<CPnPDlg>& CPnPDlg::Map() {
    static const MessageMap<CPnPDlg> map = [] {
        MessageMap<CPnPDlg> m;
        m.On(WM_COMMAND, &CPnPDlg::OnCommand);
        return m;
    }();
    return map;
}

bool CPnPDlg::ProcessWindowMessage(Message& message, LResult& result) { return Map().Dispatch(*this, message, result); }

void CPnPDlg::OnInitPane() {
    blink_ = false;
    size_t made = 0;
    for (const PaneButton& button : kButtons) buttons_[made++] = MakePaneButton(*this, button);
    Button(kSingle).SetCheck(1);
    Button(kRec).hide();
    images_[0] = SkinImages::LoadFromSkin("pnpDlg", "background");
    images_[1] = SkinImages::LoadFromSkin("pnpDlg", "border");
    UpdateButtons();
}

CCustomButton& CPnPDlg::Button(int id) {
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (kButtons[i].id == id) return *buttons_[i];
    return *buttons_.front();
}

void CPnPDlg::UpdateButtons() {
    IPelzoraModel* model = Model();
    if (!model || !buttons_.front()) return;
    const bool pip = model->GetPnPMode() != 0;
    Button(kSingle).SetCheck(pip ? 0 : 1);
    Button(kPiP).SetCheck(pip ? 1 : 0);
    CVideoProcessor* processor = model->GetVideoProcessor();
    const bool paused = processor && processor->IsVideoPaused();
    Button(kPause).SetCheck(paused ? 0 : 1);
    const bool recording = model->IsRecordingEnabled() != 0;
    Button(kRec).SetCheck(recording && blink_ ? 1 : 0);
    Button(kRec).SetWindowText(recording ? "Stop" : "Rec");
}

LResult CPnPDlg::OnCommand(Message& message) {
    switch (static_cast<int>(message.wParam & 0xFFFF)) {
    case kSingle: SetMode(0); break;
    case kPiP: SetMode(1); break;
    case kRec: RecordOrStop(); break;
    case kPause: PauseOrResume(); break;
    default: break;
    }
    return 0;
}

void CPnPDlg::SetMode(int mode) {
    IPelzoraModel* model = Model();
    if (!model) return;
    Button(kSingle).SetCheck(mode == 0 ? 1 : 0);
    Button(kPiP).SetCheck(mode == 0 ? 0 : 1);
    model->SetPnPMode(mode);
    if (mode == 1) postMessage(model->GetMainWindow(), WM_SHOW_SOURCES_TAB);
    RegisterCameraPlaylists();
}

// The layers were rebuilt: the camera pane hears the camera playlists of the ones there are.
void CPnPDlg::RegisterCameraPlaylists() {
    CMainDlg* mainDlg = MainDlg();
    if (auto* camera = mainDlg ? dynamic_cast<CCameraDlg*>(mainDlg->GetPane(PaneId::kCamera)) : nullptr)
        camera->RegisterCameraPlaylists();
}

void CPnPDlg::PauseOrResume() {
    if (CVideoProcessor* processor = VideoProcessor()) processor->PauseVideo(processor->IsVideoPaused() ? 0 : 1);
    UpdateButtons();
}

void CPnPDlg::RecordOrStop() {
    IPelzoraModel* model = Model();
    if (!model) return;
    if (!model->IsRecordingEnabled()) {
        CFileDialog dialog(false, "*.avi", "Untitled.avi", {"AVI Files (*.avi)", "All Files (*.*)"}, this);
        if (CModalController::DoModal(dialog, QApplication::activeWindow()) == IDOK) {
            model->EnableRecording(1, dialog.GetPathName().toStdString());
            blinkTimer_.start();
        }
    } else {
        model->EnableRecording(0, "");
        blinkTimer_.stop();
        blink_ = false;
    }
    UpdateButtons();
}

void CPnPDlg::Blink() {
    IPelzoraModel* model = Model();
    if (!model || !model->IsRecordingEnabled()) return;
    blink_ = !blink_;
    UpdateButtons();
}

// The background over the whole bar, then a border line on each side of Pause.
void CPnPDlg::PaintBackground(Dc& dc, const Rect& client) {
    dc.DrawImage(images_[0], client);
    if (!buttons_.front()) return;
    const QRect pause = Button(kPause).geometry();
    const QImage& border = images_[1];
    dc.DrawImage(border, Rect::FromSize(pause.left() - kBorderGap, client.top, border.width(), client.Height()));
    dc.DrawImage(border, Rect::FromSize(pause.left() + pause.width() + kBorderGap, client.top, border.width(),
                                        client.Height()));
}
