#pragma once
// The effect browser: the effects of one catalogue sub-category as a grid of pictures, a
// check mark on each effect in the output, and a last cell linking to the maker's download
// page for more. A click puts an effect into the output or takes it out (a background first
// gets its empty-scene snapshot); package effects can be renamed in place, deleted, saved to
// a file and published. The pane lists effects it does not own: the catalogue's
// sub-categories do. Construct, use and destroy on the GUI thread.
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "app/Result.h"
#include "ui/panes/IEffectBrowser.h"
#include "ui/panes/Pane.h"
#include "ui/toolkit/CIconListCtrlDelegate.h"
#include "ui/toolkit/MessageMap.h"

class CEffectEditCtrl;
class CIconListCtrl;

class CEffectIconsDlg : public Pane, public IEffectBrowser, public CIconListCtrlDelegate {
public:
    enum Command { kCmdDelete = 0x8013, kCmdSaveAs = 0x8019, kCmdChangeName = 0x801A, kCmdPublish = 0x801B,
                   kCmdDeleteAll = 0x8020 };
    static constexpr const char* kCaption = "Pelzora Virtual Webcam";

    CEffectIconsDlg();
    ~CEffectIconsDlg() override;

    // ---- IEffectBrowser ----
    void SetEffects(const std::vector<CBaseVideoEffect*>& effects, const std::string& categoryName,
                    const std::string& subCategoryName) override;
    void Clear() override;
    void OnEffectSelectionChanged(CBaseVideoEffect* effect) override;
    void ShowEffect(CBaseVideoEffect* effect) override;
    void UpdateEffectName(CBaseVideoEffect* effect) override;

    // ---- CIconListCtrlDelegate ----
    void OnLabelClick(int index, CIconListCtrl& list) override;
    void OnDeleteItem(int index, CIconListCtrl& list) override;
    void OnItemActivate(int index, CIconListCtrl& list) override;
    std::unique_ptr<QMenu> GetContextMenu(int index, CIconListCtrl& list) override;
    void DrawItemPicture(int index, CIconListCtrl& list, Dc& dc, const Rect& picture) override;
    std::optional<QCursor> GetItemCursor(int index) override;

    // The cell commands on the selected cell.
    void OnCommand(int command);
    // Starts the in-place editor on a package effect's label.
    void StartRename(int index);
    // The download page of the listed sub-category.
    std::string DownloadUrl() const;
    // The upload page for a package path.
    static std::string PublishUrl(const std::string& packagePath);
    // The tooltip of an effect's cell.
    static QString EffectTooltip(const CBaseVideoEffect& effect);

    CIconListCtrl& IconList() const { return *list_; }
    CEffectEditCtrl* RenameEditor() const { return editor_.get(); }
    const std::vector<CBaseVideoEffect*>& Effects() const { return effects_; }

protected:
    void OnInitPane() override;
    bool ProcessWindowMessage(Message& message, LResult& result) override;

private:
    static const MessageMap<CEffectIconsDlg>& Map();
    LResult OnEditCommit(Message& message);

    bool IsEffectCell(int index) const { return index >= 0 && index < static_cast<int>(effects_.size()); }
    bool IsPackageEffect(int index) const;
    bool IsInOutput(CBaseVideoEffect* effect) const;
    void AddEffectItem(CBaseVideoEffect* effect);
    void AddDownloadItem();
    void OnCellClick(int index);
    HResult ToggleEffect(CBaseVideoEffect* effect);
    HResult SelectBackground(CBaseVideoEffect* effect);
    // What a click on a dynamic background does before it is selected: the codec check and the
    // conversion of an old package. kGoOn with `effect` possibly replaced by the converted one.
    enum class BackgroundCheck { kGoOn, kStop, kFailed };
    BackgroundCheck CheckDynamicBackground(CBaseVideoEffect*& effect);
    BackgroundCheck ConvertOldBackground(CBaseVideoEffect*& effect);
    // Logs and tells why the conversion of the background `name` failed. kFailed.
    BackgroundCheck TellConversionFailure(const std::string& name, const std::string& reason);
    void ShowGroupLimit(CBaseVideoEffect* effect);
    int Ask(const char* text);
    // Asks whether to delete the effect of that cell, naming it.
    int AskDelete(int index);
    void Tell(const QString& text, bool suppressUnderModal = true);
    void OnDelete();
    void OnDeleteAll();
    void OnSaveAs();
    void OnPublish();
    void DeleteEffect(int index);
    int IndexOf(CBaseVideoEffect* effect) const;

    CIconListCtrl* list_ = nullptr;
    std::unique_ptr<CEffectEditCtrl> editor_;
    std::vector<CBaseVideoEffect*> effects_;
    std::string categoryName_;
    std::string subCategoryName_;
    mutable QImage downloadPicture_;
    mutable bool downloadPictureRead_ = false;
};
