#include "ui/dialogs/CAddEffectDlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <glob.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "app/Frame.h"
#include "app/IPelzoraModel.h"
#include "app/LogFile.h"
#include "app/Utilities.h"
#include "effects/BackgroundEffect.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "effects/FaceAccessoriesEffect.h"
#include "effects/ObjectEffect.h"
#include "effects/PZFPackageFile.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/SampleGrabber.h"
#include "pipeline/VideoProcessor.h"
#include "platform/SafeFile.h"
#include "platform/image/CxImage.h"
#include "platform/paint/LogFont.h"
#include "ui/CMainDlg.h"
#include "ui/MakerSite.h"
#include "ui/dialogs/CCodecMissingDlg.h"
#include "ui/dialogs/CCreateCategoryDlg.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/dialogs/EffectInstall.h"
#include "ui/toolkit/CCustomComboBox.h"
#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CHyperLink.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/toolkit/SkinImages.h"

namespace {

constexpr int kWidth = 482;
constexpr int kHeight = 299;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr int kPackageVersionWithMovie = 200;

constexpr const char* kObjects = CEffectLibrary::kObjects;
constexpr const char* kBackgrounds = CEffectLibrary::kBackgrounds;
constexpr const char* kFaceAccessories = CEffectLibrary::kFaceAccessories;
constexpr const char* kDynamic = CEffectLibrary::kDynamic;

constexpr const char* kCantOpenEffect = "Pelzora can't open the effect.";
constexpr const char* kCorrupted = "The Resource File is corrupted. \nPlease select another.";
constexpr const char* kEmpty = "The Resource File is empty. \nPlease select another.";
constexpr const char* kNoCategory = "You did not choose a category. \nPlease create a category for the new effect.";
constexpr const char* kNoName = "The effect name is missing. \nPlease name the effect.";
constexpr const char* kMovieUnplayable =
    "Pelzora can't open the file. The file is corrupted or you are missing a video codec.";
constexpr const char* kNoCoder =
    "The Dynamic background can not work on your system.\nPlease install the JPEG encoder and AVI muxer "
    "(gstreamer1.0-plugins-good).";
constexpr const char* kCantEncode = "Pelzora can't encode the file";
constexpr const char* kBadCategoryName = "Can\u2019t create a new category.\nThe category name is formatted incorrectly.";
constexpr const char* kNotAFile = "Pelzora can't open the file. It is not a regular file.";

const char* const kImageNames[] = {"top", "bottom", "frame_left", "frame_center", "frame_right", "preview", "help"};
enum ImageIndex { kTop, kBottom, kFrameLeft, kFrameCenter, kFrameRight, kPreview, kHelp };

struct Label {
    const char* text;
    QRect box;
};
const Label kLabels[] = {
    {"Select Resource File:", QRect(QPoint(24, 23), QPoint(148, 44))},
    {"Type:", QRect(QPoint(242, 93), QPoint(275, 107))},
    {"Category:", QRect(QPoint(216, 130), QPoint(275, 144))},
    {"Name:", QRect(QPoint(238, 165), QPoint(279, 178))},
    {"Created by:", QRect(QPoint(205, 200), QPoint(276, 217))},
};

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A path that exists but is no regular file (a folder, pipe or device): opening a pipe would
// block until a writer comes.
bool IsNotARegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

LogFont LabelFont() {
    LogFont font;
    font.SetFaceName("Tahoma");
    font.height = -12;
    font.weight = 700;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = 3;
    return font;
}

// The box text for an effect whose package could not be made from the user's file (a file of
// it not written, with the system's reason), logged.
std::string BuildFailure(const std::string& reason) {
    g_LogFile.PrintLevel(0, "Couldn't make the effect package: %s\n", reason.c_str());
    return "Pelzora could not make the effect: " + reason;
}
// The same for an effect made from the user's file that has no package; empty when it has one.
std::string BuildFailure(const CBaseVideoEffect* effect) {
    const auto* package = dynamic_cast<const CBasePZFEffect*>(effect);
    if (!package || package->GetBuildFailure().empty()) return {};
    return BuildFailure(package->GetBuildFailure());
}

// Why the package could not be installed into the user's library (with the system's reason),
// logged.
std::string InstallFailure(const std::string& reason) {
    g_LogFile.PrintLevel(0, "Couldn't install the effect package: %s\n", reason.c_str());
    return "Pelzora could not add the effect: " + reason;
}

}  // namespace

CAddEffectDlg::CAddEffectDlg(CMainDlg* mainDlg, QWidget* parent) : Dialog(parent), mainDlg_(mainDlg) {
    setWindowTitle("Add New Effect");
    QFont font("Verdana");
    font.setPointSize(8);
    setFont(font);
    setFixedSize(kWidth, kHeight);
    browse_ = new QPushButton("Browse...", this);
    browse_->setGeometry(21, 45, 82, 23);
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setReadOnly(true);
    pathEdit_->setGeometry(109, 45, 343, 23);
    typeCombo_ = new CCustomComboBox(this);
    typeCombo_->setGeometry(279, 90, 175, 24);
    categoryCombo_ = new CCustomComboBox(this);
    categoryCombo_->setGeometry(279, 126, 175, 24);
    nameEdit_ = new CEffectEditCtrl(this);
    nameEdit_->setGeometry(279, 162, 175, 23);
    creatorEdit_ = new QLineEdit(this);
    creatorEdit_->setGeometry(279, 198, 175, 23);
    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(284, 260, 88, 23);
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(378, 260, 88, 23);
    helpLink_ = new CHyperLink(this);
    helpLink_->SetHyperLink(makersite::Page("/help/effects"));
    helpLink_->SetLabel("Learn how to make effects");
    helpLink_->adjustSize();
    helpLink_->move(452 - helpLink_->width(), 29 - helpLink_->height());

    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { EndDialog(0); });
    connect(typeCombo_, &QComboBox::currentIndexChanged, this, [this] { OnTypeChanged(); });
    connect(categoryCombo_, &QComboBox::currentIndexChanged, this, [this] { OnCategoryChanged(); });
    connect(categoryCombo_, &QComboBox::activated, this, [this] { OnCategoryChanged(); });
    thumbnailTimer_.setSingleShot(true);
    connect(&thumbnailTimer_, &QTimer::timeout, this, [this] { update(); });
    movieTimer_.setInterval(kMovieTickMilliseconds);
    connect(&movieTimer_, &QTimer::timeout, this, [this] { OnMovieTick(); });
}

CAddEffectDlg::~CAddEffectDlg() {
    StopPreviewMovie();
    SetPreviewEffect(nullptr);
    DeleteFolder(GetSpecialFolder(true) + "/Pelzora/TempBackgroundPreview");
}

CEffectLibrary* CAddEffectDlg::Library() const {
    if (library_) return library_;
    if (!mainDlg_ || !mainDlg_->Model() || !mainDlg_->Model()->GetVideoProcessor()) return nullptr;
    return mainDlg_->Model()->GetVideoProcessor()->GetEffectLibrary();
}

QWidget* CAddEffectDlg::MessageOwner() const {
    return initialised_ ? const_cast<CAddEffectDlg*>(this) : static_cast<QWidget*>(mainDlg_);
}

int CAddEffectDlg::ShowMessage(const char* text, QWidget* owner) {
    return ShowAppMessageBox(owner ? owner : MessageOwner(), QString::fromUtf8(text), kCaption, MB_ICONEXCLAMATION);
}

std::string CAddEffectDlg::TemporaryMoviePath() { return effectinstall::TemporaryMoviePath(); }

std::string CAddEffectDlg::SafePathPart(const std::string& text) { return effectinstall::SafePathPart(text); }

void CAddEffectDlg::SetEffectFilePath(const std::string& path) {
    handedOverPath_ = path;
    if (!initRun_) return;
    if (!path.empty()) pathEdit_->setText(QString::fromStdString(path));
    OnResourceFileChanged();
}

int CAddEffectDlg::Run(QWidget* parent) {
    if (!OnInitDialog()) return 0;
    return CModalController::DoModal(*this, parent);
}

void CAddEffectDlg::done(int code) {
    ended_ = true;
    StopPreviewMovie();
    Dialog::done(code);
}

void CAddEffectDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    CenterWindow();
    // Shown without Run: an end made now would be lost, so it is posted.
    if (!initRun_ && !OnInitDialog()) QMetaObject::invokeMethod(this, [this] { Dialog::done(0); }, Qt::QueuedConnection);
}

bool CAddEffectDlg::OnInitDialog() {
    initRun_ = true;
    initialised_ = false;
    ended_ = false;
    const std::string previewFolder = GetSpecialFolder(true) + "/Pelzora/TempBackgroundPreview";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(previewFolder, error))
        if (entry.is_directory() && entry.path().filename().string()[0] != '.') DeleteFolder(entry.path().string());
    thumbnailFrame_ = 0;
    LoadImages();
    newCategoryPending_ = false;
    typeCombo_->Initialize();
    categoryCombo_->Initialize();
    {
        // The program's own changes of the selection notify nobody; the user's do.
        const QSignalBlocker block(typeCombo_);
        FillTypes();
        typeCombo_->setEnabled(true);
        typeCombo_->SetCurSel(0);
    }
    categoryCombo_->setEnabled(true);
    if (!handedOverPath_.empty()) pathEdit_->setText(QString::fromStdString(handedOverPath_));
    OnResourceFileChanged();
    if (ended_) return false;
    initialised_ = true;
    return true;
}

void CAddEffectDlg::LoadImages() {
    images_.clear();
    const std::string folder = SkinImages::ImagesFolder() + "addEffectDlg/";
    for (const char* name : kImageNames) images_.emplace_back(QString::fromStdString(folder + name + ".png"));
}

void CAddEffectDlg::FillTypes() {
    types_.clear();
    typeCombo_->clear();
    CEffectLibrary* library = Library();
    if (!library) return;
    for (int i = 0; i < library->GetCategoryCount(); ++i) {
        CEffectCategory* category = library->GetCategory(i);
        if (!category->CanAddUserEffects()) continue;
        TypeEntry entry{category->GetName(), {}};
        for (int j = 0; j < category->GetSubCategoryCount(); ++j) {
            CEffectSubCategory* sub = category->GetSubCategory(j);
            if (sub->CanAddUserEffects()) entry.categories.push_back(sub->GetName());
        }
        types_.push_back(entry);
        typeCombo_->addItem(QString::fromStdString(entry.name));
    }
}

std::string CAddEffectDlg::ChosenPath() const { return pathEdit_->text().toStdString(); }
std::string CAddEffectDlg::ChosenExtension() const { return LowerExtension(ChosenPath()); }

std::string CAddEffectDlg::SelectedText(const CCustomComboBox* combo) const {
    return combo->currentIndex() < 0 ? std::string() : combo->currentText().toStdString();
}

CEffectCategory* CAddEffectDlg::SelectedType() const {
    CEffectLibrary* library = Library();
    return library && typeCombo_->currentIndex() >= 0 ? library->FindCategory(SelectedText(typeCombo_)) : nullptr;
}

void CAddEffectDlg::EndFailedInitialisation() {
    if (!initialised_) {
        ended_ = true;
        if (isVisible()) Dialog::done(0);
    }
}

void CAddEffectDlg::OnResourceFileChanged() {
    const std::string path = ChosenPath();
    if (!path.empty() && IsNotARegularFile(path)) {
        pathEdit_->clear();
        ShowMessage(kNotAFile);
        SetPreviewEffect(nullptr);
        if (!initialised_) return EndFailedInitialisation();
    }
    const std::string extension = ChosenExtension();
    if (extension.empty()) {
        SetPreviewEffect(nullptr);
    } else if (extension == "pzf") {
        if (!ProcessPackage(ChosenPath())) return;
    } else {
        EnableTypesFor(extension);
    }
    UpdateCategoryList();
}

bool CAddEffectDlg::ProcessPackage(const std::string& path) {
    CEffectLibrary* library = Library();
    std::unique_ptr<CBasePZFEffect> effect = library ? library->LoadPackageEffect(path) : nullptr;
    if (!effect) {
        // A package made for a newer program is refused over this dialog alone.
        const bool closeAll = !CPZFPackageFile(path).IsNewerVersion();
        QWidget* owner = MessageOwner();
        pathEdit_->clear();
        if (closeAll) CModalController::CloseAllModalWindows();
        ShowMessage(kCantOpenEffect, closeAll && initialised_ ? static_cast<QWidget*>(mainDlg_) : owner);
        EndFailedInitialisation();
        return false;
    }
    CEffectCategory* category = effect->GetCategory();
    const std::string typeName = category ? category->GetName() : std::string();
    if (typeName != kBackgrounds && typeName != kFaceAccessories) effect->Start();
    SetPreviewEffect(std::move(effect));
    const QSignalBlocker block(typeCombo_);
    int match = -1;
    for (int i = 0; i < typeCombo_->count(); ++i) {
        if (typeCombo_->itemText(i).toStdString() == typeName) {
            typeCombo_->EnableItem(i);
            match = i;
        } else {
            typeCombo_->DisableItem(i);
        }
    }
    if (match >= 0) typeCombo_->SetCurSel(match);
    return true;
}

void CAddEffectDlg::EnableTypesFor(const std::string& extension) {
    CEffectLibrary* library = Library();
    const QSignalBlocker block(typeCombo_);
    for (int i = 0; i < int(types_.size()); ++i) {
        CEffectCategory* category = library ? library->FindCategory(types_[i].name) : nullptr;
        bool accepted = category && Contains(category->GetFileExtensions(), extension);
        for (const std::string& name : types_[i].categories) {
            CEffectSubCategory* sub = category ? category->FindSubCategory(name) : nullptr;
            if (sub && Contains(sub->GetFileExtensions(), extension)) accepted = true;
        }
        if (accepted) typeCombo_->EnableItem(i);
        else typeCombo_->DisableItem(i);
    }
}

void CAddEffectDlg::UpdateCategoryList() {
    const int typeIndex = typeCombo_->currentIndex();
    if (typeIndex < 0 || typeIndex >= int(types_.size())) return;
    CEffectCategory* type = SelectedType();
    const std::string extension = ChosenExtension();
    std::string packageCategory;
    if (extension == "pzf") {
        if (!previewEffect_) return;
        if (previewEffect_->GetSubCategory()) packageCategory = previewEffect_->GetSubCategory()->GetName();
        nameEdit_->setText(QString::fromStdString(previewEffect_->GetName()));
        creatorEdit_->setText(QString::fromStdString(previewEffect_->GetCreator()));
    }
    const bool userCategories = type && type->CanAddUserCategories();
    const QSignalBlocker block(categoryCombo_);
    categoryCombo_->clear();
    int chosen = -1;
    for (const std::string& name : types_[typeIndex].categories) {
        categoryCombo_->addItem(QString::fromStdString(name));
        const int item = categoryCombo_->count() - 1;
        bool enabled;
        if (!packageCategory.empty()) {
            enabled = name == packageCategory || userCategories;
            if (name == packageCategory) chosen = item;
        } else {
            CEffectSubCategory* sub = type ? type->FindSubCategory(name) : nullptr;
            const std::vector<std::string> extensions =
                sub ? sub->GetFileExtensions() : (type ? type->GetFileExtensions() : std::vector<std::string>());
            enabled = extension.empty() || Contains(extensions, extension);
        }
        if (!enabled) categoryCombo_->DisableItem(item);
    }
    if (!packageCategory.empty() && chosen < 0) {
        categoryCombo_->addItem(QString::fromStdString(packageCategory));
        chosen = categoryCombo_->count() - 1;
    }
    if (userCategories) {
        categoryCombo_->addItem(kNewCategory);
        categoryCombo_->SetItemSelectable(categoryCombo_->count() - 1, false);
    }
    categoryCombo_->setCurrentIndex(-1);
    categoryCombo_->SetCurSel(chosen < 0 ? 0 : chosen);
    lastType_ = typeCombo_->currentIndex();
    lastCategory_ = categoryCombo_->currentIndex();
    creatorEdit_->setEnabled(packageCategory.empty());
    UpdatePreview();
}

void CAddEffectDlg::UpdatePreview() {
    const std::string typeName = SelectedText(typeCombo_);
    const std::string categoryName = SelectedText(categoryCombo_);
    const std::string path = ChosenPath();
    const std::string extension = ChosenExtension();
    StopPreviewMovie();
    if (!extension.empty() && extension != "pzf") {
        SetPreviewEffect(nullptr);
        std::string message;
        std::unique_ptr<CBaseVideoEffect> effect;
        if (typeName == kObjects) {
            message = CObjectEffect::ValidateResourceFile(path);
            if (message.empty()) effect = std::make_unique<CObjectEffect>(path, categoryName);
        } else if (typeName == kBackgrounds) {
            message = CBackgroundEffect::ValidateResourceFile(path, categoryName);
            if (message.empty() && categoryName == kDynamic) {
                if (!StartPreviewMovie(path)) message = kMovieUnplayable;
            } else if (message.empty()) {
                effect = std::make_unique<CBackgroundEffect>(path, categoryName, nullptr);
            }
        } else if (typeName == kFaceAccessories) {
            message = CFaceAccessoriesEffect::ValidateResourceFile(path);
            if (message.empty()) effect = std::make_unique<CFaceAccessoriesEffect>(path, categoryName);
        }
        if (message.empty()) message = BuildFailure(effect.get());
        if (!message.empty()) {
            effect.reset();
            pathEdit_->clear();
            ShowMessage(message.c_str());
        }
        SetPreviewEffect(std::move(effect));
    } else if (previewEffect_ && previewEffect_->GetCategory() &&
               previewEffect_->GetCategory()->GetName() == kBackgrounds && previewEffect_->GetSubCategory() &&
               previewEffect_->GetSubCategory()->GetName() == kDynamic) {
        PreviewDynamicPackage();
    }
    update();
}

void CAddEffectDlg::PreviewDynamicPackage() {
    auto* package = dynamic_cast<CBasePZFEffect*>(previewEffect_.get());
    std::string folder = GetSpecialFolder(true) + "/Pelzora/TempBackgroundPreview";
    DeleteFolder(folder);
    CreateFolderRecursive(GetParentFolder(folder));
    std::string movie, failure;
    if (package && package->GetPackageFile()->ExtractTo(folder, &failure)) {
        glob_t found{};
        if (::glob((folder + "/*.avi").c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) movie = found.gl_pathv[0];
        ::globfree(&found);
    }
    if (!movie.empty() && StartPreviewMovie(movie)) return;
    if (!failure.empty()) {
        // Unpacking failed (a full disk, say): no codec is to blame, and nothing half-made stays.
        DeleteFolder(folder);
        g_LogFile.PrintLevel(0, "Couldn't unpack the effect package: %s\n", failure.c_str());
        ShowMessage(("Pelzora can't open the effect: " + failure).c_str());
    } else {
        CCodecMissingDlg codecDialog;
        CModalController::DoModal(codecDialog, initialised_ ? static_cast<QWidget*>(this) : mainDlg_);
    }
    if (!initialised_) return EndFailedInitialisation();
    pathEdit_->clear();
    nameEdit_->clear();
    creatorEdit_->clear();
    SetPreviewEffect(nullptr);
    OnResourceFileChanged();
}

void CAddEffectDlg::SetPreviewEffect(std::unique_ptr<CBaseVideoEffect> effect) {
    thumbnailTimer_.stop();
    if (previewEffect_) {
        CEffectSubCategory* sub = previewEffect_->GetSubCategory();
        if (!sub) {
            if (auto* package = dynamic_cast<CBasePZFEffect*>(previewEffect_.get())) {
                const std::string file = package->GetPackageFile()->GetFilePath();
                if (!file.empty()) ::unlink(file.c_str());
            }
        } else if (sub->GetEffectCount() == 0 && sub->GetCategory() && sub->GetCategory()->CanAddUserCategories()) {
            const bool sameName = effect && effect->GetSubCategory() && effect->GetSubCategory()->GetName() == sub->GetName();
            if (!sameName) {
                CEffectSubCategory* doomed = sub;
                previewEffect_.reset();
                doomed->GetCategory()->DeleteSubCategory(doomed);
            }
        }
    }
    previewEffect_ = std::move(effect);
    thumbnailFrame_ = 0;
}

bool CAddEffectDlg::StartPreviewMovie(const std::string& path) {
    StopPreviewMovie();
    auto graph = std::make_unique<CGraphMgr>();
    if (Failed(graph->CreateCaptureGraph(nullptr, path, true, kPreviewWidth, kPreviewHeight)) ||
        Failed(graph->SetFilterGraphState(kGraphRunning)))
        return false;
    previewMovie_ = std::move(graph);
    previewMoviePath_ = path;
    movieTimer_.start();
    return true;
}

void CAddEffectDlg::StopPreviewMovie() {
    movieTimer_.stop();
    if (previewMovie_) previewMovie_->Destroy();
    previewMovie_.reset();
}

void CAddEffectDlg::OnMovieTick() {
    if (!previewMovie_) return;
    GraphEvent event;
    while (previewMovie_->GetEvent(event)) {
        if (event.code == EC_COMPLETE) {
            previewMovie_->SetCurrentPosition(0);
            previewMovie_->SetFilterGraphState(kGraphRunning);
        }
    }
    update(QRect(QPoint(kPreviewLeft, kPreviewTop), QPoint(kPreviewRight, kPreviewBottom)));
}

QStringList CAddEffectDlg::BuildFileFilter() const {
    QStringList filters;
    CEffectLibrary* library = Library();
    for (const TypeEntry& entry : types_) {
        CEffectCategory* category = library ? library->FindCategory(entry.name) : nullptr;
        std::vector<std::vector<std::string>> lists;
        for (const std::string& name : entry.categories)
            if (CEffectSubCategory* sub = category ? category->FindSubCategory(name) : nullptr)
                lists.push_back(sub->GetFileExtensions());
        if (category) lists.push_back(category->GetFileExtensions());
        std::string patterns;
        for (const auto& list : lists)
            for (const std::string& extension : list)
                if (patterns.find(extension) == std::string::npos) patterns += (patterns.empty() ? "*." : " *.") + extension;
        filters << QString::fromStdString(entry.name + " files (" + patterns + ")");
    }
    return filters;
}

void CAddEffectDlg::OnBrowse() {
    CFileDialog dialog(true, {}, {}, BuildFileFilter());
    dialog.SetFilterIndex(std::max(0, typeCombo_->currentIndex()));
    if (CModalController::DoModal(dialog, this) != IDOK || ended_) return;
    pathEdit_->clear();
    OnResourceFileChanged();
    {
        const QSignalBlocker block(typeCombo_);
        typeCombo_->SetCurSel(dialog.GetFilterIndex());
    }
    pathEdit_->setText(dialog.GetPathName());
    OnResourceFileChanged();
}

void CAddEffectDlg::OnTypeChanged() {
    if (typeCombo_->currentIndex() == lastType_) return;
    lastType_ = typeCombo_->currentIndex();
    UpdateCategoryList();
}

void CAddEffectDlg::OnCategoryChanged() {
    if (typeCombo_->currentIndex() == lastType_ && categoryCombo_->currentIndex() == lastCategory_) return;
    lastType_ = typeCombo_->currentIndex();
    lastCategory_ = categoryCombo_->currentIndex();
    CEffectCategory* type = SelectedType();
    const bool onNewCategory = type && type->CanAddUserCategories() && categoryCombo_->count() > 0 &&
                               categoryCombo_->currentIndex() == categoryCombo_->count() - 1;
    if (onNewCategory) {
        if (newCategoryPending_) return;
        newCategoryPending_ = true;
        QMetaObject::invokeMethod(this, [this] { OnNewCategory(); }, Qt::QueuedConnection);
        return;
    }
    UpdatePreview();
}

void CAddEffectDlg::OnNewCategory() {
    if (ended_) return;
    CCreateCategoryDlg dialog;
    const int result = CModalController::DoModal(dialog, this);
    if (ended_) return;
    const std::string name = dialog.Name().toStdString();
    const QString refusal = CEffectEditCtrl::NameRefusal(dialog.Name());
    const int typeIndex = typeCombo_->currentIndex();
    bool added = false;
    if (result == 1 && !name.empty() && refusal.isEmpty() && typeIndex >= 0 && typeIndex < int(types_.size())) {
        if (!Contains(types_[typeIndex].categories, name)) types_[typeIndex].categories.push_back(name);
        UpdateCategoryList();
        // The exact name: a prefix search would take "Sunset" for "Sun".
        const int item = categoryCombo_->findText(QString::fromStdString(name), Qt::MatchExactly);
        const QSignalBlocker block(categoryCombo_);
        categoryCombo_->setCurrentIndex(item);
        lastCategory_ = item;
        added = true;
        UpdatePreview();
    } else if (result == 1) {
        ShowMessage((kBadCategoryName + (refusal.isEmpty() ? QString() : "\n" + refusal)).toUtf8().constData());
    }
    if (!added) {
        const QSignalBlocker block(categoryCombo_);
        categoryCombo_->setCurrentIndex(categoryCombo_->count() == 1 ? -1 : 0);
        lastCategory_ = categoryCombo_->currentIndex();
        UpdatePreview();
    }
    newCategoryPending_ = false;
}

void CAddEffectDlg::OnOK() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    if (!previewEffect_ && !previewMovie_) return void(ShowMessage(kEmpty));
    const std::string categoryName = SelectedText(categoryCombo_);
    const std::string typeName = SelectedText(typeCombo_);
    if (categoryCombo_->currentIndex() < 0) return void(ShowMessage(kNoCategory));
    if (pathEdit_->text().isEmpty()) return void(ShowMessage(kEmpty));
    const std::string name = Trimmed(nameEdit_->text().toStdString());
    if (name.empty()) return void(ShowMessage(kNoName));
    if (const QString refusal = CEffectEditCtrl::NameRefusal(QString::fromStdString(name)); !refusal.isEmpty())
        return void(ShowMessage(refusal.toUtf8().constData()));
    const std::string creator = creatorEdit_->text().toStdString();
    CEffectLibrary* library = Library();
    CEffectCategory* type = library ? library->FindCategory(typeName) : nullptr;
    if (!type) return void(ShowMessage(kCorrupted));

    const std::string folder = CEffectLibrary::GetUserLibraryFolder() + "/" + SafePathPart(typeName) + "/" +
                               SafePathPart(categoryName);
    if (previewMovie_ && !MakeDynamicBackground()) return;
    if (ended_) return;
    auto* package = dynamic_cast<CBasePZFEffect*>(previewEffect_.get());
    if (!package) return void(ShowMessage(kCorrupted));
    std::string failure;
    const std::string target =
        InstallCopy(folder, name, creator, categoryName, type->CanAddUserCategories() != 0, &failure);
    if (target.empty()) return void(ShowMessage(InstallFailure(failure).c_str()));

    CEffectSubCategory* sub = type->FindSubCategory(categoryName);
    bool createdSub = false;
    if (!sub) {
        std::string mask;
        for (const std::string& extension : type->GetFileExtensions()) mask += extension + ";";
        type->AddSubCategory(std::make_unique<CEffectSubCategory>(type, categoryName, 0, 1, mask));
        sub = type->FindSubCategory(categoryName);
        createdSub = true;
    }
    const bool refreshTree = createdSub || (sub && sub->GetEffectCount() == 0);
    std::unique_ptr<CBasePZFEffect> installed = library->LoadPackageEffect(target);
    if (!installed) {
        if (refreshTree && mainDlg_) mainDlg_->RefreshEffectsTree();
        return void(ShowMessage(kCorrupted));
    }
    CBaseVideoEffect* shown = installed.get();
    if (!library->AddEffect(std::move(installed))) {
        // Refused and destroyed: nothing of this install stays.
        ::unlink(target.c_str());
        if (createdSub && sub && sub->GetEffectCount() == 0) type->DeleteSubCategory(sub);
        return void(ShowMessage(kCorrupted));
    }
    if (mainDlg_) {
        if (refreshTree) mainDlg_->RefreshEffectsTree();
        mainDlg_->ShowEffectInBrowser(shown);
    }
    EndDialog(0);
}

std::string CAddEffectDlg::InstallCopy(const std::string& folder, const std::string& name, const std::string& creator,
                                       const std::string& category, bool setCategory, std::string* error) {
    auto* package = dynamic_cast<CBasePZFEffect*>(previewEffect_.get());
    if (!package) return "";
    const std::string target =
        effectinstall::InstallPackageCopy(package->GetPackageFile()->GetFilePath(), folder, SafePathPart(name), error);
    if (target.empty()) return "";
    // The header is written into the installed copy: the user's own file stays as it was.
    CPZFPackageFile copy(target);
    if (copy.IsValid()) {
        copy.SetCreatorInfo(creator);
        if (setCategory) copy.SetCategoryName(category);
        copy.SetName(name);
        if (!copy.SaveHeader(error)) {
            // A copy under the wrong name and creator is no install of what the user typed.
            ::unlink(target.c_str());
            return "";
        }
    }
    return target;
}

bool CAddEffectDlg::MakeDynamicBackground() {
    previewMovie_->SetFilterGraphState(kGraphStopped);
    const std::string movie = TemporaryMoviePath();
    auto* package = dynamic_cast<CBasePZFEffect*>(previewEffect_.get());
    const std::string source = package ? previewMoviePath_ : ChosenPath();
    effectinstall::PosterSource posterSource = posterSource_;
    if (!posterSource) {
        auto* host = mainDlg_ ? dynamic_cast<IPlaylistHost*>(mainDlg_->Model()) : nullptr;
        if (host) posterSource = [host](const std::string& path, Frame& frame) { return host->GetPosterFrame(path, frame); };
    }
    Frame poster;
    using effectinstall::Reencode;
    Reencode outcome = Reencode::kDone;
    if (package && package->GetPackageFile()->GetVersion() == kPackageVersionWithMovie) {
        // The package's movie is already in the form the effect plays: copied, not re-encoded.
        CreateFolderRecursive(GetParentFolder(movie));
        std::error_code error;
        std::filesystem::remove(movie, error);  // a stale copy, or an empty folder in its place
        std::string failure;
        if (!platform::CopyFileSafely(source, movie, &failure)) {
            ShowMessage(BuildFailure(failure).c_str());
            return false;
        }
        if (!posterSource || !posterSource(movie, poster) || poster.empty()) outcome = Reencode::kNoPoster;
    } else {
        outcome = effectinstall::ReencodeMovie(this, source, movie, posterSource, poster, [this] { return ended_; });
    }
    switch (outcome) {
    case Reencode::kDone:
        break;
    case Reencode::kNoCoder:
        ShowMessage(kNoCoder);
        return false;
    case Reencode::kCancelled:
        if (previewMovie_) previewMovie_->SetFilterGraphState(kGraphRunning);
        return false;
    case Reencode::kEndedFromOutside:
        return false;
    case Reencode::kFailed:
    case Reencode::kNoPoster:
        ::unlink(movie.c_str());
        ShowMessage(kCantEncode);
        return false;
    }
    CxImage image;
    image.CreateFromArray(poster.data(), uint32_t(poster.width()), uint32_t(poster.height()), 24,
                          uint32_t(poster.stride()), false);
    auto effect = std::make_unique<CBackgroundEffect>(movie, kDynamic, &image);
    ::unlink(movie.c_str());
    if (const std::string failure = BuildFailure(effect.get()); !failure.empty()) {
        ShowMessage(failure.c_str());
        return false;
    }
    StopPreviewMovie();
    SetPreviewEffect(std::move(effect));
    return true;
}

void CAddEffectDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::white);
    const double scale = w / 477.0;
    const QImage& bottom = images_.size() > kBottom ? images_[kBottom] : QImage();
    if (images_.size() == std::size(kImageNames)) {
        if (!images_[kTop].isNull()) painter.drawImage(QRect(0, 0, w, h - bottom.height()), images_[kTop]);
        if (!bottom.isNull()) painter.drawImage(QRect(0, h - bottom.height(), w, bottom.height()), bottom);
        const int right = int(scale * 466.0);
        const QImage& left = images_[kFrameLeft];
        const QImage& center = images_[kFrameCenter];
        const QImage& rightImage = images_[kFrameRight];
        if (!left.isNull()) painter.drawImage(QRect(6, 6, left.width(), 232), left);
        if (!center.isNull())
            painter.drawImage(QRect(6 + left.width(), 6, right - rightImage.width() - 7, 232), center);
        if (!rightImage.isNull()) painter.drawImage(QRect(right, 6, rightImage.width(), 232), rightImage);
        if (!images_[kPreview].isNull())
            painter.drawImage(QRect(QPoint(kPreviewLeft, kPreviewTop), QPoint(kPreviewRight - 1, kPreviewBottom - 1)),
                              images_[kPreview]);
        const QImage& help = images_[kHelp];
        if (!help.isNull())
            painter.drawImage(QPoint(helpLink_->x() - 3 - help.width(), helpLink_->y()), help);
    }
    PaintPreview(painter);
    painter.setFont(LogFontToQFont(LabelFont()));
    painter.setPen(QColor(33, 81, 148));
    // The field labels end at their fields; a wider substitute font grows them to the left.
    for (const Label& label : kLabels) {
        const Qt::Alignment side = label.box.left() == kLabels[0].box.left() ? Qt::AlignLeft : Qt::AlignRight;
        painter.drawText(label.box, side | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, label.text);
    }
}

void CAddEffectDlg::PaintPreview(QPainter& painter) {
    const QRect inner(QPoint(kPreviewLeft + 1, kPreviewTop + 1), QPoint(kPreviewRight - 3, kPreviewBottom - 3));
    if (previewMovie_) {
        if (IMySampleGrabber* window = previewMovie_->GetIVideoWindow()) {
            if (Frame* frame = window->LockImage()) {
                if (!frame->empty()) {
                    // Frames are stored bottom row first.
                    const QImage picture(frame->data(), frame->width(), frame->height(), frame->stride(),
                                         QImage::Format_BGR888);
                    painter.drawImage(inner, picture.mirrored(false, true));
                }
                window->UnlockImage();
            }
        }
        return;
    }
    if (!previewEffect_) return;
    int delay = 0;
    const EffectRect target{inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1};
    if (previewEffect_->DrawThumbnail(0, thumbnailFrame_, &painter, target, &delay) && delay > 0) {
        const int pictures = previewEffect_->HasThumbnail();
        thumbnailFrame_ = pictures > 0 ? (thumbnailFrame_ + 1) % pictures : 0;
        thumbnailTimer_.start(delay);
    }
}
