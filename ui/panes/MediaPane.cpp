#include "ui/panes/MediaPane.h"

#include <algorithm>

#include <QApplication>
#include <QMenu>

#include "app/Messages.h"
#include "app/Utilities.h"
#include "app/VideoSourceDesc.h"
#include "effects/UserResourcePackage.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/image/CxImage.h"
#include "platform/paint/Dc.h"
#include "ui/CMainDlg.h"
#include "ui/panes/MediaFiles.h"
#include "ui/panes/PaneButton.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CFolderDialog.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CMultiFileDialog.h"
#include "ui/toolkit/DialogIds.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

constexpr COLORREF kTitleColour = 0x956731;  // RGB(49,103,149)
constexpr unsigned kWarning = 0x30;

// A failure notice posted back to the pane, carrying the item it is about.
struct DeferredFailure {
    CPlayListItemRef item;
};

LogFont TitleFont() {
    LogFont font;
    font.height = -13;
    font.weight = 700;
    font.charSet = 204;
    font.SetFaceName("Tahoma");
    return font;
}

CPlayList* PlayListOf(CVideoLayer* layer, int type) {
    ILayerPlaylist* owned = layer ? layer->GetPlayList(type) : nullptr;
    return owned ? owned->GetPlayList() : nullptr;
}

}  // namespace

MediaPane::MediaPane(int sourceType, QWidget* parent) : Pane(parent), sourceType_(sourceType) {
    UseTwoBands("playback_pane", "recent_pane");
}

MediaPane::~MediaPane() = default;

const MessageMap<MediaPane>& MediaPane::Map() {
    static const MessageMap<MediaPane> map = [] {
        MessageMap<MediaPane> m;
        m.On(WM_SOURCE_CHANGED, &MediaPane::OnSourceChangedMessage);
        m.On(WM_ACTIVE_LAYER_CHANGED, &MediaPane::OnActiveLayerChanged);
        m.On(WM_PLAYLIST_ITEM_ACTIVATED, &MediaPane::OnItemActivated);
        m.On(WM_PLAYLIST_MODE_CHANGED, &MediaPane::OnModeChanged);
        m.On(WM_PLAYLIST_THUMBNAIL_READY, &MediaPane::OnThumbnailReady);
        m.On(WM_PLAYLIST_ITEM_PROGRESS, &MediaPane::OnItemProgressMessage);
        m.On(WM_PLAYLIST_ITEM_FAILED, &MediaPane::OnItemFailed);
        m.On(WM_COMMAND, &MediaPane::OnCommand);
        return m;
    }();
    return map;
}

bool MediaPane::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

// ---- The playlist ----------------------------------------------------------------------------

CPlayList* MediaPane::GetPlayList() const { return PlayListOf(ActiveLayer(), sourceType_); }

bool MediaPane::IsSourceActive() const {
    CVideoLayer* layer = ActiveLayer();
    if (!layer) return false;
    VideoSourceDesc source;
    layer->GetVideoSource(source);
    return source.type == sourceType_;
}

void MediaPane::ApplySourceType() {
    CPlayList* playList = GetPlayList();
    if (!playList || !MainDlg()) return;
    VideoSourceDesc source;
    source.type = sourceType_;
    MainDlg()->ApplyVideoSource(source, -1, false);
    CheckFailedItem(playList->GetActiveItemIndex());
}

void MediaPane::SetBlankSource() {
    CVideoLayer* layer = ActiveLayer();
    if (!layer || !MainDlg()) return;
    VideoSourceDesc blank;
    layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
    MainDlg()->ApplyVideoSource(blank, -1, false);
}

void MediaPane::ShowFirstState() {
    AttachToActiveLayer();
    FillList();
    OnSourceChanged();
}

void MediaPane::AttachToActiveLayer() {
    CVideoProcessor* processor = VideoProcessor();
    if (!processor) return;
    const int active = processor->GetActiveLayerIndex();
    for (int i = 0; i < processor->GetLayerCount(); ++i)
        if (CPlayList* playList = PlayListOf(processor->GetLayer(i), sourceType_))
            playList->SetNotifyWindow(i == active ? handle() : 0);
}

// ---- The list --------------------------------------------------------------------------------

QString MediaPane::CellLabel(int, const CPlayListItemRef& item) const {
    return QString::fromStdString(FileNameOfPath(item->GetName()));
}

QString MediaPane::CellTooltip(int, const CPlayListItemRef& item) const {
    return QString::fromStdString(item->GetName());
}

void MediaPane::AppendCell(int index, const CPlayListItemRef& item) {
    list_->AddItem(CellLabel(index, item), CellTooltip(index, item), true);
}

void MediaPane::MakeRows() {
    if (!list_) return;
    list_->DeleteAllItems();
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    RowListBase::RangeHold hold(*list_);
    const int count = playList->GetItemCount();
    for (int i = 0; i < count; ++i)
        if (CPlayListItemRef item = playList->GetItem(i)) AppendCell(i, item);
}

void MediaPane::UpdateCheckMarks() {
    CPlayList* playList = GetPlayList();
    if (!playList || !list_) return;
    const int active = IsSourceActive() ? playList->GetActiveItemIndex() : -1;
    for (int checked : list_->GetCheckedItems())
        if (checked != active) list_->SetItemChecked(checked, false);
    if (active >= 0) list_->SetItemChecked(active, true);
}

void MediaPane::DeleteItem(int index) {
    CPlayList* playList = GetPlayList();
    if (!playList || index < 0 || index >= playList->GetItemCount()) return;
    list_->DeleteItem(index);
    playList->DeleteItem(index);
    if (playList->GetItemCount() == 0 && IsSourceActive()) SetBlankSource();
    UpdateControls();
}

void MediaPane::DeleteAllItems() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    list_->DeleteAllItems();
    playList->DeleteAllItems();
    if (IsSourceActive()) SetBlankSource();
    UpdateControls();
}

bool MediaPane::CheckFailedItem(int index) {
    CPlayList* playList = GetPlayList();
    if (!playList) return false;
    CPlayListItemRef item = playList->GetItem(index);
    if (!item || item->GetStatus() != 0) return false;
    const int mode = playList->GetPlaybackMode();
    playList->SetPlaybackMode(CPlayList::kStopped);
    list_->SetCurSel(index);
    ShowAppMessageBox(this, QString::fromStdString(item->GetStatusMessage()), kBoxCaption, kWarning, nullptr, 1);
    // The box ran a loop of its own: the item may have gone or moved meanwhile.
    const int now = playList->GetItemIndex(item);
    if (now >= 0) DeleteItem(now);
    playList->SetPlaybackMode(mode);
    // Only a playlist on air goes on or hands over; one off air leaves the layer alone.
    if (IsSourceActive()) {
        if (playList->GetItemCount() > 0) playList->ActivatePlayList(true);
        else SetBlankSource();
    }
    return true;
}

void MediaPane::AddFile(const std::string& path) {
    CPlayList* playList = GetPlayList();
    if (playList && AppendFile(*playList, path)) list_->SetCurSel(list_->GetItemCount() - 1);
}

bool MediaPane::AppendFile(CPlayList& playList, const std::string& path) {
    CPlayListItemRef item = MakeItem(playList, path);
    if (!item) return false;
    const int index = playList.InsertItem(item, playList.GetItemCount());
    if (index < 0) return false;
    AppendCell(index, item);
    return true;
}

std::vector<std::string> MediaPane::FolderFiles(const std::string& folder) const {
    return mediafiles::FilesInFolder(folder, Extensions());
}

void MediaPane::OpenPaths(const std::vector<std::string>& paths) {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    // The last cell is selected once, not every cell on the way (each selection scrolls).
    bool added = false;
    for (const std::string& path : paths) added = AppendFile(*playList, path) || added;
    if (added) list_->SetCurSel(list_->GetItemCount() - 1);
    if (!paths.empty()) {
        playList->ActivateItem(playList->GetItemCount() - 1, true);
        StartOpenedFiles();
    }
    UpdateControls();
}

void MediaPane::OpenFiles() {
    if (!GetPlayList()) return;
    CMultiFileDialog dialog(QString(), QString(), FileFilters(), this);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) != IDOK) return;
    std::vector<std::string> paths;
    for (const QString& path : dialog.GetPathNames()) paths.push_back(path.toStdString());
    OpenPaths(paths);
}

void MediaPane::OpenFolder() {
    if (!GetPlayList()) return;
    CFolderDialog dialog(QString(), this);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) != IDOK) return;
    OpenPaths(FolderFiles(dialog.GetFolderPath().toStdString()));
}

void MediaPane::AddSelectedToPlayList() {
    CPlayList* playList = GetPlayList();
    CPlayList* user = PlayListOf(ActiveLayer(), VideoSourceDesc::kUserPlaylist);
    if (!playList || !user || !MainDlg()) return;
    CPlayListItemRef selected = playList->GetItem(list_->GetCurSel());
    if (!selected) return;
    CPlayListItemRef item = MakePlayListCopy(*user, selected);
    if (item) MainDlg()->AddToPlayList(item);
}

CPlayListItemRef MediaPane::MakePlayListCopy(CPlayList& playList, const CPlayListItemRef& item) const {
    return MakeItem(playList, item->GetName());
}

// ---- The list's requests ---------------------------------------------------------------------

void MediaPane::OnDeleteItem(int index, CIconListCtrl&) { DeleteItem(index); }

std::vector<std::pair<QString, int>> MediaPane::MenuEntries(int index) const {
    if (index < 0) return {{"Delete all", kCmdDeleteAll}};
    return {{"Delete", kCmdDelete}, {"Add to playlist", kCmdAddToPlayList}, {"Delete all", kCmdDeleteAll}};
}

std::unique_ptr<QMenu> MediaPane::GetContextMenu(int index, CIconListCtrl&) {
    auto menu = std::make_unique<QMenu>();
    for (const auto& [text, id] : MenuEntries(index)) menu->addAction(text)->setData(id);
    return menu;
}

void MediaPane::DrawItemPicture(int index, CIconListCtrl&, Dc& dc, const Rect& picture) {
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList ? playList->GetItem(index) : CPlayListItemRef();
    const std::shared_ptr<const CxImage> thumbnail = item ? item->GetThumbnail() : nullptr;
    if (!thumbnail || !thumbnail->IsValid()) return;
    const RectLTRB fit = FitRectKeepAspect(int(thumbnail->GetWidth()), int(thumbnail->GetHeight()), picture.Width(),
                                           picture.Height(), true);
    dc.DrawImage(userresource::ToQImage(*thumbnail), Rect(picture.left + fit.left, picture.top + fit.top, picture.left + fit.right,
                                            picture.top + fit.bottom));
}

// ---- Building the controls -------------------------------------------------------------------

CCustomButton* MediaPane::AddButton(int id, const QRect& place, const std::string& skin, const char* tooltip,
                                    const QString& caption, bool checkBox, bool needsItems) {
    const QByteArray text = caption.toUtf8();
    CCustomButton* button = MakePaneButton(*this, PaneButton{id, skin.c_str(), tooltip, place, checkBox, text.constData()});
    buttons_[id] = button;
    if (needsItems) needItems_.push_back(button);
    return button;
}

CCustomButton* MediaPane::Button(int id) const {
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

void MediaPane::AddList() {
    list_ = new CIconListCtrl(this);
    list_->Initialize("iconList", this);
    list_->setGeometry(8, 91, 492, 78);
    connect(list_, &RowListBase::menuCommand, this, [this](int id) { SendMessage(WM_COMMAND, WParam(id)); });
}

void MediaPane::ShowItemControls(int itemCount) {
    for (QWidget* control : needItems_) control->setVisible(itemCount > 0);
    if (list_) list_->setVisible(itemCount > 0);
    if (CCustomButton* openNew = Button(kCmdOpenNew)) openNew->setVisible(itemCount == 0);
}

void MediaPane::ShowOpenMenu(CCustomButton& button) {
    QMenu menu;
    menu.addAction("Open file(s)...")->setData(kCmdOpenFiles);
    menu.addAction("Open folder...")->setData(kCmdOpenFolder);
    QAction* chosen = menu.exec(button.mapToGlobal(QPoint(0, button.height())));
    if (chosen) SendMessage(WM_COMMAND, WParam(chosen->data().toInt()));
}

void MediaPane::Command(int id) { SendMessage(WM_COMMAND, WParam(id)); }

// ---- Painting --------------------------------------------------------------------------------

void MediaPane::PaintBackground(Dc& dc, const Rect& client) {
    Pane::PaintBackground(dc, client);
    dc.SelectFont(TitleFont());
    dc.SetTextColor(kTitleColour);
    dc.SetBkMode(TRANSPARENT);
    Rect title(client.left, 65, client.right, 90);
    dc.DrawText("Recent Files", title, DT_CENTER | DT_SINGLELINE);
}

// ---- Messages --------------------------------------------------------------------------------

LResult MediaPane::OnSourceChangedMessage(Message&) {
    OnSourceChanged();
    return 0;
}

LResult MediaPane::OnActiveLayerChanged(Message&) {
    ShowFirstState();
    return 0;
}

LResult MediaPane::OnItemActivated(Message&) {
    UpdateCheckMarks();
    return 0;
}

LResult MediaPane::OnModeChanged(Message&) {
    UpdateControls();
    return 0;
}

LResult MediaPane::OnThumbnailReady(Message& message) {
    if (list_) list_->RedrawItem(static_cast<int>(message.wParam));
    return 0;
}

LResult MediaPane::OnItemProgressMessage(Message& message) {
    if (static_cast<int>(message.wParam) >= 0) OnItemProgress(static_cast<int>(message.wParam));
    return 0;
}

LResult MediaPane::OnItemFailed(Message& message) {
    CVideoProcessor* processor = VideoProcessor();
    if (!processor || static_cast<int>(message.lParam) != processor->GetActiveLayerIndex()) return 0;
    if (const auto* deferred = std::any_cast<DeferredFailure>(&message.payload)) {
        CPlayList* playList = GetPlayList();
        const int index = playList ? playList->GetItemIndex(deferred->item) : -1;
        if (index >= 0) CheckFailedItem(index);
        return 0;
    }
    // Sent from inside the playlist's activation: act once it has returned.
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList ? playList->GetItem(static_cast<int>(message.wParam)) : CPlayListItemRef();
    if (item) PostMessage(WM_PLAYLIST_ITEM_FAILED, message.wParam, message.lParam, DeferredFailure{item});
    return 0;
}

LResult MediaPane::OnCommand(Message& message) {
    const int id = static_cast<int>(message.wParam & 0xFFFF);
    if (!GetPlayList()) return 0;
    switch (id) {
    case kCmdOpen:
    case kCmdOpenNew:
        if (CCustomButton* button = Button(id)) ShowOpenMenu(*button);
        return 0;
    case kCmdOpenFiles: OpenFiles(); return 0;
    case kCmdOpenFolder: OpenFolder(); return 0;
    case kCmdDelete: DeleteItem(list_->GetCurSel()); return 0;
    case kCmdDeleteAll: DeleteAllItems(); return 0;
    case kCmdAddToPlayList: AddSelectedToPlayList(); return 0;
    default: OnPaneCommand(id); return 0;
    }
}
