#pragma once
// The base of the three file panes (movies, still images, snapshots): one of the active
// layer's playlists shown as a grid of thumbnails (CIconListCtrl), the list's actions, the
// playlist's notices, the open-files and open-folder commands, the failure box and the
// background ("playback_pane" over "recent_pane" with the title "Recent Files").
//
// The pane keeps no copy of the playlist: every operation looks the playlist up anew and does
// nothing without one. Only the active layer's playlist of the pane's type reports to the
// pane; a layer change moves the notices over.
//
// A playlist reports a failed item from inside its activation; the pane handles the notice
// once that activation is over (it posts it to itself), and finds the item by reference, so
// an item deleted or moved meanwhile is handled right or not at all.
//
// Construct, use and destroy on the GUI thread.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "ui/panes/Pane.h"
#include "ui/toolkit/CIconListCtrlDelegate.h"
#include "ui/toolkit/MessageMap.h"

class CCustomButton;
class CIconListCtrl;
class CPlayList;
class CPlayListItemRef;
class QMenu;

class MediaPane : public Pane, public CIconListCtrlDelegate {
public:
    // Commands of the panes' menus and buttons.
    static constexpr int kCmdPlay = 1090;
    static constexpr int kCmdStop = 1091;
    static constexpr int kCmdLoop = 1092;
    static constexpr int kCmdOpen = 1093;
    static constexpr int kCmdMute = 1094;
    static constexpr int kCmdShuffle = 1095;
    static constexpr int kCmdOpenNew = 1096;
    static constexpr int kCmdNext = 1122;
    static constexpr int kCmdPrevious = 1123;
    static constexpr int kCmdDelete = 32787;
    static constexpr int kCmdAddToPlayList = 32788;
    static constexpr int kCmdOpenFiles = 32798;
    static constexpr int kCmdOpenFolder = 32799;
    static constexpr int kCmdDeleteAll = 32800;

    static constexpr const char* kBoxCaption = "Pelzora Virtual Webcam";

    ~MediaPane() override;

    // ---- The playlist ----
    // The active layer's playlist of the pane's source type; null without one.
    CPlayList* GetPlayList() const;
    // The pane's source is the active layer's source.
    bool IsSourceActive() const;

    // ---- The list ----
    // The list's cells anew, once the pane is shown.
    void FillList() { RowsChanged(); }
    // Checks the cell of the item on air, and only that one.
    void UpdateCheckMarks();
    // Removes the cell and the item; the emptied playlist on air gives the layer its plain
    // colour. The playlist activates the item taking the place of an active one.
    virtual void DeleteItem(int index);
    // Empties the playlist at once, then gives the layer its plain colour when it was on air.
    virtual void DeleteAllItems();
    // The item at the index failed: stops, tells the user, removes it and goes on with the
    // others (or the plain colour when none is left, on air). False when it is usable.
    bool CheckFailedItem(int index);
    // Appends an item for the file (a cell too, selected); the file is not opened here.
    void AddFile(const std::string& path);
    // The files of the folder the pane takes, in name order: not folders, not hidden, with an
    // extension (the text after the last dot, any case) the pane accepts.
    std::vector<std::string> FolderFiles(const std::string& folder) const;
    // Adds the files and starts the last one; nothing for none.
    void OpenPaths(const std::vector<std::string>& paths);
    // Appends an item for the selected cell's file to the user's playlist.
    void AddSelectedToPlayList();

    CIconListCtrl& List() { return *list_; }
    CCustomButton* Button(int id) const;
    // Handles a command as a click or menu choice would.
    void Command(int id);

    // ---- The list's requests ----
    void OnDeleteItem(int index, CIconListCtrl& list) override;
    std::unique_ptr<QMenu> GetContextMenu(int index, CIconListCtrl& list) override;
    void DrawItemPicture(int index, CIconListCtrl& list, Dc& dc, const Rect& picture) override;

protected:
    // sourceType: VideoSourceDesc's kMovies, kStillImages or kSnapshots.
    MediaPane(int sourceType, QWidget* parent);

    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void MakeRows() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

    // ---- What the panes differ in ----
    virtual CPlayListItemRef MakeItem(CPlayList& playList, const std::string& path) const = 0;
    // The user's playlist's own item for a cell's item ("Add to playlist"): MakeItem of its
    // file by default.
    virtual CPlayListItemRef MakePlayListCopy(CPlayList& playList, const CPlayListItemRef& item) const;
    // Lower-case extensions the open commands take.
    virtual const std::set<std::string>& Extensions() const = 0;
    virtual QStringList FileFilters() const = 0;
    // A cell's label and tooltip for the item at the index.
    virtual QString CellLabel(int index, const CPlayListItemRef& item) const;
    virtual QString CellTooltip(int index, const CPlayListItemRef& item) const;
    // The commands of the list's menu for an item, or below the items (-1).
    virtual std::vector<std::pair<QString, int>> MenuEntries(int index) const;
    // After files were added and the last one activated: the pane's way of putting it on air.
    virtual void StartOpenedFiles() = 0;
    // The pane's commands beyond the shared ones; false for one it does not know.
    virtual bool OnPaneCommand(int id) = 0;
    // A source change (WM_SOURCE_CHANGED) and a progress notice; UpdateControls by default.
    virtual void OnSourceChanged() { UpdateControls(); }
    virtual void OnItemProgress(int) {}
    // Makes the pane's playlist the layer's source and checks the active item.
    void ApplySourceType();
    // The layer's plain colour as its source.
    void SetBlankSource();

    // ---- Building the controls ----
    // A skinned button at its place, sending its command; optionally one that needs items.
    CCustomButton* AddButton(int id, const QRect& place, const std::string& skin, const char* tooltip,
                             const QString& caption, bool checkBox, bool needsItems);
    // The icon list at its place (it needs items).
    void AddList();
    // Shows the controls that need items when there are some, "Open new file(s)" otherwise.
    void ShowItemControls(int itemCount);
    // The pop-up of the open commands below the button.
    void ShowOpenMenu(CCustomButton& button);
    void OpenFiles();
    void OpenFolder();
    // The end of the set-up: notices, cells and controls of the active layer's playlist.
    void ShowFirstState();
    int SourceType() const { return sourceType_; }
    std::vector<QWidget*>& NeedItems() { return needItems_; }

private:
    static const MessageMap<MediaPane>& Map();
    LResult OnSourceChangedMessage(Message& message);
    LResult OnActiveLayerChanged(Message& message);
    LResult OnItemActivated(Message& message);
    LResult OnModeChanged(Message& message);
    LResult OnThumbnailReady(Message& message);
    LResult OnItemProgressMessage(Message& message);
    LResult OnItemFailed(Message& message);
    LResult OnCommand(Message& message);
    void AttachToActiveLayer();
    void AppendCell(int index, const CPlayListItemRef& item);
    // AddFile without the selection; false when nothing was added.
    bool AppendFile(CPlayList& playList, const std::string& path);

    const int sourceType_;
    CIconListCtrl* list_ = nullptr;
    std::vector<QWidget*> needItems_;
    std::map<int, CCustomButton*> buttons_;
};
