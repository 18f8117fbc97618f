#pragma once
// The source pane of snapshots: pictures of the program's own output, taken with Snapshot,
// kept as "<n>.png" in $XDG_DATA_HOME/Pelzora/Snapshots/ and played from the active layer's
// snapshot playlist as a slide show with a delay of their own (kept in the profile like the
// still-images delay). Cells are numbered 1 to n.
//
// Files: only the user's Delete deletes a snapshot's file, and only one inside the folder; at
// the set-up the pane removes the "<n>.png" files that no layer's snapshot playlist lists and
// leaves every other file alone, but removes none when a layer's stored snapshot list was not
// read whole. Nothing is written into or removed from a folder that is a link. The list names
// its pictures by their names in the folder (see PlayListFile), so a profile moved to another
// home keeps them. An entry whose file fails to open leaves the list; its file stays. GUI thread.
#include <optional>
#include <string>

#include "ui/panes/CStillImagesDlg.h"

class CSnapshotImagesDlg : public CStillImagesDlg {
public:
    static constexpr int kCmdSnapshot = 1101;
    static constexpr int kCmdSave = 1102;
    static constexpr int kCmdSaveAs = 32793;

    explicit CSnapshotImagesDlg(QWidget* parent = nullptr);
    ~CSnapshotImagesDlg() override;

    // "<data folder>/Pelzora/Snapshots/".
    static std::string SnapshotFolder();
    // One more than the largest leading number of the folder's file names (0 for none);
    // numbers beyond int are ignored.
    static int GetNextSnapshotNumber(const std::string& folder);
    // The number of a "<n>.png" name; none for any other name.
    static std::optional<long long> SnapshotNumber(const std::string& name);
    static int Delay();
    static void ResetDelay();
    // The snapshot delay of the run before (2 s when none or out of range), as the
    // still-images delay is kept.
    static void LoadDelay(CXmlProfile& profile);
    static void SaveDelay(CXmlProfile& profile);

    // Writes the output's frame as the next "<n>.png" and appends and activates its entry.
    // Without a frame or when the file cannot be written: a box, no file and no entry.
    void TakeSnapshot();
    // Copies the selected entry's file to a place the user chooses.
    void SaveAs();
    // Copies the entry's file there (safely, replacing a file); a failure gives a box.
    bool CopySnapshotTo(int index, const std::string& path);
    // Removes the entry and deletes its file.
    void DeleteItem(int index) override;
    void DeleteAllItems() override;
    void UpdateControls() override;
    // Removes the folder's "<n>.png" files that no layer's snapshot playlist lists, when every
    // layer's stored list was read whole and the folder is no link.
    void PruneFolder();

    void OnItemActivate(int index, CIconListCtrl& list) override;

protected:
    void OnInitPane() override;
    QString CellLabel(int index, const CPlayListItemRef& item) const override;
    QString CellTooltip(int index, const CPlayListItemRef& item) const override;
    std::vector<std::pair<QString, int>> MenuEntries(int index) const override;
    bool OnPaneCommand(int id) override;

private:
    // Removes the cell and the entry; the file stays.
    void RemoveEntry(int index);
    void RelabelFrom(int index);
    // Deletes a file of the snapshot folder; any other path is left alone.
    static void DeleteSnapshotFile(const std::string& path);
};
