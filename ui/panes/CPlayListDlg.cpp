#include "ui/panes/CPlayListDlg.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "app/Messages.h"
#include "app/VideoSourceDesc.h"
#include "pipeline/BlankPlayListItem.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/paint/Dc.h"
#include "platform/paint/LogFont.h"
#include "ui/CMainDlg.h"
#include "ui/panes/CTimeEditCtrl.h"
#include "ui/panes/MediaFiles.h"
#include "ui/panes/PaneButton.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomTrackBarCtrl.h"
#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CFolderDialog.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CMultiFileDialog.h"
#include "ui/toolkit/CPlayListCtrl.h"
#include "ui/toolkit/ControlFont.h"
#include "ui/toolkit/DialogIds.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/toolkit/StandardColorTable.h"


namespace {

constexpr unsigned kWarning = 0x30;
constexpr int kCentreLeftWidth = 120;
constexpr const char* kPlayListFilter = "Pelzora playlist files (*.pzl)";
constexpr const char* kImageNames[] = {"playback_pane_left",         "playback_pane_center",
                                       "playback_pane_right",        "playlist_pane_left",
                                       "playlist_pane_center_left",  "playlist_pane_center_border",
                                       "playlist_pane_center_right", "playlist_pane_right"};

struct DeferredFailure {
    CPlayListItemRef item;
};

CPlayList* PlayListOf(CVideoLayer* layer) {
    ILayerPlaylist* owned = layer ? layer->GetPlayList(VideoSourceDesc::kUserPlaylist) : nullptr;
    return owned ? owned->GetPlayList() : nullptr;
}

QIcon Swatch(COLORREF colour) {
    QPixmap swatch(12, 12);
    swatch.fill(Qt::white);
    QPainter painter(&swatch);
    painter.fillRect(1, 1, 10, 10, QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)));
    return QIcon(swatch);
}

QVariant AddAction(CPlayListDlg::AddKind kind, int value) { return QPoint(static_cast<int>(kind), value); }

}  // namespace

CPlayListDlg::CPlayListDlg(QWidget* parent) : Pane(parent) {}

CPlayListDlg::~CPlayListDlg() = default;

const MessageMap<CPlayListDlg>& CPlayListDlg::Map() {
    static const MessageMap<CPlayListDlg> map = [] {
        MessageMap<CPlayListDlg> m;
        m.On(WM_COMMAND, &CPlayListDlg::OnCommand);
        m.On(WM_SOURCE_CHANGED, &CPlayListDlg::OnSourceChanged);
        m.On(WM_ACTIVE_LAYER_CHANGED, &CPlayListDlg::OnActiveLayerChanged);
        m.On(WM_PLAYLIST_ITEM_FAILED, &CPlayListDlg::OnItemFailed);
        m.On(WM_PLAYLIST_ITEM_ACTIVATED, &CPlayListDlg::OnPlayListChanged);
        m.On(WM_PLAYLIST_MODE_CHANGED, &CPlayListDlg::OnPlayListChanged);
        m.On(WM_PLAYLIST_ITEM_PROGRESS, &CPlayListDlg::OnItemProgress);
        return m;
    }();
    return map;
}

bool CPlayListDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

// ---- Set-up ----------------------------------------------------------------------------------

void CPlayListDlg::OnInitPane() {
    list_ = new CPlayListCtrl(this);
    list_->Initialize("playList");
    list_->setGeometry(126, 67, 375, 98);
    connect(list_, &RowListBase::rowClicked, this, [this](int row, QPoint point) { OnListClick(row, point, false); });
    connect(list_, &RowListBase::rowDoubleClicked, this,
            [this](int row, QPoint point) { OnListClick(row, point, true); });
    connect(list_, &RowListBase::editorFocusLost, this, [this](QWidget* editor) {
        if (editor && editor == editor_.get()) CommitDuration();
    });
    AddButtons();
    volume_ = new CCustomTrackBarCtrl(this);
    volume_->setRange(CPlayList::kSilentVolume, 0);
    volume_->setValue(0);
    volume_->LoadSkin("trackBar");
    volume_->setGeometry(428, 20, 60, 21);
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        if (CPlayList* playList = GetPlayList()) playList->SetVolumeLevel(value);
    });
    if (CPlayList* playList = GetPlayList()) playList->SetNotifyWindow(handle());
    FillList();
}

void CPlayListDlg::AddButtons() {
    struct Spec {
        int id;
        QRect place;
        const char* skin;
        const char* tooltip;
        const char* caption;
        bool checkBox;
    };
    const Spec specs[] = {
        {kCmdAdd, QRect(8, 68, 110, 20), "videoSource/btn_playlist", nullptr, "Add", false},
        {kCmdRemove, QRect(8, 91, 110, 20), "videoSource/btn_playlist", nullptr, "Remove", false},
        {kCmdSave, QRect(8, 120, 110, 20), "videoSource/btn_playlist", nullptr, "Save Playlist", false},
        {kCmdLoad, QRect(8, 143, 110, 20), "videoSource/btn_playlist", nullptr, "Load Playlist", false},
        {kCmdPlay, QRect(12, 18, 44, 23), "videoSource/btn_play", "Start/Pause playlist", "", true},
        {kCmdStop, QRect(59, 18, 44, 23), "videoSource/btn_stop", "Stop", "", false},
        {kCmdPrevious, QRect(126, 18, 35, 23), "videoSource/btn_prev", "Previous item", "", false},
        {kCmdNext, QRect(162, 18, 35, 23), "videoSource/btn_next", "Next item", "", false},
        {kCmdLoop, QRect(225, 18, 44, 23), "videoSource/btn_loop", "Loop", "", true},
        {kCmdShuffle, QRect(272, 18, 44, 23), "videoSource/btn_shuffle", "Shuffle", "", true},
        {kCmdOpen, QRect(341, 18, 44, 23), "videoSource/btn_open", "Open", "", false},
        {kCmdMute, QRect(395, 18, 26, 23), "videoSource/btn_mute", "Mute", "", true},
    };
    for (const Spec& spec : specs) {
        CCustomButton* button = MakePaneButton(
            *this, PaneButton{spec.id, spec.skin, spec.tooltip, spec.place, spec.checkBox, spec.caption});
        buttons_[spec.id] = button;
        if (spec.id == kCmdPlay || spec.id == kCmdStop || spec.id == kCmdPrevious || spec.id == kCmdNext)
            transport_.push_back(button);
    }
}

CCustomButton* CPlayListDlg::Button(int id) const {
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

// ---- The playlist ----------------------------------------------------------------------------

CPlayList* CPlayListDlg::GetPlayList() const { return PlayListOf(ActiveLayer()); }

bool CPlayListDlg::IsSourceActive() const {
    CVideoLayer* layer = ActiveLayer();
    if (!layer) return false;
    VideoSourceDesc source;
    layer->GetVideoSource(source);
    return source.type == VideoSourceDesc::kUserPlaylist;
}

void CPlayListDlg::SetBlankSource() {
    CVideoLayer* layer = ActiveLayer();
    if (!layer || !MainDlg()) return;
    VideoSourceDesc blank;
    layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
    MainDlg()->ApplyVideoSource(blank, -1, false);
}

// ---- Rows ------------------------------------------------------------------------------------

QString CPlayListDlg::ShortName(const CPlayListItemRef& item) {
    switch (item->GetType()) {
    case CPlayListItem::kMovie:
    case CPlayListItem::kImage: return QString::fromStdString(FileNameOfPath(item->GetName()));
    case CPlayListItem::kDesktopCapture: {
        static const char* const names[] = {"Full desktop", "Partial desktop", "Custom desktop"};
        const int mode = item.As<CDesktopCapturePlayListItem>()->GetCaptureMode();
        return mode >= 0 && mode < 3 ? names[mode] : "Desktop";
    }
    case CPlayListItem::kBlank: {
        // A colour none of the table's (a hand-edited file) shows the item's own name.
        const int index = StandardColorTable::IndexOf(item.As<CBlankPlayListItem>()->GetColor());
        if (index < 0) return QString::fromStdString(item->GetName());
        return StandardColorTable::Entries()[size_t(index)].name;
    }
    default: return QString::fromStdString(item->GetName());
    }
}

QString CPlayListDlg::DurationText(int64_t milliseconds) {
    const int64_t seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    // Rows of one length share one text: a list of thousands mostly repeats a few lengths.
    static int64_t lastSeconds = -1;
    static QString last;
    if (seconds == lastSeconds) return last;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                                     static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    lastSeconds = seconds;
    last = QString::fromLatin1(text, length);
    return last;
}

QString CPlayListDlg::ProgressText(const CPlayListItemRef& item) {
    const int64_t duration = item->GetDuration();
    // Wide enough for any position times 100; a quotient past 64 bits (a duration of a few
    // milliseconds) is held at the end.
    const int64_t percent = duration <= 0 ? 0 : static_cast<int64_t>(std::clamp<__int128>(
        static_cast<__int128>(item->GetPosition()) * 100 / duration, std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max()));
    // Rows at one progress share one text, as rows of one length do: a list read whole is
    // mostly at its start.
    static int64_t lastPercent = -1;
    static QString last;
    if (percent == lastPercent && !last.isEmpty()) return last;
    lastPercent = percent;
    last = QString::number(static_cast<qint64>(percent));
    return last;
}

void CPlayListDlg::AddItemRow(const CPlayListItemRef& item) {
    const int row = AppendRow(item);
    if (row >= 0) list_->EnsureRowVisible(row);
}

int CPlayListDlg::AppendRow(const CPlayListItemRef& item) {
    if (!list_ || !item) return -1;
    const int row = list_->InsertRow(list_->GetRowCount(), ShortName(item));
    list_->SetRowText(row, 3, QString());
    const bool movie = item->GetType() == CPlayListItem::kMovie;
    list_->SetRowData(row, movie ? CPlayListItem::kMovie : CPlayListCtrl::kEditable + item->GetType());
    list_->SetItemToolTip(row, QString::fromStdString(item->GetName()));
    list_->SetRowText(row, 1, ProgressText(item));
    list_->SetRowText(row, 2, DurationText(item->GetDuration()));
    return row;
}

void CPlayListDlg::MakeRows() {
    if (!list_) return;
    CloseEditor();
    list_->DeleteAllRows();
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    {
        RowListBase::RangeHold hold(*list_);
        const int count = playList->GetItemCount();
        for (int i = 0; i < count; ++i) AppendRow(playList->GetItem(i));
    }
    // A list read whole starts at its top.
    list_->EnsureRowVisible(0);
}

void CPlayListDlg::RefreshRow(int row) {
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList && row >= 0 ? playList->GetItem(row) : CPlayListItemRef();
    if (!item || row >= list_->GetRowCount()) return;
    list_->SetRowText(row, 1, ProgressText(item));
    list_->SetRowText(row, 2, DurationText(item->GetDuration()));
}

void CPlayListDlg::AppendItem(const CPlayListItemRef& item) {
    CPlayList* playList = GetPlayList();
    if (!playList || !item) return;
    if (playList->InsertItem(item, playList->GetItemCount()) < 0) return;
    AddItemRow(item);
    if (playList->GetItemCount() == 1) {
        ApplySource();
        ActivateItem(0);
    }
    UpdateControls();
}

void CPlayListDlg::UpdateControls() {
    CPlayList* playList = GetPlayList();
    if (!playList || !list_) return;
    const int count = playList->GetItemCount();
    for (CCustomButton* button : transport_) button->setEnabled(count > 0);
    const bool live = IsSourceActive();
    Button(kCmdPlay)->SetCheck(count > 0 && live && playList->GetPlaybackMode() == CPlayList::kPlaying ? 1 : 0);
    Button(kCmdShuffle)->SetCheck(playList->IsShuffleEnabled() ? 1 : 0);
    Button(kCmdLoop)->SetCheck(playList->IsLoopEnabled() ? 1 : 0);
    Button(kCmdMute)->SetCheck(playList->IsVolumeMuted() ? 1 : 0);
    list_->SetActiveItem(live ? playList->GetActiveItemIndex() : -1);
    const QSignalBlocker quiet(volume_);
    volume_->setValue(playList->GetVolumeLevel());
}

void CPlayListDlg::ApplySource() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    playList->SetPlaybackMode(CPlayList::kPlaying);
    if (IsSourceActive() || !MainDlg()) return;
    VideoSourceDesc source;
    source.type = VideoSourceDesc::kUserPlaylist;
    MainDlg()->ApplyVideoSource(source, -1, false);
    CheckFailedItem(playList->GetActiveItemIndex());
}

bool CPlayListDlg::ActivateItem(int row) {
    CPlayList* playList = GetPlayList();
    if (row < 0 || !playList) return false;
    playList->ActivateItem(row, true);
    CPlayListItemRef item = playList->GetItem(row);
    if (item && item->GetStatus() == 1 && item->GetType() == CPlayListItem::kMovie)
        list_->SetRowText(row, 2, DurationText(item->GetDuration()));
    return true;
}

void CPlayListDlg::DeleteItem(int row) {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    CloseEditor();
    if (row < 0 || row >= playList->GetItemCount()) {
        UpdateControls();
        return;
    }
    int active = playList->GetActiveItemIndex();
    int selected = list_->GetSelectedRow();
    if (selected >= row) --selected;
    if (selected < 0) selected = 0;
    list_->DeleteRow(row);
    playList->DeleteItem(row);
    list_->SelectRow(selected);
    if (playList->GetItemCount() == 0 && IsSourceActive()) SetBlankSource();
    if (row == active) {
        active = std::min(active, playList->GetItemCount() - 1);
        if (active >= 0) ActivateItem(active);
    }
    UpdateControls();
}

void CPlayListDlg::DeleteAllItems() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    CloseEditor();
    playList->DeleteAllItems();
    list_->DeleteAllRows();
    if (IsSourceActive()) SetBlankSource();
    UpdateControls();
}

bool CPlayListDlg::CheckFailedItem(int row) {
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList ? playList->GetItem(row) : CPlayListItemRef();
    if (!item || item->GetStatus() != 0 || !ActiveLayer()) return false;
    const int mode = playList->GetPlaybackMode();
    playList->SetPlaybackMode(CPlayList::kStopped);
    ShowAppMessageBox(this, QString::fromStdString(item->GetStatusMessage()), kBoxCaption, kWarning, nullptr, 1);
    // The box ran a loop of its own: the item may have gone or moved meanwhile.
    const int now = playList->GetItemIndex(item);
    if (now >= 0) DeleteItem(now);
    playList->SetPlaybackMode(mode);
    if (IsSourceActive()) {
        if (playList->GetItemCount() == 0) SetBlankSource();
        else playList->ActivatePlayList(true);
    }
    return true;
}

// ---- The duration editor ---------------------------------------------------------------------

void CPlayListDlg::CloseEditor() {
    editor_.reset();
    edited_.Reset();
}

void CPlayListDlg::EditDuration(int row) {
    CloseEditor();
    CPlayList* playList = GetPlayList();
    if (!playList || row < 0 || row >= list_->GetRowCount() || list_->GetRowData(row) < CPlayListCtrl::kEditable) return;
    edited_ = playList->GetItem(row);
    if (!edited_) return;
    Rect cell = list_->GetTimeRect(row);
    cell.top -= 1;
    cell.bottom += 1;
    editor_ = std::make_unique<CTimeEditCtrl>(list_->viewport());
    editor_->setGeometry(cell.left, cell.top, cell.Width(), cell.Height());
    editor_->setFont(LogFontToQFont(ControlFont(-11, 400)));
    editor_->setText(list_->GetRowText(row, 2).left(1024));
    list_->WatchEditor(editor_.get());
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->SnapSelection(true);
}

void CPlayListDlg::CommitDuration() {
    if (!editor_) return;
    const QString text = editor_->text();
    CPlayListItemRef item = edited_;
    CloseEditor();
    CPlayList* playList = GetPlayList();
    const int row = playList && item ? playList->GetItemIndex(item) : -1;
    if (row >= 0) {
        const QStringList parts = text.split(':');
        const int64_t seconds =
            int64_t(parts.value(0).toInt()) * 3600 + int64_t(parts.value(1).toInt()) * 60 + parts.value(2).toInt();
        item->SetDuration(seconds * 1000);
        list_->SetRowText(row, 2, text);
        if (row == playList->GetActiveItemIndex()) ActivateItem(row);
    }
    UpdateControls();
}

// ---- Clicks ----------------------------------------------------------------------------------

void CPlayListDlg::OnListClick(int row, QPoint point, bool doubleClick) {
    switch (list_->HitTest(point.x(), point.y())) {
    case CPlayListCtrl::kCloseZone: DeleteItem(row); break;
    case CPlayListCtrl::kTimeZone: EditDuration(row); break;
    case CPlayListCtrl::kRowZone:
        if (!doubleClick) break;
        ApplySource();
        if (ActivateItem(row)) {
            if (CPlayList* playList = GetPlayList()) playList->SetPlaybackMode(CPlayList::kPlaying);
        }
        UpdateControls();
        break;
    default: break;
    }
}

// ---- Adding ----------------------------------------------------------------------------------

std::unique_ptr<QMenu> CPlayListDlg::BuildAddMenu() {
    auto menu = std::make_unique<QMenu>();
    bool anyCamera = false;
    std::string name;
    for (int i = 0; Model() && Model()->GetCameraName(i, name) == kOk; ++i) {
        anyCamera = true;
        if (name == CMainDlg::kOwnCameraName) continue;
        menu->addAction(QString::fromStdString(name))->setData(AddAction(AddKind::kCamera, i));
    }
    if (anyCamera) menu->addSeparator();
    QMenu* movies = menu->addMenu("Movies");
    movies->addAction("Open file(s)...")->setData(AddAction(AddKind::kMovieFiles, 0));
    movies->addAction("Open folder...")->setData(AddAction(AddKind::kMovieFolder, 0));
    QMenu* images = menu->addMenu("Images");
    images->addAction("Open file(s)...")->setData(AddAction(AddKind::kImageFiles, 0));
    images->addAction("Open folder...")->setData(AddAction(AddKind::kImageFolder, 0));
    QMenu* desktop = menu->addMenu("Desktop");
    desktop->addAction("Full desktop")->setData(AddAction(AddKind::kDesktop, VideoSourceDesc::kEntireDesktop));
    desktop->addAction("Partial desktop")->setData(AddAction(AddKind::kDesktop, VideoSourceDesc::kAroundCursor));
    desktop->addAction("Custom desktop")->setData(AddAction(AddKind::kDesktop, VideoSourceDesc::kCustomArea));
    QMenu* blank = menu->addMenu("Blank Image");
    for (int j = 0; j < StandardColorTable::kCount; ++j) {
        const auto& entry = StandardColorTable::Entries()[size_t(j)];
        blank->addAction(Swatch(entry.colour), entry.name)->setData(AddAction(AddKind::kBlank, j));
    }
    return menu;
}

void CPlayListDlg::ShowAddMenu(CCustomButton& button, bool below) {
    std::unique_ptr<QMenu> menu = BuildAddMenu();
    const QPoint corner = below ? QPoint(0, button.height()) : QPoint(button.width(), 0);
    QAction* chosen = menu->exec(button.mapToGlobal(corner));
    if (!chosen) return;
    const QPoint choice = chosen->data().toPoint();
    Add(static_cast<AddKind>(choice.x()), choice.y());
}

void CPlayListDlg::Add(AddKind kind, int value) {
    CPlayList* playList = GetPlayList();
    CVideoLayer* layer = ActiveLayer();
    if (!playList || !layer) return;
    switch (kind) {
    case AddKind::kCamera: {
        std::string name;
        if (!Model() || Model()->GetCameraName(value, name) != kOk) return;
        AppendItem(CPlayListItemRef::Make<CCameraPlayListItem>(*playList, name, kDefaultDuration));
        return;
    }
    case AddKind::kBlank:
        if (value < 0 || value >= StandardColorTable::kCount) return;
        AppendItem(CPlayListItemRef::Make<CBlankPlayListItem>(*playList, StandardColorTable::ColorAt(value),
                                                              kDefaultDuration));
        return;
    case AddKind::kDesktop:
        AppendItem(CPlayListItemRef::Make<CDesktopCapturePlayListItem>(*playList, value, kDefaultDuration));
        return;
    case AddKind::kMovieFiles: OpenFiles(true); return;
    case AddKind::kMovieFolder: OpenFolder(true); return;
    case AddKind::kImageFiles: OpenFiles(false); return;
    case AddKind::kImageFolder: OpenFolder(false); return;
    }
}

std::vector<std::string> CPlayListDlg::FolderFiles(const std::string& folder, bool movies) const {
    return mediafiles::FilesInFolder(folder, movies ? mediafiles::MovieExtensions() : mediafiles::PictureExtensions());
}

void CPlayListDlg::AddFiles(const std::vector<std::string>& paths, bool movies) {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    for (const std::string& path : paths) {
        CPlayListItemRef item = movies ? CPlayListItemRef::Make<CMoviePlayListItem>(*playList, path)
                                       : CPlayListItemRef::Make<CImagePlayListItem>(*playList, path, kDefaultDuration);
        if (playList->InsertItem(item, playList->GetItemCount()) >= 0) AddItemRow(item);
    }
    if (!paths.empty() && playList->GetItemCount() > 0) {
        ApplySource();
        ActivateItem(playList->GetItemCount() - 1);
    }
    UpdateControls();
}

void CPlayListDlg::OpenFiles(bool movies) {
    const QStringList filters = movies ? mediafiles::MovieFilters() : mediafiles::PictureFilters();
    CMultiFileDialog dialog(QString(), QString(), filters, this);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) != IDOK) return;
    std::vector<std::string> paths;
    for (const QString& path : dialog.GetPathNames()) paths.push_back(path.toStdString());
    AddFiles(paths, movies);
}

void CPlayListDlg::OpenFolder(bool movies) {
    CFolderDialog dialog(QString(), this);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) != IDOK) return;
    AddFiles(FolderFiles(dialog.GetFolderPath().toStdString(), movies), movies);
}

// ---- Files -----------------------------------------------------------------------------------

bool CPlayListDlg::SaveFile(const std::string& path) {
    CPlayList* playList = GetPlayList();
    if (!playList) return false;
    std::string reason;
    if (playList->Save(path, &reason)) return true;
    ShowAppMessageBox(this,
                      "The playlist could not be saved to \"" + QString::fromStdString(path) + "\":\n" +
                          QString::fromStdString(reason),
                      kBoxCaption, kWarning, nullptr, 0);
    return false;
}

bool CPlayListDlg::LoadFile(const std::string& path) {
    CPlayList* playList = GetPlayList();
    if (!playList) return false;
    CloseEditor();
    if (!playList->Load(path)) {
        ShowAppMessageBox(this, "The playlist \"" + QString::fromStdString(path) + "\" could not be loaded.",
                          kBoxCaption, kWarning, nullptr, 0);
        return false;
    }
    FillList();
    ApplySource();
    UpdateControls();
    return true;
}

void CPlayListDlg::Save() {
    CFileDialog dialog(false, "pzl", "pelzora_playlist.pzl", {kPlayListFilter}, this);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) == IDOK)
        SaveFile(dialog.GetPathName().toStdString());
}

void CPlayListDlg::Load() {
    CFileDialog dialog(true, QString(), QString(), {kPlayListFilter}, this);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) == IDOK)
        LoadFile(dialog.GetPathName().toStdString());
}

// ---- Commands --------------------------------------------------------------------------------

void CPlayListDlg::ShowRemoveMenu() {
    CCustomButton* button = Button(kCmdRemove);
    QMenu menu;
    menu.addAction("Remove selected")->setData(kCmdRemoveSelected);
    menu.addAction("Remove all")->setData(kCmdRemoveAll);
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(button->width(), 0)));
    if (chosen) SendMessage(WM_COMMAND, WParam(chosen->data().toInt()));
}

void CPlayListDlg::PlayOrPause() {
    CPlayList* playList = GetPlayList();
    const int next = playList->GetPlaybackMode() == CPlayList::kPlaying ? CPlayList::kPaused : CPlayList::kPlaying;
    playList->SetPlaybackMode(next);
    if (next == CPlayList::kPlaying) ApplySource();
}

void CPlayListDlg::Command(int id) { SendMessage(WM_COMMAND, WParam(id)); }

LResult CPlayListDlg::OnCommand(Message& message) {
    const int id = static_cast<int>(message.wParam & 0xFFFF);
    CPlayList* playList = GetPlayList();
    if (!playList) return 0;
    switch (id) {
    case kCmdAdd: ShowAddMenu(*Button(kCmdAdd), false); return 0;
    case kCmdOpen: ShowAddMenu(*Button(kCmdOpen), true); return 0;
    case kCmdRemove: ShowRemoveMenu(); return 0;
    case kCmdSave: Save(); return 0;
    case kCmdLoad: Load(); return 0;
    case kCmdImageFiles: OpenFiles(false); return 0;
    case kCmdImageFolder: OpenFolder(false); return 0;
    case kCmdMovieFiles: OpenFiles(true); return 0;
    case kCmdMovieFolder: OpenFolder(true); return 0;
    case kCmdFullDesktop: Add(AddKind::kDesktop, VideoSourceDesc::kEntireDesktop); return 0;
    case kCmdPartialDesktop: Add(AddKind::kDesktop, VideoSourceDesc::kAroundCursor); return 0;
    case kCmdCustomDesktop: Add(AddKind::kDesktop, VideoSourceDesc::kCustomArea); return 0;
    case kCmdRemoveSelected: DeleteItem(list_->GetSelectedRow()); return 0;
    case kCmdRemoveAll: DeleteAllItems(); return 0;
    case kCmdPlay: PlayOrPause(); break;
    case kCmdStop: playList->SetPlaybackMode(CPlayList::kStopped); break;
    case kCmdPrevious: ActivateItem(playList->GetPrevItemIndex()); break;
    case kCmdNext: ActivateItem(playList->GetNextItemIndex()); break;
    case kCmdLoop: playList->EnableLoop(!playList->IsLoopEnabled()); break;
    case kCmdShuffle: playList->EnableShuffle(!playList->IsShuffleEnabled()); break;
    case kCmdMute: playList->MuteVolume(!playList->IsVolumeMuted()); break;
    default: return 0;
    }
    UpdateControls();
    return 0;
}

// ---- Messages --------------------------------------------------------------------------------

LResult CPlayListDlg::OnSourceChanged(Message&) {
    UpdateControls();
    return 0;
}

LResult CPlayListDlg::OnActiveLayerChanged(Message&) {
    if (CVideoProcessor* processor = VideoProcessor()) {
        const int active = processor->GetActiveLayerIndex();
        for (int i = 0; i < processor->GetLayerCount(); ++i)
            if (CPlayList* playList = PlayListOf(processor->GetLayer(i)))
                playList->SetNotifyWindow(i == active ? handle() : 0);
    }
    FillList();
    UpdateControls();
    return 0;
}

LResult CPlayListDlg::OnItemFailed(Message& message) {
    CVideoProcessor* processor = VideoProcessor();
    if (!processor || static_cast<int>(message.lParam) != processor->GetActiveLayerIndex()) return 0;
    CPlayList* playList = GetPlayList();
    if (!playList) return 0;
    if (const auto* deferred = std::any_cast<DeferredFailure>(&message.payload)) {
        const int row = playList->GetItemIndex(deferred->item);
        if (row >= 0) CheckFailedItem(row);
        return 0;
    }
    // Sent from inside the playlist's activation: act once it has returned.
    if (CPlayListItemRef item = playList->GetItem(static_cast<int>(message.wParam)))
        PostMessage(WM_PLAYLIST_ITEM_FAILED, message.wParam, message.lParam, DeferredFailure{item});
    return 0;
}

LResult CPlayListDlg::OnPlayListChanged(Message&) {
    UpdateControls();
    return 0;
}

LResult CPlayListDlg::OnItemProgress(Message& message) {
    if (list_) RefreshRow(static_cast<int>(message.wParam));
    return 0;
}

// ---- Painting --------------------------------------------------------------------------------

void CPlayListDlg::PaintBackground(Dc& dc, const Rect& client) {
    // The pictures are read when the pane is first shown, as the other panes' are.
    if (!imagesLoaded_) {
        for (int i = 0; i < 8; ++i) images_[i] = LoadImage(kImageNames[i]);
        imagesLoaded_ = true;
    }
    const Band upper{images_[0], images_[1], images_[2]};
    const int split = client.top + upper.left.height();
    DrawBand(dc, upper, Rect(client.left, client.top, client.right, split));
    const int height = client.bottom - split;
    int x = client.left - 1;
    auto draw = [&](const QImage& image, int width) {
        if (!image.isNull() && width > 0) dc.DrawImage(image, Rect::FromSize(x, split, width, height));
        x += width;
    };
    draw(images_[3], images_[3].width());
    draw(images_[4], kCentreLeftWidth);
    draw(images_[5], images_[5].width());
    draw(images_[6], client.right - images_[7].width() - x);
    draw(images_[7], images_[7].width());
    if (list_) list_->viewport()->update();
}
