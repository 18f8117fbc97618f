#pragma once
// The source pane of the user's playlist (the active layer's playlist of the playlist source):
// a mixed list of cameras, movies, pictures, desktop captures and plain colours, one row each
// with its name, progress, duration and close mark; adding (the add menu), removing, the
// transport, loop, shuffle, mute and volume, the duration editor over a row's time cell, and
// the user's playlist files (".pzl"). Row i always shows item i.
//
// The duration editor belongs to its item: removing items, loading a file and a layer change
// close it, and its value reaches the item only while the item is still in the playlist.
// A failed item is handled once the playlist's activation that reported it is over.
// GUI thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "pipeline/PlayListItemRef.h"
#include "ui/panes/IPlayListRows.h"
#include "ui/panes/Pane.h"
#include "ui/toolkit/MessageMap.h"

class CCustomButton;
class CCustomTrackBarCtrl;
class CPlayList;
class CPlayListCtrl;
class CTimeEditCtrl;
class QMenu;

class CPlayListDlg : public Pane, public IPlayListRows {
public:
    static constexpr int kCmdAdd = 1024;
    static constexpr int kCmdRemove = 1025;
    static constexpr int kCmdSave = 1026;
    static constexpr int kCmdLoad = 1027;
    static constexpr int kCmdPlay = 1028;
    static constexpr int kCmdNext = 1029;
    static constexpr int kCmdPrevious = 1030;
    static constexpr int kCmdShuffle = 1031;
    static constexpr int kCmdLoop = 1032;
    static constexpr int kCmdStop = 1033;
    static constexpr int kCmdOpen = 1034;
    static constexpr int kCmdMute = 1094;
    static constexpr int kCmdRemoveSelected = 32784;
    static constexpr int kCmdRemoveAll = 32785;
    static constexpr int kCmdImageFiles = 32932;
    static constexpr int kCmdImageFolder = 32933;
    static constexpr int kCmdMovieFiles = 32934;
    static constexpr int kCmdMovieFolder = 32935;
    static constexpr int kCmdPartialDesktop = 32937;
    static constexpr int kCmdCustomDesktop = 32938;
    static constexpr int kCmdFullDesktop = 32939;
    static constexpr int64_t kDefaultDuration = 30000;
    static constexpr const char* kBoxCaption = "Pelzora Virtual Webcam";

    // What an action of the add menu adds: its kind and the camera index, colour index or
    // capture mode; the file kinds open their dialogs.
    enum class AddKind { kCamera, kBlank, kDesktop, kMovieFiles, kMovieFolder, kImageFiles, kImageFolder };

    explicit CPlayListDlg(QWidget* parent = nullptr);
    ~CPlayListDlg() override;

    // The active layer's user playlist; null without one.
    CPlayList* GetPlayList() const;
    bool IsSourceActive() const;

    void UpdateControls() override;
    // A row for the item at the end, scrolled into view.
    void AddItemRow(const CPlayListItemRef& item) override;
    // The playlist's rows anew, the list at its top, once the pane is shown.
    void FillList() { RowsChanged(); }
    // Appends the item; the first one puts the playlist on air.
    void AppendItem(const CPlayListItemRef& item);
    void ApplySource();
    bool ActivateItem(int row);
    void DeleteItem(int row);
    void DeleteAllItems();
    bool CheckFailedItem(int row);
    void EditDuration(int row);
    // Reads the open editor into its item and closes it.
    void CommitDuration();
    void CloseEditor();
    CTimeEditCtrl* Editor() const { return editor_.get(); }
    void OnListClick(int row, QPoint point, bool doubleClick);

    // The add menu, built anew: cameras, then Movies, Images, Desktop and Blank Image.
    std::unique_ptr<QMenu> BuildAddMenu();
    void Add(AddKind kind, int value);
    // The files of the folder with the kind's extensions, in name order (hidden ones skipped).
    std::vector<std::string> FolderFiles(const std::string& folder, bool movies) const;
    void AddFiles(const std::vector<std::string>& paths, bool movies);
    bool SaveFile(const std::string& path);
    bool LoadFile(const std::string& path);
    // Handles a command as a click or menu choice would.
    void Command(int id);

    CPlayListCtrl& List() { return *list_; }
    CCustomButton* Button(int id) const;
    CCustomTrackBarCtrl& VolumeSlider() { return *volume_; }

    // The row's texts for an item.
    static QString ShortName(const CPlayListItemRef& item);
    static QString DurationText(int64_t milliseconds);
    static QString ProgressText(const CPlayListItemRef& item);

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void MakeRows() override;
    void OnInitPane() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

private:
    static const MessageMap<CPlayListDlg>& Map();
    LResult OnCommand(Message& message);
    LResult OnSourceChanged(Message& message);
    LResult OnActiveLayerChanged(Message& message);
    LResult OnItemFailed(Message& message);
    LResult OnPlayListChanged(Message& message);
    LResult OnItemProgress(Message& message);
    void AddButtons();
    void ShowAddMenu(CCustomButton& button, bool below);
    void ShowRemoveMenu();
    void OpenFiles(bool movies);
    void OpenFolder(bool movies);
    void Save();
    void Load();
    void PlayOrPause();
    void SetBlankSource();
    void RefreshRow(int row);
    // The item's row at the end, the list left where it is; its index (-1 without an item).
    int AppendRow(const CPlayListItemRef& item);

    CPlayListCtrl* list_ = nullptr;
    CCustomTrackBarCtrl* volume_ = nullptr;
    std::vector<CCustomButton*> transport_;
    std::map<int, CCustomButton*> buttons_;
    std::unique_ptr<CTimeEditCtrl> editor_;
    CPlayListItemRef edited_;
    QImage images_[8];
    bool imagesLoaded_ = false;
};
