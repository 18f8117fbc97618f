#include "ui/panes/CSnapshotImagesDlg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <QApplication>

#include "app/Frame.h"
#include "app/LogFile.h"
#include "app/VideoSourceDesc.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListFile.h"
#include "pipeline/PlayListItemRef.h"
#include "pipeline/StoredThumbnail.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/OwnFolder.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
#include "platform/image/CxImage.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/DialogIds.h"
#include "ui/toolkit/PPMessageBox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStartDelay = 2;
constexpr unsigned kWarning = 0x30;
constexpr const char* kSection = "SnapshotImagesDlg";
int snapshotDelay = kStartDelay;

std::set<std::string> ListedSnapshots(CVideoProcessor* processor) {
    std::set<std::string> listed;
    if (!processor) return listed;
    for (int i = 0; i < processor->GetLayerCount(); ++i) {
        CVideoLayer* layer = processor->GetLayer(i);
        ILayerPlaylist* owned = layer ? layer->GetPlayList(VideoSourceDesc::kSnapshots) : nullptr;
        CPlayList* playList = owned ? owned->GetPlayList() : nullptr;
        if (!playList) continue;
        for (int j = 0; j < playList->GetItemCount(); ++j)
            if (CPlayListItemRef item = playList->GetItem(j)) listed.insert(item->GetName());
    }
    return listed;
}

// The stored snapshot list of a layer that is kept as it was (not read whole), or "".
std::string KeptSnapshotList(CVideoProcessor* processor) {
    if (!processor) return {};
    for (int i = 0; i < processor->GetLayerCount(); ++i) {
        CVideoLayer* layer = processor->GetLayer(i);
        if (!layer || !layer->IsPlayListFileKept(VideoSourceDesc::kSnapshots)) continue;
        ILayerPlaylist* owned = layer->GetPlayList(VideoSourceDesc::kSnapshots);
        CPlayList* playList = owned ? owned->GetPlayList() : nullptr;
        return playList ? playList->GetStoreFile() : std::string("?");
    }
    return {};
}

}  // namespace

CSnapshotImagesDlg::CSnapshotImagesDlg(QWidget* parent)
    : CStillImagesDlg(VideoSourceDesc::kSnapshots, snapshotDelay, parent) {}

CSnapshotImagesDlg::~CSnapshotImagesDlg() = default;

int CSnapshotImagesDlg::Delay() { return snapshotDelay; }

void CSnapshotImagesDlg::ResetDelay() { snapshotDelay = kStartDelay; }

void CSnapshotImagesDlg::LoadDelay(CXmlProfile& profile) { ReadDelay(profile, kSection, snapshotDelay); }

void CSnapshotImagesDlg::SaveDelay(CXmlProfile& profile) { WriteDelay(profile, kSection, snapshotDelay); }

std::string CSnapshotImagesDlg::SnapshotFolder() { return PlayListFile::SnapshotFolder() + "/"; }

std::optional<long long> CSnapshotImagesDlg::SnapshotNumber(const std::string& name) {
    const size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || name.substr(digits) != ".png") return std::nullopt;
    errno = 0;
    const long long number = std::strtoll(name.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return number;
}

int CSnapshotImagesDlg::GetNextSnapshotNumber(const std::string& folder) {
    int next = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (it->is_directory(kindError)) continue;
        errno = 0;
        const long long value = std::strtoll(it->path().filename().c_str(), nullptr, 10);
        // A number the next one could not follow is not a snapshot of ours.
        if (errno == ERANGE || value < 0 || value >= INT_MAX) continue;
        if (value >= next) next = int(value) + 1;
    }
    return next;
}

void CSnapshotImagesDlg::PruneFolder() {
    if (!GetPlayList()) return;
    CVideoProcessor* processor = VideoProcessor();
    if (const std::string kept = KeptSnapshotList(processor); !kept.empty()) {
        g_LogFile.PrintLevel(0, "The snapshot list \"%s\" was not read whole; no snapshot is removed at the start.\n",
                             kept.c_str());
        return;
    }
    const std::set<std::string> listed = ListedSnapshots(processor);
    const std::string folder = SnapshotFolder();
    platform::OwnFolder own(folder);
    if (!own.IsOpen()) {
        if (!own.Missing()) g_LogFile.PrintLevel(0, "No snapshot is removed at the start: %s.\n", own.Reason().c_str());
        return;
    }
    for (const std::string& name : own.OwnFiles())
        if (SnapshotNumber(name) && !listed.count(folder + name)) own.RemoveFile(name);
}

void CSnapshotImagesDlg::OnInitPane() {
    PruneFolder();
    AddSlideShowControls();
    AddButton(kCmdSnapshot, QRect(11, 13, 84, 34), "videoSource/btn_snapshot", nullptr, "Snapshot", false, false);
    AddButton(kCmdSave, QRect(96, 13, 62, 33), "videoSource/btn_save", nullptr, "Save", false, false);
    AddList();
    ShowFirstState();
}

QString CSnapshotImagesDlg::CellLabel(int index, const CPlayListItemRef&) const { return QString::number(index + 1); }

QString CSnapshotImagesDlg::CellTooltip(int index, const CPlayListItemRef&) const { return QString::number(index + 1); }

std::vector<std::pair<QString, int>> CSnapshotImagesDlg::MenuEntries(int index) const {
    if (index < 0) return {{"Delete all", kCmdDeleteAll}};
    return {{"Save as...", kCmdSaveAs}, {"Delete", kCmdDelete}, {"Delete all", kCmdDeleteAll}};
}

void CSnapshotImagesDlg::OnItemActivate(int index, CIconListCtrl&) {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    playList->ActivateItem(index, true);
    UpdateControls();
    if (!IsSourceActive()) ApplySource();
}

bool CSnapshotImagesDlg::OnPaneCommand(int id) {
    switch (id) {
    case kCmdSnapshot: TakeSnapshot(); return true;
    case kCmdSave:
    case kCmdSaveAs: SaveAs(); return true;
    default: return CStillImagesDlg::OnPaneCommand(id);
    }
}

void CSnapshotImagesDlg::TakeSnapshot() {
    CPlayList* playList = GetPlayList();
    CVideoProcessor* processor = VideoProcessor();
    if (!playList || !processor) return;
    std::unique_ptr<Frame> frame = processor->TakeSnapshot(1);
    const std::string folder = SnapshotFolder();
    platform::CreateFolders(folder);
    CxImage picture;
    std::string bytes, reason;
    // Both hold the bottom row first; the PNG writer turns it top-down.
    const bool encoded = frame &&
                         picture.CreateFromArray(frame->data(), uint32_t(frame->width()), uint32_t(frame->height()), 24,
                                                 uint32_t(frame->stride()), false) &&
                         picture.Encode(bytes, CxImage::kFormatPng);
    if (frame && !encoded) reason = picture.GetLastError();
    // A new file of the folder, never one there already nor one through a link.
    std::string path;
    platform::OwnFolder own(folder);
    bool saved = false;
    for (int attempt = 0; encoded && !saved && attempt < 100; ++attempt) {
        const std::string name = std::to_string(GetNextSnapshotNumber(folder)) + ".png";
        bool taken = false;
        saved = own.WriteNewFile(name, bytes, &taken, &reason);
        path = folder + name;
        if (!taken) break;
    }
    if (!saved) {
        const QString text = frame ? "The snapshot could not be saved:\n" + QString::fromStdString(reason)
                                   : "There is no picture to take a snapshot of.";
        ShowAppMessageBox(this, text, kBoxCaption, kWarning, nullptr, 1);
        return;
    }
    CPlayListItemRef item = CPlayListItemRef::Make<CImagePlayListItem>(*playList, path, int64_t(delay_) * 1000);
    const int index = playList->InsertItem(item, playList->GetItemCount());
    if (index < 0) return;
    List().AddItem(QString::number(index + 1), QString::number(index + 1), true);
    List().SetCurSel(index);
    playList->ActivateItem(index, true);
    UpdateControls();
}

void CSnapshotImagesDlg::SaveAs() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    const int selected = List().GetCurSel();
    CPlayListItemRef item = playList->GetItem(selected);
    if (!item) return;
    CFileDialog dialog(false, "png", QString::number(selected + 1), {"Image file (*.png)"}, nullptr);
    if (CModalController::DoModal(dialog, QApplication::activeWindow()) != IDOK) return;
    CopySnapshotTo(selected, dialog.GetPathName().toStdString());
}

bool CSnapshotImagesDlg::CopySnapshotTo(int index, const std::string& path) {
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList ? playList->GetItem(index) : CPlayListItemRef();
    if (!item) return false;
    std::string contents, reason;
    if (platform::ReadWholeFile(item->GetName(), contents, size_t(1) << 30, &reason) &&
        platform::WriteFileSafely(path, contents, &reason))
        return true;
    ShowAppMessageBox(this,
                      "The snapshot could not be saved as \"" + QString::fromStdString(path) + "\":\n" +
                          QString::fromStdString(reason),
                      kBoxCaption, kWarning, nullptr, 0);
    return false;
}

void CSnapshotImagesDlg::RemoveEntry(int index) {
    CPlayList* playList = GetPlayList();
    if (!playList || index < 0 || index >= playList->GetItemCount()) return;
    List().DeleteItem(index);
    playList->DeleteItem(index);
    if (playList->GetItemCount() == 0 && IsSourceActive()) SetBlankSource();
    RelabelFrom(index);
    UpdateControls();
}

void CSnapshotImagesDlg::RelabelFrom(int index) {
    for (int i = index; i < List().GetItemCount(); ++i) List().SetItemText(i, QString::number(i + 1));
}

void CSnapshotImagesDlg::DeleteSnapshotFile(const std::string& path) {
    const std::string folder = PlayListFile::SnapshotFolder();
    if (!StoredThumbnail::NamesFileIn(path, folder)) return;
    const std::string name = path.substr(folder.size() + 1);
    if (!SnapshotNumber(name)) return;
    platform::OwnFolder own(folder);
    if (!own.RemoveFile(name) && own.HoldsOwnFile(name))
        g_LogFile.PrintLevel(0, "The snapshot \"%s\" could not be removed.\n", path.c_str());
    else if (!own.IsOpen() && !own.Missing())
        g_LogFile.PrintLevel(0, "The snapshot \"%s\" is not removed: %s.\n", path.c_str(), own.Reason().c_str());
}

void CSnapshotImagesDlg::DeleteItem(int index) {
    CPlayList* playList = GetPlayList();
    CPlayListItemRef item = playList ? playList->GetItem(index) : CPlayListItemRef();
    if (!item) return;
    // A failed entry leaves the list; only the user's own Delete takes the file too.
    const bool userDelete = item->GetStatus() != 0;
    RemoveEntry(index);
    if (userDelete) DeleteSnapshotFile(item->GetName());
}

void CSnapshotImagesDlg::DeleteAllItems() {
    CPlayList* playList = GetPlayList();
    if (!playList) return;
    std::vector<std::string> files;
    for (int i = 0; i < playList->GetItemCount(); ++i)
        if (CPlayListItemRef item = playList->GetItem(i)) files.push_back(item->GetName());
    CStillImagesDlg::DeleteAllItems();
    for (const std::string& file : files) DeleteSnapshotFile(file);
}

void CSnapshotImagesDlg::UpdateControls() {
    CStillImagesDlg::UpdateControls();
    CPlayList* playList = GetPlayList();
    if (CCustomButton* save = Button(kCmdSave)) save->setEnabled(playList && playList->GetItemCount() > 0);
}
