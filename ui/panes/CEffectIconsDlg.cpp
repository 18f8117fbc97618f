#include "ui/panes/CEffectIconsDlg.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QUrl>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Utilities.h"
#include "app/model/PelzoraModel.h"
#include "effects/BackgroundEffect.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "effects/PZFPackageFile.h"
#include "platform/SafeFile.h"
#include "platform/image/CxImage.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/VideoProcessor.h"
#include "platform/paint/Dc.h"
#include "ui/CMainDlg.h"
#include "ui/MakerSite.h"
#include "ui/dialogs/CCodecMissingDlg.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/dialogs/EffectInstall.h"
#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/toolkit/SkinImages.h"

namespace {

constexpr unsigned kWarning = PPMB_NOSOUND | MB_ICONEXCLAMATION;             // 0x40000030
constexpr unsigned kQuestion = PPMB_NOSOUND | MB_YESNO | MB_ICONQUESTION;    // 0x40000024
constexpr const char* kCantOpen = "Pelzora can't open the effect.";
constexpr const char* kCantOpenFile =
    "Pelzora can't open the file. The file is corrupted or you are missing a video codec.";
constexpr const char* kCantEncode = "Pelzora can't encode the file";
constexpr const char* kCorrupted = "The Resource File is corrupted. \nPlease select another.";
constexpr int kMoviePackageVersion = 200;
constexpr int kNameLimit = 50;

std::string Encoded(const std::string& part) {
    return QUrl::toPercentEncoding(QString::fromStdString(part)).toStdString();
}

}  // namespace

CEffectIconsDlg::CEffectIconsDlg() { UseOneBand("effects_pane"); }

CEffectIconsDlg::~CEffectIconsDlg() = default;

const MessageMap<CEffectIconsDlg>& CEffectIconsDlg::Map() {
    static const MessageMap<CEffectIconsDlg> map = [] {
        MessageMap<CEffectIconsDlg> m;
        m.On(WM_EDIT_COMMIT, &CEffectIconsDlg::OnEditCommit);
        return m;
    }();
    return map;
}

bool CEffectIconsDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CEffectIconsDlg::OnInitPane() {
    list_ = new CIconListCtrl(this);
    list_->Initialize("iconList", this);
    list_->setGeometry(8, 7, 492, 156);
    connect(list_, &CIconListCtrl::menuCommand, this, [this](int command) { OnCommand(command); });
}

// ---- The listed effects ----

void CEffectIconsDlg::SetEffects(const std::vector<CBaseVideoEffect*>& effects, const std::string& categoryName,
                                 const std::string& subCategoryName) {
    Create();
    if (editor_) editor_->hide();
    categoryName_ = categoryName;
    subCategoryName_ = subCategoryName;
    effects_ = effects;
    list_->DeleteAllItems();
    for (CBaseVideoEffect* effect : effects_) AddEffectItem(effect);
    for (size_t i = 0; i < effects_.size(); ++i)
        if (IsInOutput(effects_[i])) list_->SetItemChecked(static_cast<int>(i), true);
    if (effects_.empty()) AddDownloadItem();
}

void CEffectIconsDlg::Clear() {
    Create();
    if (editor_) editor_->hide();
    list_->DeleteAllItems();
    effects_.clear();
}

void CEffectIconsDlg::OnEffectSelectionChanged(CBaseVideoEffect* effect) {
    const int index = IndexOf(effect);
    if (index >= 0) list_->SetItemChecked(index, IsInOutput(effect));
}

void CEffectIconsDlg::ShowEffect(CBaseVideoEffect* effect) {
    const int index = IndexOf(effect);
    if (index >= 0) list_->SetCurSel(index);
}

void CEffectIconsDlg::UpdateEffectName(CBaseVideoEffect* effect) {
    const int index = IndexOf(effect);
    if (index < 0) return;
    list_->SetItemText(index, QString::fromStdString(effect->GetName()));
}

int CEffectIconsDlg::IndexOf(CBaseVideoEffect* effect) const {
    if (!effect || !list_) return -1;
    for (size_t i = 0; i < effects_.size(); ++i)
        if (effects_[i] == effect) return static_cast<int>(i);
    return -1;
}

bool CEffectIconsDlg::IsPackageEffect(int index) const {
    return IsEffectCell(index) && effects_[index]->GetStorageKind() == 1;
}

bool CEffectIconsDlg::IsInOutput(CBaseVideoEffect* effect) const {
    CVideoProcessor* processor = VideoProcessor();
    return processor && processor->GetEffectIndex(effect) >= 0;
}

QString CEffectIconsDlg::EffectTooltip(const CBaseVideoEffect& effect) {
    QString tooltip = "Name: " + QString::fromStdString(effect.GetName());
    if (effect.GetStorageKind() != 1) return tooltip;
    const QDate created = QDateTime::fromSecsSinceEpoch(effect.GetCreationTime()).date();
    tooltip += "\nCreated by: " + QString::fromStdString(effect.GetCreator());
    tooltip += "\nCreation date: " + QLocale().toString(created, QLocale::ShortFormat);
    return tooltip;
}

void CEffectIconsDlg::AddEffectItem(CBaseVideoEffect* effect) {
    if (list_->GetItemCount() > 0) list_->DeleteItem(list_->GetItemCount() - 1);
    list_->AddItem(QString::fromStdString(effect->GetName()), EffectTooltip(*effect), effect->GetStorageKind() == 1);
    AddDownloadItem();
}

void CEffectIconsDlg::AddDownloadItem() {
    // The label is the address as people write it, short enough for the cell's strip.
    list_->AddItem(makersite::kHost, QString::fromStdString(makersite::WebSite()), false);
}

std::string CEffectIconsDlg::DownloadUrl() const {
    // Each part on its own: a name holding '?', '#' or '/' must not cut or split the path.
    return makersite::Page("/effects/" + Encoded(categoryName_) + "/" + Encoded(subCategoryName_) +
                           "?v=" + Encoded(CPelzoraModel::GetPelzoraVersion()));
}

std::string CEffectIconsDlg::PublishUrl(const std::string& packagePath) {
    return makersite::Page("/upload_effect?filepath=" + Encoded(packagePath));
}

// ---- The icon list's delegate ----

void CEffectIconsDlg::OnLabelClick(int index, CIconListCtrl& list) {
    if (IsPackageEffect(index))
        StartRename(index);
    else
        OnItemActivate(index, list);
}

void CEffectIconsDlg::OnDeleteItem(int index, CIconListCtrl& list) {
    // The Delete key arrives for any selected cell: built-in effects and the download cell
    // are not deletable.
    if (IsPackageEffect(index) && AskDelete(index) == IDYES) DeleteEffect(index);
    list.setFocus();
}

void CEffectIconsDlg::OnItemActivate(int index, CIconListCtrl&) { OnCellClick(index); }

std::unique_ptr<QMenu> CEffectIconsDlg::GetContextMenu(int index, CIconListCtrl&) {
    auto menu = std::make_unique<QMenu>();
    auto add = [&menu](const char* text, int command) { menu->addAction(text)->setData(command); };
    if (index < 0) {
        add("Delete all", kCmdDeleteAll);
        return menu;
    }
    if (!IsPackageEffect(index)) return nullptr;
    auto* package = dynamic_cast<CBasePZFEffect*>(effects_[index]);
    if (!package || package->GetPackagePath().empty()) return nullptr;
    add("Change name", kCmdChangeName);
    add("Delete", kCmdDelete);
    add("Delete all", kCmdDeleteAll);
    add("Save as...", kCmdSaveAs);
    if (package->IsUserCreated()) add("Publish to site...", kCmdPublish);
    return menu;
}

void CEffectIconsDlg::DrawItemPicture(int index, CIconListCtrl&, Dc& dc, const Rect& picture) {
    const QRect target(picture.left, picture.top, picture.Width(), picture.Height());
    if (IsEffectCell(index)) {
        int displayTime = 0;
        effects_[index]->DrawThumbnail(1, 0, &dc.Painter(),
                                       EffectRect{picture.left, picture.top, picture.right, picture.bottom},
                                       &displayTime);
        return;
    }
    if (!downloadPictureRead_) {
        downloadPicture_ = SkinImages::LoadFromSkin("iconList", "Donwload more");
        downloadPictureRead_ = true;
    }
    if (!downloadPicture_.isNull()) dc.Painter().drawImage(target, downloadPicture_);
}

std::optional<QCursor> CEffectIconsDlg::GetItemCursor(int index) {
    if (list_ && index == static_cast<int>(effects_.size())) return QCursor(Qt::PointingHandCursor);
    return std::nullopt;
}

// ---- Clicks ----

void CEffectIconsDlg::OnCellClick(int index) {
    if (index == static_cast<int>(effects_.size())) {
        OpenURL(DownloadUrl());
        return;
    }
    if (!IsEffectCell(index)) return;
    CBaseVideoEffect* effect = effects_[index];
    CEffectCategory* category = effect->GetCategory();
    const HResult result = category && category->GetName() == "Backgrounds" ? SelectBackground(effect)
                                                                             : ToggleEffect(effect);
    if (result == kFail) Tell(kCantOpen);
}

HResult CEffectIconsDlg::ToggleEffect(CBaseVideoEffect* effect) {
    CVideoProcessor* processor = VideoProcessor();
    if (!processor) return kFail;
    const HResult result = processor->SelectEffect(effect, processor->GetEffectIndex(effect) < 0 ? 1 : 0);
    if (result == kFalse)
        ShowGroupLimit(effect);
    else
        list_->setFocus();
    return result;
}

HResult CEffectIconsDlg::SelectBackground(CBaseVideoEffect* effect) {
    CEffectSubCategory* sub = effect->GetSubCategory();
    if (sub && sub->GetName() == "Dynamic" && CheckDynamicBackground(effect) != BackgroundCheck::kGoOn) return kOk;
    list_->setFocus();
    // A background in the output is taken out by a click like any other effect, also while
    // it asks for a new snapshot.
    if (CBackgroundEffect::IsSnapshotNeeded() && !IsInOutput(effect))
        return MainDlg() ? MainDlg()->ShowSnapshotWizard(effect) : kFail;
    CVideoProcessor* processor = VideoProcessor();
    if (!processor) return kFail;
    return processor->SelectEffect(effect, processor->GetEffectIndex(effect) < 0 ? 1 : 0);
}

CEffectIconsDlg::BackgroundCheck CEffectIconsDlg::CheckDynamicBackground(CBaseVideoEffect*& effect) {
    auto* package = dynamic_cast<CBasePZFEffect*>(effect);
    const int version = package ? package->GetPackageFile()->GetVersion() : kMoviePackageVersion;
    if (version != kMoviePackageVersion) return ConvertOldBackground(effect);
    if (!IsInOutput(effect) && !effectinstall::IsBackgroundCodecInstalled()) {
        CCodecMissingDlg dialog;
        CModalController::DoModal(dialog, this);
        return BackgroundCheck::kStop;
    }
    return BackgroundCheck::kGoOn;
}

CEffectIconsDlg::BackgroundCheck CEffectIconsDlg::ConvertOldBackground(CBaseVideoEffect*& effect) {
    auto* old = dynamic_cast<CBasePZFEffect*>(effect);
    CVideoProcessor* processor = VideoProcessor();
    if (!old || !processor) return BackgroundCheck::kFailed;
    const std::string name = effect->GetName();
    const std::string creator = effect->GetCreator();
    const std::string local = GetSpecialFolder(true) + "/Pelzora";
    const std::string movie = effectinstall::TemporaryMoviePath();
    std::string extracted = local + "/TempBackground";
    DeleteFolder(extracted);
    // The extraction makes only its own folder; on a fresh profile the one above is missing.
    CreateFolderRecursive(local);
    std::string source, failure;
    if (!old->GetPackageFile()->ExtractTo(extracted, &failure)) {
        DeleteFolder(extracted);
        return TellConversionFailure(name, failure);
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(extracted, error)) {
        if (entry.path().extension() == ".avi") {
            source = entry.path().string();
            break;
        }
    }
    Frame poster;
    auto* host = MainDlg() ? dynamic_cast<IPlaylistHost*>(MainDlg()->Model()) : nullptr;
    effectinstall::PosterSource posterSource;
    if (host) posterSource = [host](const std::string& path, Frame& frame) { return host->GetPosterFrame(path, frame); };
    const auto outcome = effectinstall::ReencodeMovie(this, source, movie, posterSource, poster, [] { return false; });
    DeleteFolder(extracted);
    using effectinstall::Reencode;
    if (outcome == Reencode::kNoCoder) {
        Tell(kCantOpenFile);
        return BackgroundCheck::kStop;
    }
    if (outcome == Reencode::kNoPoster || outcome == Reencode::kFailed) Tell(kCantEncode);
    if (outcome != Reencode::kDone) return BackgroundCheck::kFailed;

    CxImage image;
    image.CreateFromArray(poster.data(), uint32_t(poster.width()), uint32_t(poster.height()), 24,
                          uint32_t(poster.stride()), false);
    std::string installed;
    {
        CBackgroundEffect converted(movie, "Dynamic", &image);
        ::unlink(movie.c_str());
        CPZFPackageFile* package = converted.GetPackageFile();
        failure = converted.GetBuildFailure();
        if (failure.empty()) {
            package->SetCreatorInfo(creator);
            package->SetName(name);
            const std::string folder = CEffectLibrary::GetUserLibraryFolder() + "/Backgrounds/Dynamic";
            // Never over a file: the old package may lie at that very name.
            if (package->SaveHeader(&failure))
                installed = effectinstall::InstallPackageCopy(package->GetFilePath(), folder,
                                                              effectinstall::SafePathPart(name), &failure);
        }
        if (!package->GetFilePath().empty()) ::unlink(package->GetFilePath().c_str());
    }
    if (!failure.empty()) return TellConversionFailure(name, failure);
    CEffectLibrary* library = processor->GetEffectLibrary();
    std::unique_ptr<CBasePZFEffect> loaded = installed.empty() ? nullptr : library->LoadPackageEffect(installed);
    if (!loaded) {
        if (!installed.empty()) ::unlink(installed.c_str());
        Tell(kCorrupted);
        return BackgroundCheck::kFailed;
    }
    CBaseVideoEffect* added = loaded.get();
    if (!library->AddEffect(std::move(loaded))) {
        ::unlink(installed.c_str());
        Tell(kCorrupted);
        return BackgroundCheck::kFailed;
    }
    // The old package goes only now that the new one is in the catalogue.
    const int index = IndexOf(effect);
    if (index >= 0) DeleteEffect(index);
    if (MainDlg()) MainDlg()->ShowEffectInBrowser(added);
    effect = added;
    return BackgroundCheck::kGoOn;
}

CEffectIconsDlg::BackgroundCheck CEffectIconsDlg::TellConversionFailure(const std::string& name,
                                                                        const std::string& reason) {
    g_LogFile.PrintLevel(0, "Couldn't convert the background \"%s\": %s\n", name.c_str(), reason.c_str());
    Tell("Pelzora could not convert the effect: " + QString::fromStdString(reason));
    return BackgroundCheck::kFailed;
}

void CEffectIconsDlg::ShowGroupLimit(CBaseVideoEffect* effect) {
    CVideoProcessor* processor = VideoProcessor();
    const int limit = processor ? processor->GetEffectLibrary()->GetGroupLimit(effect->GetGroup()) : 0;
    CEffectCategory* category = effect->GetCategory();
    const bool objects = category && category->GetName() == "Objects";
    const QString text = objects ? "You are trying to use more than %1 animations at once.\nPlease remove one animation."
                                 : "You are trying to use more than %1 effects at once.\nPlease remove one effect.";
    Tell(text.arg(limit));
}

int CEffectIconsDlg::Ask(const char* text) { return ShowAppMessageBox(this, text, kCaption, kQuestion); }

int CEffectIconsDlg::AskDelete(int index) {
    const QString name = CPPHtmlDrawer::EscapeMarkup(QString::fromStdString(effects_[index]->GetName()));
    return ShowAppMessageBox(this, "\nDo you really want to delete the effect \"" + name + "\"?", kCaption, kQuestion);
}

void CEffectIconsDlg::Tell(const QString& text, bool suppressUnderModal) {
    ShowAppMessageBox(this, text, kCaption, kWarning, nullptr, suppressUnderModal ? 1 : 0);
}

// ---- Commands ----

void CEffectIconsDlg::OnCommand(int command) {
    switch (command) {
    case kCmdChangeName:
        if (IsPackageEffect(list_->GetCurSel())) StartRename(list_->GetCurSel());
        break;
    case kCmdDelete: OnDelete(); break;
    case kCmdDeleteAll: OnDeleteAll(); break;
    case kCmdSaveAs: OnSaveAs(); break;
    case kCmdPublish: OnPublish(); break;
    default: break;
    }
}

void CEffectIconsDlg::OnDelete() {
    const int index = list_->GetCurSel();
    if (IsPackageEffect(index) && AskDelete(index) == IDYES) DeleteEffect(index);
}

void CEffectIconsDlg::OnDeleteAll() {
    if (Ask("\nDo you really want to delete these effects?") != IDYES) return;
    // Only package effects: built-in effects have no file and are not the user's to delete.
    for (int index = static_cast<int>(effects_.size()) - 1; index >= 0; --index)
        if (IsPackageEffect(index)) DeleteEffect(index);
}

void CEffectIconsDlg::OnSaveAs() {
    const int index = list_->GetCurSel();
    auto* package = IsPackageEffect(index) ? dynamic_cast<CBasePZFEffect*>(effects_[index]) : nullptr;
    if (!package) return;
    const QString name = QString::fromStdString(package->GetName()) + ".pzf";
    CFileDialog dialog(false, "pzf", name, {"Effect file (*.pzf)"}, this);
    if (CModalController::DoModal(dialog, this) != IDOK) return;
    namespace fs = std::filesystem;
    const fs::path source = package->GetPackagePath();
    const fs::path target = dialog.GetPathName().toStdString();
    std::error_code error;
    if (fs::equivalent(source, target, error)) {
        Tell("The effect can't be saved onto its own file.", false);
        return;
    }
    // A failed copy leaves the target as it was.
    std::string reason;
    if (!platform::CopyFileSafely(source.string(), target.string(), &reason)) {
        Tell("The effect can't be saved.\n" + QString::fromStdString(reason), false);
        return;
    }
    PPMessageBoxParams params;
    params.doNotAskKey = "OpenEffectFolder";
    params.doNotAskNumber = 183;
    const unsigned style = PPMB_NOSOUND | PPMB_CHECKBOX_BELOW | PPMB_DONOTASKAGAIN | MB_YESNO | MB_ICONQUESTION;
    if ((ShowAppMessageBox(this, "Do you want to open the folder where you saved the effect?", kCaption, style,
                           &params) & ~PPMB_DONOTASKAGAIN_CHECKED) == IDYES)
        ExploreFolder(target.parent_path().string());
}

void CEffectIconsDlg::OnPublish() {
    const int index = list_->GetCurSel();
    auto* package = IsPackageEffect(index) ? dynamic_cast<CBasePZFEffect*>(effects_[index]) : nullptr;
    if (package) OpenURL(PublishUrl(package->GetPackagePath()));
}

// ---- Renaming and deleting ----

void CEffectIconsDlg::StartRename(int index) {
    if (!IsPackageEffect(index)) return;
    const Rect label = list_->GetItemLabelRect(index);
    editor_.reset();
    editor_ = std::make_unique<CEffectEditCtrl>(list_->viewport());
    editor_->SetOwner(handle(), index);
    editor_->setGeometry(label.left - 1, label.top - 1, label.Width() + 2, label.Height() + 3);
    QFont font("Verdana");
    font.setPixelSize(11);
    editor_->setFont(font);
    editor_->setMaxLength(kNameLimit);
    editor_->setText(QString::fromStdString(effects_[index]->GetName()));
    editor_->selectAll();
    editor_->show();
    editor_->setFocus();
}

LResult CEffectIconsDlg::OnEditCommit(Message& message) {
    auto* editor = reinterpret_cast<CEffectEditCtrl*>(message.wParam);
    if (!editor || editor != editor_.get() || !IsEffectCell(editor->ItemIndex())) return 1;
    const QString name = editor->text().trimmed();
    if (editor->text().isEmpty()) {
        Tell("The effect name is missing. \nPlease name the effect.", false);
        return 1;
    }
    if (const QString refusal = CEffectEditCtrl::NameRefusal(name); !refusal.isEmpty()) {
        Tell(refusal, false);
        return 1;
    }
    CBaseVideoEffect* effect = effects_[editor->ItemIndex()];
    if (effect->SetName(name.toStdString()) == 0) {
        const auto* package = dynamic_cast<const CBasePZFEffect*>(effect);
        const std::string reason = package ? package->GetRenameFailure() : std::string();
        if (!reason.empty()) g_LogFile.PrintLevel(0, "Couldn't rename the effect: %s\n", reason.c_str());
        Tell("Pelzora can't rename the effect." + QString::fromStdString(reason.empty() ? "" : "\n" + reason), false);
        return 1;
    }
    if (MainDlg())
        MainDlg()->OnEffectRenamed(effect);
    else
        UpdateEffectName(effect);
    return 1;
}

void CEffectIconsDlg::DeleteEffect(int index) {
    CBaseVideoEffect* effect = effects_[index];
    CEffectSubCategory* sub = effect->GetSubCategory();
    CEffectCategory* category = sub ? sub->GetCategory() : nullptr;
    effects_.erase(effects_.begin() + index);
    list_->DeleteItem(index);
    if (!sub) return;
    sub->DeleteEffect(effect, 1);
    if (sub->GetEffectCount() == 0 && category && category->CanAddUserCategories()) {
        category->DeleteSubCategory(sub);
        if (MainDlg()) MainDlg()->RefreshEffectsTree();
    }
}
