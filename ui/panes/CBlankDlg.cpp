#include "ui/panes/CBlankDlg.h"

#include "app/Messages.h"
#include "app/VideoSourceDesc.h"
#include "pipeline/VideoLayer.h"
#include "ui/toolkit/CColorPickerList.h"
#include "ui/toolkit/CCustomGroupBox.h"

namespace {

constexpr COLORREF kFrameBorder = 0xE1D5C3;
constexpr COLORREF kFrameText = 0x6B4F2F;
constexpr COLORREF kFrameFill = 0xFFFFFF;

LogFont FrameCaptionFont() { return Pane::BoldTahoma(-11); }

}  // namespace

CBlankDlg::CBlankDlg(QWidget* parent) : Pane(parent) { UseTwoBands("playback_pane", "blank_pane"); }

CBlankDlg::~CBlankDlg() = default;

const MessageMap<CBlankDlg>& CBlankDlg::Map() {
    static const MessageMap<CBlankDlg> map = [] {
        MessageMap<CBlankDlg> m;
        m.On(WM_ACTIVE_LAYER_CHANGED, &CBlankDlg::OnActiveLayerChanged);
        return m;
    }();
    return map;
}

bool CBlankDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CBlankDlg::OnInitPane() {
    // The frame goes first so that the grid lies above it.
    frame_ = new CCustomGroupBox(this);
    frame_->SetWindowText("Background color");
    frame_->SetColorsAndFont(kFrameBorder, kFrameText, kFrameFill, FrameCaptionFont());
    frame_->setGeometry(12, 73, 258, 88);
    grid_ = new CColorPickerList(this);
    grid_->Initialize(this, kCellSize, kCellSize);
    grid_->setGeometry(23, 94, 236, 59);
    ShowLayerColor();
}

void CBlankDlg::ShowLayerColor() {
    CVideoLayer* layer = ActiveLayer();
    if (!layer || !grid_) return;
    VideoSourceDesc blank;
    layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
    grid_->SetSelectedColor(blank.blankColor);
}

void CBlankDlg::OnColorChosen(CColorPickerList& list, int) {
    CVideoLayer* layer = ActiveLayer();
    if (!layer) return;
    VideoSourceDesc blank;
    blank.type = VideoSourceDesc::kBlank;
    blank.blankColor = list.GetSelectedColor();
    layer->SetVideoSource(blank);
    ShowLayerColor();
}

LResult CBlankDlg::OnActiveLayerChanged(Message&) {
    ShowLayerColor();
    return 0;
}
