#include "ui/panes/CStillImagesDlg.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "app/VideoSourceDesc.h"
#include "app/XmlProfile.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListItemRef.h"
#include "ui/panes/MediaFiles.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CIconListCtrl.h"

namespace {

constexpr int kStartDelay = 2;
constexpr const char* kSection = "StillImagesDlg";
constexpr const char* kDelayKey = "Delay";
int stillImagesDelay = kStartDelay;

}  // namespace

CStillImagesDlg::CStillImagesDlg(QWidget* parent) : CStillImagesDlg(VideoSourceDesc::kStillImages, stillImagesDelay, parent) {}

CStillImagesDlg::CStillImagesDlg(int sourceType, int& delay, QWidget* parent)
    : MediaPane(sourceType, parent), delay_(delay) {}

CStillImagesDlg::~CStillImagesDlg() = default;

int CStillImagesDlg::Delay() { return stillImagesDelay; }

void CStillImagesDlg::ResetDelay() { stillImagesDelay = kStartDelay; }

void CStillImagesDlg::LoadDelay(CXmlProfile& profile) { ReadDelay(profile, kSection, stillImagesDelay); }

void CStillImagesDlg::SaveDelay(CXmlProfile& profile) { WriteDelay(profile, kSection, stillImagesDelay); }

void CStillImagesDlg::ReadDelay(CXmlProfile& profile, const char* section, int& delay) {
    const int seconds = profile.GetInt(section, kDelayKey, kStartDelay);
    delay = seconds >= kMinDelay && seconds <= kMaxDelay ? seconds : kStartDelay;
}

void CStillImagesDlg::WriteDelay(CXmlProfile& profile, const char* section, int delay) {
    profile.SetInt(section, kDelayKey, delay);
}

void CStillImagesDlg::AddSlideShowControls() {
    AddButton(kCmdPlay, QRect(161, 18, 44, 23), "videoSource/btn_play", "Play", {}, true, true);
    AddButton(kCmdPrevious, QRect(207, 18, 35, 23), "videoSource/btn_prev", "Previous item", {}, false, true);
    AddButton(kCmdNext, QRect(243, 18, 35, 23), "videoSource/btn_next", "Next item", {}, false, true);
    AddButton(kCmdLoop, QRect(281, 18, 44, 23), "videoSource/btn_loop", "Loop", {}, true, true);
    AddButton(kCmdShuffle, QRect(329, 18, 44, 23), "videoSource/btn_shuffle", "Shuffle", {}, true, true);
    auto* label = new QLabel("Delay:", this);
    label->setStyleSheet("color: rgb(47,118,89);");
    label->setGeometry(389, 21, 33, 13);
    // Typed seconds are taken on Return or when the box loses the focus; anything but 1 to 10
    // brings the delay in force back.
    delayEdit_ = new QLineEdit(this);
    delayEdit_->setValidator(new QIntValidator(kMinDelay, kMaxDelay, delayEdit_));
    delayEdit_->setMaxLength(2);
    delayEdit_->setGeometry(426, 18, 32, 23);
    delayEdit_->installEventFilter(this);
    upDown_ = new QScrollBar(Qt::Vertical, this);
    upDown_->setRange(-kMaxDelay, -kMinDelay);
    // The control starts at the delay it shows, so its first step goes from there.
    upDown_->setValue(-delay_);
    upDown_->setGeometry(458, 18, 16, 23);
    connect(upDown_, &QScrollBar::valueChanged, this, [this](int value) { SetDelay(-value); });
    NeedItems().insert(NeedItems().end(), {label, delayEdit_, upDown_});
}

void CStillImagesDlg::OnInitPane() {
    AddSlideShowControls();
    AddButton(kCmdOpen, QRect(11, 13, 113, 34), "videoSource/btn_openStillImage", nullptr, "Open new file(s)", false,
              true);
    AddButton(kCmdOpenNew, QRect(200, 115, 113, 28), "videoSource/btn_openRecent", nullptr, "Open new file(s)", false,
              false);
    AddList();
    ShowFirstState();
}

CPlayListItemRef CStillImagesDlg::MakeItem(CPlayList& playList, const std::string& path) const {
    return CPlayListItemRef::Make<CImagePlayListItem>(playList, path, int64_t(delay_) * 1000);
}

const std::set<std::string>& CStillImagesDlg::Extensions() const { return mediafiles::PictureExtensions(); }

QStringList CStillImagesDlg::FileFilters() const { return mediafiles::PictureFilters(); }

void CStillImagesDlg::StartOpenedFiles() { ApplySource(); }

void CStillImagesDlg::ApplySource() {
    if (GetPlayList() && !IsSourceActive()) ApplySourceType();
}

void CStillImagesDlg::OnItemActivate(int index, CIconListCtrl&) {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    playList->ActivateItem(index, true);
    UpdateControls();
    if (!IsSourceActive()) ApplySource();
}

bool CStillImagesDlg::OnPaneCommand(int id) {
    CPlayList* playList = GetPlayList();
    switch (id) {
    case kCmdPlay:
        playList->SetPlaybackMode(playList->GetPlaybackMode() == CPlayList::kPlaying ? CPlayList::kPaused
                                                                                     : CPlayList::kPlaying);
        break;
    case kCmdNext: playList->ActivateItem(playList->GetNextItemIndex(), true); break;
    case kCmdPrevious: playList->ActivateItem(playList->GetPrevItemIndex(), true); break;
    case kCmdLoop: playList->EnableLoop(!playList->IsLoopEnabled()); break;
    case kCmdShuffle: playList->EnableShuffle(!playList->IsShuffleEnabled()); break;
    default: return false;
    }
    UpdateControls();
    return true;
}

void CStillImagesDlg::SetDelay(int seconds) {
    if (seconds < kMinDelay || seconds > kMaxDelay) return;
    if (CPlayList* playList = GetPlayList()) {
        const int count = playList->GetItemCount();
        for (int i = 0; i < count; ++i)
            if (CPlayListItemRef item = playList->GetItem(i)) item->SetDuration(int64_t(seconds) * 1000);
    }
    delay_ = seconds;
    UpdateControls();
}

void CStillImagesDlg::CommitDelayText() {
    bool number = false;
    const int seconds = delayEdit_->text().trimmed().toInt(&number);
    delayEdit_->setModified(false);
    if (number && seconds != delay_) SetDelay(seconds);
    UpdateControls();
}

bool CStillImagesDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == delayEdit_) {
        const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        const bool enter = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
        if (enter || event->type() == QEvent::FocusOut) CommitDelayText();
    }
    return MediaPane::eventFilter(watched, event);
}

void CStillImagesDlg::UpdateControls() {
    CPlayList* playList = GetPlayList();
    if (!playList || !delayEdit_) return;
    Button(kCmdLoop)->SetCheck(playList->IsLoopEnabled() ? 1 : 0);
    Button(kCmdShuffle)->SetCheck(playList->IsShuffleEnabled() ? 1 : 0);
    Button(kCmdPlay)->SetCheck(playList->GetPlaybackMode() == CPlayList::kPlaying ? 1 : 0);
    ShowItemControls(playList->GetItemCount());
    // What is being typed stays until it is taken.
    if (!delayEdit_->isModified()) delayEdit_->setText(QString::number(delay_));
    if (upDown_->value() != -delay_) {
        const QSignalBlocker quiet(upDown_);
        upDown_->setValue(-delay_);
    }
    UpdateCheckMarks();
}
