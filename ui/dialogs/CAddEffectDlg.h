#pragma once
// The add-effect dialog: turns a user's picture, GIF, movie or effect package into an effect
// of the user's library. The user picks the file (Browse, or a path handed over), a type (a
// catalogue category taking user effects) and a category (one of its sub-categories, or a new
// one for types that allow it), a name and a creator; OK builds the package (re-encoding a
// dynamic background's movie under a progress dialog), installs a copy under
// <roaming data>/Pelzora/Effects/<type>/<category>/<name>[n].pzf without ever replacing a file,
// writes the name, creator and category into that copy, loads it into the catalogue and shows
// it in the browser. The user's own file is never changed.
//
// Run it with Run() (which initialises first, so that a bad hand-over ends it before it
// shows) or modally through CModalController. It always ends with 0. GUI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QTimer>

#include "ui/toolkit/Dialog.h"

class CBaseVideoEffect;
class CEffectCategory;
class CEffectEditCtrl;
class CEffectLibrary;
class CGraphMgr;
class CCustomComboBox;
class CHyperLink;
class CMainDlg;
class Frame;
class QLineEdit;
class QPushButton;

class CAddEffectDlg : public Dialog {
public:
    static constexpr const char* kCaption = "Pelzora Virtual Webcam";
    static constexpr const char* kNewCategory = "New category...";
    static constexpr int kPreviewLeft = 24, kPreviewTop = 80, kPreviewRight = 195, kPreviewBottom = 223;
    static constexpr int kMovieTickMilliseconds = 40;

    // The catalogue comes from the main window's model; a null main window leaves the dialog
    // with the library given to SetLibrary (tests).
    explicit CAddEffectDlg(CMainDlg* mainDlg, QWidget* parent = nullptr);
    ~CAddEffectDlg() override;

    void SetLibrary(CEffectLibrary* library) { library_ = library; }
    // Where the first frame of a re-encoded movie comes from (any thread, bounded); the main
    // window's model unless set.
    using PosterSource = std::function<bool(const std::string& path, Frame& frame)>;
    void SetPosterSource(PosterSource source) { posterSource_ = std::move(source); }
    // The handed-over path; with the window up, it is processed as a newly chosen file.
    void SetEffectFilePath(const std::string& path);
    // Initialises, then runs modally over the parent unless initialising ended it. 0.
    int Run(QWidget* parent);
    // Initialisation; false when a bad handed-over file ended the dialog.
    bool OnInitDialog();

    // ---- The controls, for the tests ----
    QLineEdit* PathEdit() const { return pathEdit_; }
    CCustomComboBox* TypeCombo() const { return typeCombo_; }
    CCustomComboBox* CategoryCombo() const { return categoryCombo_; }
    CEffectEditCtrl* NameEdit() const { return nameEdit_; }
    QLineEdit* CreatorEdit() const { return creatorEdit_; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    CHyperLink* HelpLink() const { return helpLink_; }
    CBaseVideoEffect* PreviewEffect() const { return previewEffect_.get(); }
    bool IsPreviewMoviePlaying() const { return previewMovie_ != nullptr; }
    int ThumbnailFrameIndex() const { return thumbnailFrame_; }
    // The time the thumbnail drawn last stays before the next one is drawn; 0 when it stays.
    int ThumbnailDelay() const { return thumbnailTimer_.isActive() ? thumbnailTimer_.interval() : 0; }
    bool IsNewCategoryPending() const { return newCategoryPending_; }
    // The local data's temporary movie of a dynamic background.
    static std::string TemporaryMoviePath();
    // A text as one safe file name: characters outside the name editor's set become "_".
    static std::string SafePathPart(const std::string& text);

    void done(int code) override;
    void accept() override { OnOK(); }
    void reject() override { EndDialog(0); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TypeEntry {
        std::string name;
        std::vector<std::string> categories;
    };

    CEffectLibrary* Library() const;
    QWidget* MessageOwner() const;
    int ShowMessage(const char* text, QWidget* owner = nullptr);
    void LoadImages();
    void FillTypes();
    void OnResourceFileChanged();
    bool ProcessPackage(const std::string& path);
    void EnableTypesFor(const std::string& extension);
    void UpdateCategoryList();
    void UpdatePreview();
    void PreviewDynamicPackage();
    void SetPreviewEffect(std::unique_ptr<CBaseVideoEffect> effect);
    bool StartPreviewMovie(const std::string& path);
    void StopPreviewMovie();
    void OnMovieTick();
    void OnBrowse();
    QStringList BuildFileFilter() const;
    void OnTypeChanged();
    void OnCategoryChanged();
    void OnNewCategory();
    void OnOK();
    bool MakeDynamicBackground();
    // The installed copy's path; "" with the reason in *error when it could not be written.
    std::string InstallCopy(const std::string& folder, const std::string& name, const std::string& creator,
                            const std::string& category, bool setCategory, std::string* error);
    void EndFailedInitialisation();
    std::string ChosenPath() const;
    std::string ChosenExtension() const;
    std::string SelectedText(const CCustomComboBox* combo) const;
    CEffectCategory* SelectedType() const;
    void PaintPreview(QPainter& painter);

    CMainDlg* mainDlg_;
    CEffectLibrary* library_ = nullptr;
    PosterSource posterSource_;
    std::vector<QImage> images_;
    QLineEdit* pathEdit_ = nullptr;
    CCustomComboBox* typeCombo_ = nullptr;
    CCustomComboBox* categoryCombo_ = nullptr;
    CEffectEditCtrl* nameEdit_ = nullptr;
    CHyperLink* helpLink_ = nullptr;
    QLineEdit* creatorEdit_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<TypeEntry> types_;
    std::string handedOverPath_;
    std::string previewMoviePath_;
    std::unique_ptr<CGraphMgr> previewMovie_;
    std::unique_ptr<CBaseVideoEffect> previewEffect_;
    int thumbnailFrame_ = 0;
    bool initialised_ = false;
    bool initRun_ = false;
    bool ended_ = false;
    bool newCategoryPending_ = false;
    int lastType_ = -2;
    int lastCategory_ = -2;
    QTimer thumbnailTimer_;
    QTimer movieTimer_;
};
