#include "ui/panes/CMoviesDlg.h"

#include <QLabel>

#include "app/VideoSourceDesc.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListItemRef.h"
#include "ui/panes/MediaFiles.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomTrackBarCtrl.h"
#include "ui/toolkit/CIconListCtrl.h"

namespace {

constexpr int kLineStep = 6;  // one step of the arrow keys and five more, in percent
constexpr const char* kNoTime = "00:00:00/00:00:00";

}  // namespace

CMoviesDlg::CMoviesDlg(QWidget* parent) : MediaPane(VideoSourceDesc::kMovies, parent) {}

CMoviesDlg::~CMoviesDlg() = default;

void CMoviesDlg::OnInitPane() {
    AddButton(kCmdPlay, QRect(12, 18, 44, 23), "videoSource/btn_play", "Play", {}, true, false);
    AddButton(kCmdStop, QRect(59, 18, 44, 23), "videoSource/btn_stop", "Stop", {}, false, false);
    AddButton(kCmdLoop, QRect(107, 18, 44, 23), "videoSource/btn_loop", "Loop", {}, true, false);
    position_ = AddSlider(QRect(155, 18, 185, 21), 0, 100);
    position_->setSingleStep(kLineStep);
    AddButton(kCmdOpen, QRect(341, 18, 44, 23), "videoSource/btn_open", "Open", {}, false, false);
    AddButton(kCmdMute, QRect(395, 18, 26, 23), "videoSource/btn_mute", "Mute", {}, true, false);
    volume_ = AddSlider(QRect(428, 20, 60, 21), kVolumeMin, 0);
    time_ = new QLabel(kNoTime, this);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time_->setStyleSheet("background: rgb(232,233,235); color: rgb(123,123,123);");
    time_->setGeometry(137, 41, 195, 13);
    AddButton(kCmdOpenNew, QRect(200, 115, 113, 28), "videoSource/btn_openRecent", nullptr, "Open new file(s)", false,
              false);
    AddList();
    dragging_ = false;
    ShowFirstState();
}

CCustomTrackBarCtrl* CMoviesDlg::AddSlider(const QRect& place, int minimum, int maximum) {
    auto* slider = new CCustomTrackBarCtrl(this);
    slider->setRange(minimum, maximum);
    slider->setValue(minimum < 0 ? 0 : minimum);
    slider->LoadSkin("trackBar");
    slider->setGeometry(place);
    connect(slider, &QSlider::sliderPressed, this, [this, slider] { OnSliderScroll(*slider, kThumbTrack); });
    connect(slider, &QSlider::sliderReleased, this, [this, slider] { OnSliderScroll(*slider, kThumbPosition); });
    connect(slider, &QSlider::actionTriggered, this, [this, slider](int action) {
        // Steps and pages apply their new position; a drag is the thumb's own.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
        slider->setValue(slider->sliderPosition());
        OnSliderScroll(*slider, 0);
    });
    return slider;
}

CPlayListItemRef CMoviesDlg::MakeItem(CPlayList& playList, const std::string& path) const {
    return CPlayListItemRef::Make<CMoviePlayListItem>(playList, path);
}

CPlayListItemRef CMoviesDlg::MakePlayListCopy(CPlayList& playList, const CPlayListItemRef& item) const {
    return CPlayListItemRef::Make<CMoviePlayListItem>(playList, item->GetName(), item->GetDuration());
}

const std::set<std::string>& CMoviesDlg::Extensions() const { return mediafiles::MovieExtensions(); }

QStringList CMoviesDlg::FileFilters() const { return mediafiles::MovieFilters(); }

void CMoviesDlg::StartOpenedFiles() { ApplySource(); }

void CMoviesDlg::ApplySource() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    playList->SetPlaybackMode(CPlayList::kPlaying);
    if (!IsSourceActive()) ApplySourceType();
}

void CMoviesDlg::OnItemActivate(int index, CIconListCtrl&) {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    playList->ActivateItem(index, true);
    UpdateControls();
    ApplySource();
}

void CMoviesDlg::PlayOrPause() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    const int mode = playList->GetPlaybackMode();
    const bool stopped = mode == CPlayList::kStopped && !IsSourceActive();
    const int next = mode == CPlayList::kPlaying ? CPlayList::kPaused : CPlayList::kPlaying;
    playList->SetPlaybackMode(next);
    if (next == CPlayList::kPlaying || !IsSourceActive()) ApplySource();
    if (stopped) playList->ActivateItem(List().GetCurSel(), true);
    UpdateControls();
}

bool CMoviesDlg::OnPaneCommand(int id) {
    CPlayList* playList = GetPlayList();
    switch (id) {
    case kCmdPlay: PlayOrPause(); return true;
    case kCmdStop: playList->SetPlaybackMode(CPlayList::kStopped); break;
    case kCmdLoop: playList->EnableLoop(!playList->IsLoopEnabled()); break;
    case kCmdMute: playList->MuteVolume(!playList->IsVolumeMuted()); break;
    default: return false;
    }
    UpdateControls();
    return true;
}

void CMoviesDlg::OnSourceChanged() {
    UpdateControls();
    UpdateTime();
}

// The progress ticks with the display timer. A pane nobody sees (the window hidden, another
// source pane in front) does not ask the graph for the movie's length and place every time;
// it catches up when it is shown.
void CMoviesDlg::OnItemProgress(int) {
    if (isVisible()) UpdateTime();
}

void CMoviesDlg::showEvent(QShowEvent* event) {
    MediaPane::showEvent(event);
    UpdateTime();
}

void CMoviesDlg::UpdateControls() {
    CPlayList* playList = GetPlayList();
    if (!playList || !position_) return;
    const int count = playList->GetItemCount();
    const bool onAir = IsSourceActive();
    Button(kCmdLoop)->SetCheck(playList->IsLoopEnabled() ? 1 : 0);
    Button(kCmdPlay)->SetCheck(onAir && playList->GetPlaybackMode() == CPlayList::kPlaying ? 1 : 0);
    Button(kCmdPlay)->setEnabled(count > 0);
    Button(kCmdStop)->setEnabled(count > 0);
    ShowItemControls(count);
    position_->setEnabled(onAir);
    if (!onAir) position_->setValue(0);
    volume_->setValue(playList->GetVolumeLevel());
    Button(kCmdMute)->SetCheck(playList->IsVolumeMuted() ? 1 : 0);
    UpdateCheckMarks();
}

QString CMoviesDlg::FormatTime(int64_t milliseconds) {
    const int64_t seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600), int(seconds % 3600 / 60), int(seconds % 60));
}

QString CMoviesDlg::TimeText() const { return time_ ? time_->text() : QString(); }

void CMoviesDlg::UpdateTime() {
    if (!time_) return;
    if (!IsSourceActive()) {
        if (time_->text() != kNoTime) time_->setText(kNoTime);
        return;
    }
    if (dragging_) return;
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList ? playList->GetActiveItem() : CPlayListItemRef();
    if (!item) return;
    const int64_t duration = item->GetDuration();
    const int64_t position = item->GetPosition();
    // An unknown or empty length has no place on the slider.
    position_->setValue(duration > 0 ? int(double(position) / double(duration) * 100) : 0);
    const QString text = FormatTime(position) + "/" + FormatTime(duration);
    if (time_->text() != text) time_->setText(text);
}

void CMoviesDlg::OnSliderScroll(CCustomTrackBarCtrl& slider, int code) {
    if (code == kThumbTrack) {
        dragging_ = true;
        return;
    }
    if (code == kEndTrack) return;
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    if (&slider == position_) {
        CPlayListItemRef item = playList->GetActiveItem();
        if (!item) return;
        const int64_t duration = item->GetDuration();
        if (duration > 0) item->SetPosition(int64_t(slider.value()) * duration / 100);
    } else if (&slider == volume_) {
        const int level = slider.value() == kVolumeMin ? kSilence : slider.value();
        playList->SetVolumeLevel(level);
    } else {
        return;
    }
    dragging_ = false;
}
