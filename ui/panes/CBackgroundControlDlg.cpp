#include "ui/panes/CBackgroundControlDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

#include "effects/BackgroundEffect.h"
#include "platform/paint/Dc.h"
#include "ui/CMainDlg.h"
#include "ui/toolkit/CColorPickerCB.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/SkinImages.h"

namespace {

constexpr int kSectionSplit = 170;
const char* const kClipTexts[] = {"None", "1/8", "1/4", "1/2"};
constexpr int kClipY[] = {70, 92, 114, 136};

LogFont HeadingFont() { return Pane::BoldTahoma(-13); }

// A section's border: its own three top pictures with the shared sides and bottom, in the
// order DrawBorder takes them.
Pane::Border SectionBorder(const std::string& which) {
    auto load = [](const std::string& name) { return SkinImages::LoadFromSkin("backgroundControl/background", name); };
    return {load("topleft_" + which), load("left"),   load("bottomleft"),         load("top_" + which),
            load("bottom"),           load("topright_" + which), load("right"), load("bottomright")};
}

}  // namespace

CBackgroundControlDlg::CBackgroundControlDlg() = default;

CBackgroundControlDlg::~CBackgroundControlDlg() = default;

void CBackgroundControlDlg::OnInitPane() {
    QFont paneFont("Verdana");
    paneFont.setPixelSize(11);
    setFont(paneFont);
    snapshot_ = new CCustomButton(this);
    snapshot_->LoadSkin("backgroundControl/btn_snapshot");
    snapshot_->SetWindowText("Take Snapshot");
    snapshot_->SetToolTipText("");
    snapshot_->setGeometry(2, 2, 171, 28);
    connect(snapshot_, &CCustomButton::clicked, this, [this] { OnTakeSnapshot(); });
    clipLine_ = new QButtonGroup(this);
    for (size_t i = 0; i < kClipLines.size(); ++i) {
        auto* radio = new QRadioButton(kClipTexts[i], this);
        radio->setGeometry(35, kClipY[i], i == 0 ? 50 : 41, 16);
        clipLine_->addButton(radio, kClipLines[i].first);
    }
    connect(clipLine_, &QButtonGroup::idClicked, this, [this](int id) { OnClipLine(id); });
    snake_ = new QCheckBox("Enable", this);
    snake_->setGeometry(35, 215, 60, 16);
    connect(snake_, &QCheckBox::clicked, this, [this] { OnSnake(); });
    snakeColour_ = new CColorPickerCB(this);
    snakeColour_->Initialize();
    snakeColour_->setGeometry(35, 240, 105, 24);
    connect(snakeColour_, &QComboBox::activated, this,
            [this] { CBackgroundEffect::SetSnakeColor(snakeColour_->GetSelectedColor()); });
    UpdateControls();
}

void CBackgroundControlDlg::UpdateControls() {
    if (!clipLine_) return;
    snakeColour_->SetSelectedColor(CBackgroundEffect::GetSnakeColor());
    // A stored value none of the radios stands for shows none checked: exclusivity is lifted
    // to uncheck them all, and put back once one is checked.
    clipLine_->setExclusive(false);
    for (QAbstractButton* radio : clipLine_->buttons()) radio->setChecked(false);
    bool any = false;
    for (const auto& [id, value] : kClipLines)
        if (value == CBackgroundEffect::GetClipLine()) {
            clipLine_->button(id)->setChecked(true);
            any = true;
        }
    clipLine_->setExclusive(any);
    snake_->setChecked(CBackgroundEffect::IsSnakeEnabled() != 0);
}

void CBackgroundControlDlg::OnClipLine(int id) {
    for (const auto& [radioId, value] : kClipLines)
        if (radioId == id) CBackgroundEffect::SetClipLine(value);
    UpdateControls();
}

void CBackgroundControlDlg::OnSnake() {
    // The stored flag decides, not the box.
    CBackgroundEffect::EnableSnake(CBackgroundEffect::IsSnakeEnabled() ? 0 : 1);
    UpdateControls();
}

void CBackgroundControlDlg::OnTakeSnapshot() {
    if (MainDlg()) MainDlg()->ShowSnapshotWizard(nullptr);
}

void CBackgroundControlDlg::PaintBackground(Dc& dc, const Rect& client) {
    if (!framesRead_) {
        upperFrame_ = SectionBorder("first");
        lowerFrame_ = SectionBorder("second");
        framesRead_ = true;
    }
    dc.FillSolidRect(client, 0xFFFFFF);
    DrawBorder(dc, upperFrame_, Rect(client.left, client.top, client.right, kSectionSplit));
    DrawBorder(dc, lowerFrame_, Rect(client.left, kSectionSplit, client.right, client.bottom));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kHeadingColour);
    const LogFont old = dc.SelectFont(HeadingFont());
    Rect clip(0, 37, client.right, 70);
    dc.DrawText("Clip Line", clip, DT_SINGLELINE | DT_CENTER);
    Rect border(0, 175, client.right, 220);
    dc.DrawText("Border", border, DT_SINGLELINE | DT_CENTER);
    dc.SelectFont(old);
}
