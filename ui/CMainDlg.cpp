#include "ui/CMainDlg.h"

#include <unistd.h>

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QUrl>

#include "app/LogFile.h"
#include "app/UpdateChecker.h"
#include "app/Utilities.h"
#include "app/XmlProfile.h"
#include "effects/BackgroundEffect.h"
#include "effects/DrawEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListItemRef.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/paint/MemoryDc.h"
#include "ui/CVideoRendererWindow.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/CUpdateDlg.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/panes/CSnapshotImagesDlg.h"
#include "ui/panes/CStillImagesDlg.h"
#include "ui/panes/IEffectBrowser.h"
#include "ui/panes/IPlayListRows.h"
#include "ui/panes/ISelectedEffectsList.h"
#include "ui/panes/Pane.h"
#include "ui/panes/PaneFactory.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomTreeCtrl.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/SkinImages.h"

namespace {

constexpr int kClientWidth = 712;
constexpr int kClientHeight = 557;
constexpr int kTrayIconWatched = 111;
constexpr int kTrayIconIdle = 113;
constexpr int kRootHeight = 28;
constexpr int kChildHeight = 21;
constexpr int kReturnMoves = 3;
constexpr COLORREF kWhite = 0xFFFFFF;
// A push-like check box: a click toggles the check, then the command goes out.
constexpr unsigned kTabButtonStyle = 0x1003;
constexpr const char* kBackgrounds = "Backgrounds";
constexpr const char* kDateTime = "Date & Time";
constexpr const char* kTextOverVideo = "Text over video";
constexpr const char* kDrawingOverVideo = "Drawing over video";

// Each line of `text` broken to at most `width` pixels of `metrics`: after a space or a slash
// where it can, anywhere in a word longer than the width (a long path has no spaces). Only
// line ends are added: without them the text is as it was.
QString WrappedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        QString current;
        qsizetype lastBreak = 0;  // the length of `current` up to its last break, 0 for none
        for (const QChar c : line) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + c) > width) {
                const qsizetype cut = lastBreak > 0 ? lastBreak : current.size();
                lines << current.left(cut);
                current = current.mid(cut);
                lastBreak = 0;
            }
            current += c;
            if (c == u' ' || c == u'/') lastBreak = current.size();
        }
        lines << current;
    }
    return lines.join(u'\n');
}

// The widest a line of a box's text may be: three quarters of the screen's width, so that the
// box with its icon and margins stays inside the screen however long a path it names.
int BoxTextWidth(const QWidget* over) {
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    return screen ? std::max(200, screen->availableGeometry().width() * 3 / 4) : 600;
}

constexpr const char* kMainImageNames[] = {
    "bk_top",         "frame_topleft",     "video_pane_topleft",     "frame_left",     "video_pane_left",
    "frame_bottomleft", "video_pane_bottomleft", "frame_top",        "video_pane_top", "frame_bottom",
    "video_pane_bottom", "frame_topright", "video_pane_topright",    "frame_right",    "video_pane_right",
    "frame_bottomright", "video_pane_bottomright"};
constexpr const char* kTrayMenuImageNames[] = {"leftBorder", "checked", "checked_over", "exit", "exit_over"};

// Where each source type's root sits in the Sources tree.
uint32_t RootDataOfSourceType(int type) {
    switch (type) {
    case VideoSourceDesc::kDesktop: return CMainDlg::kDesktopItem;
    case VideoSourceDesc::kBlank: return CMainDlg::kBlankItem;
    case VideoSourceDesc::kMovies: return CMainDlg::kMoviesItem;
    case VideoSourceDesc::kStillImages: return CMainDlg::kStillImagesItem;
    case VideoSourceDesc::kSnapshots: return CMainDlg::kSnapshotsItem;
    case VideoSourceDesc::kUserPlaylist: return CMainDlg::kPlayListItem;
    default: return 0;
    }
}

bool IsCameraItemData(uint32_t data) { return data >= CMainDlg::kCameraItem && data < CMainDlg::kDesktopItem; }

// Runs a function with a flag set, restoring it after.
template <class F>
void WithFlag(bool& flag, F&& work) {
    const bool old = flag;
    flag = true;
    work();
    flag = old;
}

}  // namespace

CMainDlg::CMainDlg(IPelzoraModel* model)
    : model_(model), ownDialogs_(std::make_unique<CDialogFactory>()), dialogs_(ownDialogs_.get()) {
    CTraceScope trace(0, std::string("CMainDlg::CMainDlg()"));
}

CMainDlg::~CMainDlg() {
    CTraceScope trace(0, std::string("CMainDlg::~CMainDlg()"));
    // The panes go before the window that is their parent.
    for (auto& pane : panes_) pane.reset();
}

void CMainDlg::SetDialogFactory(IDialogFactory* factory) { dialogs_ = factory ? factory : ownDialogs_.get(); }

void CMainDlg::UseTrayIcon(std::unique_ptr<ITrayIcon> tray) { tray_ = std::move(tray); }

std::deque<std::string>& CMainDlg::PendingEffectFiles() { return ownDialogs_->PendingEffectFiles(); }

const MessageMap<CMainDlg>& CMainDlg::Map() {
    static const MessageMap<CMainDlg> map = [] {
        MessageMap<CMainDlg> m;
        m.On(WM_SHOWWINDOW, &CMainDlg::OnShowWindow)
            .On(WM_CLOSE, &CMainDlg::OnClose)
            .On(WM_DESTROY, &CMainDlg::OnDestroy)
            .On(WM_COMMAND, &CMainDlg::OnCommand)
            .On(WM_COPYDATA, &CMainDlg::OnCopyData)
            .On(WM_OPEN_EFFECT_FILE, &CMainDlg::OnOpenEffectFile)
            .On(WM_SOURCES_CHANGED, &CMainDlg::OnSourcesChanged)
            .On(WM_SHUTDOWN_FROM_INSTALLER, &CMainDlg::OnShutdownFromInstaller)
            .On(WM_TRAY_NOTIFY, &CMainDlg::OnTrayNotify)
            .On(WM_SNAPSHOT_NEEDED, &CMainDlg::OnSnapshotNeeded)
            .On(WM_NEW_VERSION_AVAILABLE, &CMainDlg::OnNewVersionAvailable)
            .On(WM_ACTIVE_LAYER_CHANGED, &CMainDlg::OnActiveLayerChanged)
            .On(WM_EFFECT_SELECTED, &CMainDlg::OnEffectSelected)
            .On(WM_SHOW_SOURCES_TAB, &CMainDlg::OnShowSourcesTab)
            .On(WM_PREVIEW_MOUSEMOVE, &CMainDlg::OnPreviewMouseMove)
            .On(WM_PREVIEW_LBUTTONDOWN, &CMainDlg::OnPreviewLButtonDown)
            .On(WM_PREVIEW_LBUTTONUP, &CMainDlg::OnPreviewLButtonUp);
        return m;
    }();
    return map;
}

bool CMainDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

// ---------------------------------------------------------------------------------------
// Start-up

bool CMainDlg::Create() {
    setObjectName(kWindowClass);
    setWindowTitle("Pelzora Options");
    setFixedSize(kClientWidth, kClientHeight);
    treeGuard_ = false;
    LayOutControls();
    preview_ = std::make_unique<CVideoRendererWindow>(this);
    preview_->setGeometry(195, 50, 320, 240);
    preview_->SetModel(model_);
    preview_->SetNotifyWindow(handle());
    if (!model_ || model_->Init(preview_.get(), handle()) != kOk) {
        ReportInitError();
        return true;
    }
    // The pictures and skins are read when the window is first shown (LoadSkins).
    effectsTab_->SetCheck(1);
    LoadActiveTab();
    LoadPaneSettings();
    CreatePanes();
    sourcePane_ = kNoSourcePane;
    effectPane_ = kNoEffectPane;
    AddTrayIcon();
    RepairLayers();
    BuildTree();
    UpdatePanes();
    initialised_ = true;
    ReportUnreadPlayLists();
    ReportSetAsideProfiles();
    ReportLastEndsFailedSaves();
    return true;
}

// The template's controls at their places; skinned once the model is up.
void CMainDlg::LayOutControls() {
    auto makeTab = [this](int command, const QRect& place) {
        auto* button = new CCustomButton(this);
        button->SetButtonStyle(kTabButtonStyle);
        button->setGeometry(place);
        connect(button, &CCustomButton::clicked, this, [this, command] { SendCommand(command); });
        return button;
    };
    effectsTab_ = makeTab(kCmdTabEffects, QRect(9, 12, 110, 29));
    effectsTab_->SetWindowText("Effects");
    sourcesTab_ = makeTab(kCmdTabSources, QRect(119, 12, 110, 29));
    sourcesTab_->SetWindowText("Sources");
    addEffect_ = new CCustomButton(this);
    addEffect_->SetWindowText("Add new effect...");
    addEffect_->setGeometry(5, 478, 182, 23);
    connect(addEffect_, &CCustomButton::clicked, this, [this] { SendCommand(kCmdAddEffect); });
    auto makePush = [this](const QString& text, int command, const QRect& place) {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setGeometry(place);
        connect(button, &QPushButton::clicked, this, [this, command] { SendCommand(command); });
        return button;
    };
    helpButton_ = makePush("&Help", kCmdHelp, QRect(608, 7, 88, 23));
    closeButton_ = makePush("Close", kCmdClose, QRect(608, 520, 88, 23));
    tree_ = new CCustomTreeCtrl(this);
    tree_->setGeometry(10, 50, 173, 500);
    connect(tree_, &CCustomTreeCtrl::selectionChanged, this, [this] { OnTreeSelChanged(); });
    // F1 alone: the other keys of the usual edit and file commands stay with the text fields.
    helpKey_ = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey_->setContext(Qt::WindowShortcut);
    connect(helpKey_, &QShortcut::activated, this, [this] { SendCommand(kCmdHelpKey); });
}

// A program started hidden may never show its window: its pictures cost nothing until then.
void CMainDlg::LoadSkins() {
    if (skinsLoaded_ || !initialised_) return;
    skinsLoaded_ = true;
    for (size_t i = 0; i < mainImages_.size(); ++i) mainImages_[i] = SkinImages::LoadFromSkin("maindlg", kMainImageNames[i]);
    setWindowIcon(QIcon(QPixmap::fromImage(SkinImages::LoadFromSkin("icons", "101"))));
    effectsTab_->LoadSkin("tab_effects");
    sourcesTab_->LoadSkin("tab_sources");
    addEffect_->LoadSkin("btn_addEffect");
    tree_->LoadSkin("tree");
}

const QImage& CMainDlg::TrayMenuImage(int index) const {
    if (trayMenuImages_[0].isNull())
        for (size_t i = 0; i < trayMenuImages_.size(); ++i)
            trayMenuImages_[i] = SkinImages::LoadFromSkin("trayMenu", kTrayMenuImageNames[i]);
    return trayMenuImages_[static_cast<size_t>(index)];
}

void CMainDlg::CreatePanes() {
    for (int index = 0; index < kPaneCount; ++index) {
        const auto id = static_cast<PaneId>(index);
        std::unique_ptr<Pane> pane = paneMaker_ ? paneMaker_(id) : nullptr;
        if (!pane) pane = PaneFactory::Create(id);
        pane->setParent(this);
        pane->setGeometry(ToQRect(PaneSlots::RectOf(id)));
        pane->SetMainDlg(this);
        // Hidden while it is made: a pane makes its rows when it is first shown.
        pane->setVisible(false);
        pane->Create();
        pane->setVisible(id == PaneId::kPnP || id == PaneId::kColor);
        panes_[static_cast<size_t>(index)] = std::move(pane);
    }
}

// A layer whose source could not be opened at start goes blank; a camera layer that opened
// gets its zoom effect, any other source none.
void CMainDlg::RepairLayers() {
    CVideoProcessor* processor = Processor();
    if (!processor) return;
    for (int index = 0; index < processor->GetLayerCount(); ++index) {
        CVideoLayer* layer = processor->GetLayer(index);
        VideoSourceDesc source;
        if (!layer || !layer->GetVideoSource(source)) continue;
        ILayerPlaylist* owned = layer->GetPlayList(source.type);
        CPlayList* playList = owned ? owned->GetPlayList() : nullptr;
        if (!playList) continue;
        CPlayListItemRef active = playList->GetActiveItem();
        if (active && active->GetStatus() == 0) {
            VideoSourceDesc blank;
            layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
            layer->SetVideoSource(blank);
        } else {
            layer->EnableZoomEffect(source.type == VideoSourceDesc::kCamera);
        }
    }
}

void CMainDlg::ReportInitError() {
    g_LogFile.PrintLevel(0, "The application model could not be initialised.\n");
    initFailed_ = true;
    const std::string failure = model_ ? model_->GetInitFailure() : std::string();
    // Not run modally here: the start-up goes on into the message loop, and the box stays
    // until the user closes it. A program without its model can do nothing: closing the box
    // ends it (a hidden copy would only take later starts over).
    initErrorBox_ = std::make_unique<QMessageBox>(QMessageBox::Critical, "Pelzora", "Initialization error");
    initErrorBox_->setInformativeText(QString::fromStdString(failure.empty() ? std::string() : failure + "\n\n") +
                                      "Pelzora ends when this box is closed.");
    initErrorBox_->setModal(false);
    connect(initErrorBox_.get(), &QMessageBox::finished, this, [this] { DestroyWindow(); });
    initErrorBox_->show();
    PostMessage(WM_CLOSE);
}

void CMainDlg::ReportUnreadPlayLists() {
    const std::vector<std::string> unread = model_->GetUnreadPlayLists();
    if (unread.empty()) return;
    QString paths;
    for (const std::string& path : unread) paths += "\n" + QString::fromStdString(path);
    const bool one = unread.size() == 1;
    const QString heading = one ? "A stored playlist could not be read whole." : "Stored playlists could not be read whole.";
    const QString kept = one ? "Its list holds what could be read; the file is kept as it was:"
                             : "Their lists hold what could be read; the files are kept as they were:";
    unreadPlayListsBox_ = std::make_unique<QMessageBox>(QMessageBox::Warning, "Pelzora", heading);
    unreadPlayListsBox_->setInformativeText(kept + paths);
    unreadPlayListsBox_->setModal(false);
    // Shown from the message loop, over the main window that the start shows after this.
    QTimer::singleShot(0, this, [this] {
        unreadPlayListsBox_->show();
        unreadPlayListsBox_->raise();
        unreadPlayListsBox_->activateWindow();
    });
}

void CMainDlg::ReportSetAsideProfiles() {
    const std::vector<std::string> setAside = CXmlProfile::TakeSetAsideFiles();
    if (setAside.empty()) return;
    QString paths;
    for (const std::string& path : setAside) paths += "\n" + QString::fromStdString(path);
    const bool one = setAside.size() == 1;
    setAsideProfilesBox_ = std::make_unique<QMessageBox>(
        QMessageBox::Warning, "Pelzora",
        one ? "The settings file was damaged and could be read only in part."
            : "Settings files were damaged and could be read only in part.");
    setAsideProfilesBox_->setInformativeText(
        QString(one ? "What could be read is used, and the settings are saved as usual from now on. The damaged "
                      "file is kept as:"
                    : "What could be read is used, and the settings are saved as usual from now on. The damaged "
                      "files are kept as:") +
        paths);
    setAsideProfilesBox_->setModal(false);
    // Shown from the message loop, over the main window that the start shows after this.
    QTimer::singleShot(0, this, [this] {
        setAsideProfilesBox_->show();
        setAsideProfilesBox_->raise();
        setAsideProfilesBox_->activateWindow();
    });
}

void CMainDlg::ReportLastEndsFailedSaves() {
    const std::vector<FailedSave> failed = SaveFailures::TakeKept(KeptFailedSavesPath());
    if (failed.empty()) return;
    g_LogFile.PrintLevel(0, "Files the last end could not save: %zu; the user is told.\n", failed.size());
    lastEndsFailedSavesBox_ = std::make_unique<QMessageBox>(QMessageBox::Warning, "Pelzora Virtual Webcam",
                                                           FailedSavesText(failed, true));
    lastEndsFailedSavesBox_->setModal(false);
    QTimer::singleShot(0, this, [this] {
        lastEndsFailedSavesBox_->show();
        lastEndsFailedSavesBox_->raise();
        lastEndsFailedSavesBox_->activateWindow();
    });
}

void CMainDlg::ShowAndRaise() {
    // After a failed start there is nothing to show but the box that says why.
    if (initErrorBox_ && initFailed_) {
        initErrorBox_->show();
        initErrorBox_->raise();
        initErrorBox_->activateWindow();
        return;
    }
    show();
    raise();
    activateWindow();
    QApplication::alert(this, 1000);
}

void CMainDlg::BringToFront() {
    if (!isVisible() || isMinimized()) showNormal();
    raise();
    activateWindow();
}

void CMainDlg::EndFromSignal() {
    endFromSignal_ = true;
    // The end is under way and waits on the failed saves' box, which nobody may be there to
    // close: it ends now, and what it told stays kept for the next start.
    if (destroyed_) CModalController::CloseAllModalWindows();
    else DestroyWindow();
}

void CMainDlg::DestroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    SendMessage(WM_DESTROY);
    hide();
}

// ---------------------------------------------------------------------------------------
// Window events

void CMainDlg::showEvent(QShowEvent* event) {
    LoadSkins();
    Dialog::showEvent(event);
    if (!event->spontaneous()) {
        // Back from the tray: where it was. Mapped again, the window may be placed anew (by
        // the window manager, or at a stale place shifted by the frame); the moves reported
        // until it stands there are taken back, a few at most.
        if (hiddenAt_) {
            returnMoves_ = kReturnMoves;
            move(*hiddenAt_);
        }
        SendMessage(WM_SHOWWINDOW, 1);
    }
}

void CMainDlg::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) hiddenAt_ = pos();
    Dialog::hideEvent(event);
    if (!event->spontaneous()) SendMessage(WM_SHOWWINDOW, 0);
}

void CMainDlg::moveEvent(QMoveEvent* event) {
    Dialog::moveEvent(event);
    if (returnMoves_ == 0 || !hiddenAt_ || !isVisible()) return;
    if (pos() == *hiddenAt_) {
        returnMoves_ = 0;
        return;
    }
    --returnMoves_;
    move(*hiddenAt_);
}

void CMainDlg::reject() { SendCommand(kCmdCancel); }

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        // Return in a text field takes what was typed there (the field's own handling, which
        // passed the key on); the window stays.
        if (!IsTextField(QApplication::focusWidget())) SendCommand(kCmdOk);
        return;
    }
    Dialog::keyPressEvent(event);
}

bool CMainDlg::IsTextField(const QWidget* widget) const {
    if (!widget || !isAncestorOf(widget)) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

void CMainDlg::paintEvent(QPaintEvent*) {
    LoadSkins();
    MemoryDc buffer(width(), height());
    PaintBackground(buffer);
    QPainter painter(this);
    painter.drawImage(0, 0, buffer.GetImage());
}

void CMainDlg::PaintBackground(Dc& dc) {
    dc.DrawImage(mainImages_[0], Rect(0, 0, width(), height()));
    DrawFrame(dc, FromQRect(tree_->geometry()), false);
    Rect video = FromQRect(preview_ ? preview_->geometry() : QRect(195, 50, 320, 240));
    video.left += 1;
    video.bottom += 18;
    DrawFrame(dc, video, true);
}

void CMainDlg::DrawFrame(Dc& dc, const Rect& rect, bool video) {
    const size_t set = video ? 1 : 0;
    auto image = [&](size_t first) -> const QImage& { return mainImages_[first + set]; };
    const QImage& topLeft = image(1);
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    const int w = topLeft.width(), h = topLeft.height();
    dc.FillSolidRect(rect, kWhite);
    dc.DrawImage(topLeft, Rect::FromSize(L - w, T - h, w, h));
    dc.DrawImage(image(3), Rect::FromSize(L - w, T, w, B - T));
    dc.DrawImage(image(5), Rect::FromSize(L - w, B, w, image(5).height()));
    dc.DrawImage(image(7), Rect::FromSize(L, T - h, R - L, h));
    dc.DrawImage(image(9), Rect::FromSize(L, B, R - L, image(9).height()));
    dc.DrawImage(image(11), Rect::FromSize(R, T - h, w, h));
    dc.DrawImage(image(13), Rect::FromSize(R, T, w, B - T));
    dc.DrawImage(image(15), Rect::FromSize(R, B, w, image(15).height()));
}

// ---------------------------------------------------------------------------------------
// Messages

LResult CMainDlg::OnShowWindow(Message& message) {
    if (model_ && !destroyed_) model_->NotifyWindowVisible(message.wParam != 0);
    UpdateTrayIcon(message.wParam != 0);
    return 0;
}

LResult CMainDlg::OnClose(Message&) {
    OnCancel();
    return 0;
}

LResult CMainDlg::OnDestroy(Message&) {
    CTraceScope trace(0, std::string("CMainDlg::OnDestroy"));
    initialised_ = false;
    if (!model_) return 0;
    model_->RemoveOutputEffectOfCategory(kBackgrounds);
    SaveActiveTab();
    SavePaneSettings();
    model_->SavePersistentSettings();
    TellFailedSaves();
    if (tray_ && trayAdded_) tray_->SetIcon(0);
    trayAdded_ = false;
    model_->SetPreviewWindow(nullptr);
    preview_->close();
    if (Pane* desktop = GetPane(PaneId::kDesktop)) sendMessage(desktop->handle(), WM_CLOSE);
    CloseBoxes();
    // Posted, so that the loop ends after this message, also when it has not started yet.
    // A run whose model never started ends as a failure, however it is ended.
    const int exitCode = initFailed_ ? 1 : 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    return 0;
}

LResult CMainDlg::OnCommand(Message& message) {
    switch (static_cast<int>(message.wParam & 0xFFFF)) {
    case kCmdAppAbout:
    case kCmdPopupAbout: ShowAboutBox(); break;
    case kCmdOk:
    case kCmdCancel: OnCancel(); break;
    case kCmdAddEffect: OpenEffectFile(""); break;
    case kCmdPopupVideoSources:
        ClickTab(*sourcesTab_, kCmdTabSources);
        BringToFront();
        break;
    case kCmdPopupBringToFront:
        ClickTab(*effectsTab_, kCmdTabEffects);
        BringToFront();
        break;
    case kCmdPopupRunOnStartup:
        if (tray_) tray_->ToggleRunOnStartup();
        break;
    case kCmdPopupUpdate: OnPopupUpdate(); break;
    case kCmdPopupExit: DestroyWindow(); break;
    case kCmdCustomVideoSourceName: OnCustomVideoSourceName(); break;
    case kCmdHelpKey:
    case kCmdHelp: OnHelp(); break;
    case kCmdClose: PostMessage(WM_CLOSE); break;
    case kCmdTabEffects: OnTabEffects(); break;
    case kCmdTabSources: OnTabSources(); break;
    default: return 0;
    }
    return 0;
}

LResult CMainDlg::OnCopyData(Message& message) {
    const auto* block = std::any_cast<CopyDataBlock>(&message.payload);
    if (!block || block->dwData != COPYDATA_OPEN_EFFECT) return 1;
    if (block->data.size() > kMaxPackagePath || block->data.find('\0') != std::string::npos) {
        g_LogFile.PrintLevel(0, "Refused an effect package path of %zu bytes.\n", block->data.size());
        return 1;
    }
    OpenEffectFile(block->data);
    return 1;
}

LResult CMainDlg::OnOpenEffectFile(Message& message) {
    const auto* path = std::any_cast<std::string>(&message.payload);
    if (!path) return 0;
    // Without the model there are no panes for the dialog's result to go to.
    if (!initialised_) {
        g_LogFile.PrintLevel(0, "The add-effect dialog cannot open before the program is up (%s).\n", path->c_str());
        return 0;
    }
    dialogs_->RunAddEffectDialog(*this, *path);
    return 1;
}

LResult CMainDlg::OnSourcesChanged(Message& message) {
    if (!model_) return 0;
    if (message.wParam == 0 || message.wParam == 1) {
        model_->UpdateCamerasList();
        if (initialised_ && activeTab_ == kSourcesTab) {
            BuildSourcesTree();
            MarkCurrentSourceItem(true);
            ShowSourcePane(tree_->GetSelectedItem());
        }
    } else if (message.wParam == 2) {
        UpdateTrayIcon(isVisible());
    }
    return 0;
}

LResult CMainDlg::OnShutdownFromInstaller(Message&) {
    CTraceScope trace(0, std::string("CMainDlg::OnShutDownFromInstaller"));
    DestroyWindow();
    return 0;
}

LResult CMainDlg::OnTrayNotify(Message& message) {
    switch (static_cast<MessageId>(message.lParam)) {
    case NIN_BALLOONUSERCLICK: ShowSnapshotWizard(nullptr); break;
    case WM_LBUTTONDBLCLK: BringToFront(); break;
    case WM_RBUTTONUP:
        if (tray_) {
            CUpdateChecker* checker = model_ ? model_->GetUpdateChecker() : nullptr;
            tray_->SetItemChecked(kCmdPopupUpdate, checker && checker->IsEnabled());
            tray_->OpenMenu();
        }
        break;
    default: break;
    }
    return 0;
}

// A running background says "works again" with every frame it replaces: that notice is traced
// at the per-frame level, and takes back only a balloon that is up.
LResult CMainDlg::OnSnapshotNeeded(Message& message) {
    CTraceScope trace(message.wParam != 0 ? 0 : 2, std::string("CMainDlg::OnSnapshotNeeded"));
    return ShowBalloon(kSnapshotNotice, message.wParam != 0) ? 1 : 0;
}

LResult CMainDlg::OnNewVersionAvailable(Message&) {
    ShowNewVersionBox();
    return 0;
}

LResult CMainDlg::OnActiveLayerChanged(Message& message) {
    Pane::SendToDescendants(*this, WM_ACTIVE_LAYER_CHANGED, message.wParam, message.lParam);
    if (!initialised_ || activeTab_ != kSourcesTab) return 0;
    WithFlag(treeGuard_, [this] { MarkCurrentSourceItem(true); });
    ShowSourcePane(tree_->GetSelectedItem());
    return 0;
}

LResult CMainDlg::OnEffectSelected(Message& message) {
    if (!initialised_) return 0;
    if (ISelectedEffectsList* list = SelectedEffects()) list->UpdateList();
    for (LParam value : {static_cast<LParam>(message.wParam), message.lParam}) {
        auto* effect = reinterpret_cast<CBaseVideoEffect*>(value);
        if (!effect) continue;
        if (IEffectBrowser* browser = Browser()) browser->OnEffectSelectionChanged(effect);
        for (PaneId id : {PaneId::kDateTime, PaneId::kDrawing, PaneId::kText})
            if (Pane* pane = GetPane(id)) pane->OnEffectSelected(effect);
    }
    return 0;
}

LResult CMainDlg::OnShowSourcesTab(Message&) {
    if (activeTab_ != kSourcesTab) ClickTab(*sourcesTab_, kCmdTabSources);
    tree_->SelectItem(nullptr);
    return 0;
}

LResult CMainDlg::OnPreviewMouseMove(Message&) { return 0; }

LResult CMainDlg::OnPreviewLButtonDown(Message&) {
    if (activeTab_ != kEffectsTab || !IsPaneShown(PaneId::kDrawing)) return 0;
    CDrawEffect* draw = FindDrawEffect();
    CVideoProcessor* processor = Processor();
    if (!draw || !processor) {
        g_LogFile.PrintLevel(0, "The catalogue has no drawing effect: drawing stays off.\n");
        return 0;
    }
    const int index = processor->GetEffectIndex(draw);
    if (index < 0) {
        processor->SelectEffect(draw, 1);
    } else {
        processor->SetEffectIndexInStack(index, processor->GetEffectCount() - 1);
        if (ISelectedEffectsList* list = SelectedEffects()) list->UpdateList();
    }
    draw->EnableDrawing(1);
    return 0;
}

LResult CMainDlg::OnPreviewLButtonUp(Message&) {
    if (CDrawEffect* draw = FindDrawEffect()) draw->EnableDrawing(0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Commands

void CMainDlg::SendCommand(int command) { SendMessage(WM_COMMAND, static_cast<WParam>(command)); }

// What a click on a check button does: the check toggles, then the command goes out.
void CMainDlg::ClickTab(CCustomButton& button, int command) {
    button.SetCheck(button.GetCheck() ? 0 : 1);
    SendCommand(command);
}

void CMainDlg::OnCancel() {
    CTraceScope trace(0, std::string("CMainDlg::OnCancel"));
    // A hidden window without an icon to bring it back would leave the program unreachable.
    if (initialised_ && tray_ && !tray_->IsTrayAvailable()) {
        g_LogFile.PrintLevel(0, "No notification area: closing the window ends the program.\n");
        DestroyWindow();
        return;
    }
    hide();
}

QUrl CMainDlg::HelpPage(const std::string& installFolder) {
    return QUrl::fromLocalFile(QString::fromStdString(installFolder + "Help/PelzoraHelp.html"));
}

void CMainDlg::OnHelp() {
    const QUrl page = HelpPage(GetParentFolder(GetAppFolder()));
    if (!QDesktopServices::openUrl(page))
        g_LogFile.PrintLevel(0, "The help page %s could not be opened.\n", page.toLocalFile().toUtf8().constData());
}

void CMainDlg::OnTabEffects() {
    if (!initialised_) return;
    if (activeTab_ == kEffectsTab) {
        effectsTab_->SetCheck(1);
        return;
    }
    SaveTreeState(kSourcesTab);
    activeTab_ = kEffectsTab;
    // Selections below save the state as they happen: restore the one the tab was left with.
    const TreeState left = treeStates_[kEffectsTab];
    BuildEffectsTree();
    if (effectPane_ == kNoEffectPane) tree_->SelectItem(tree_->GetRootItem());
    UpdatePanes();
    RestoreTreeState(left);
    MarkSelectedItemAndParent();
}

void CMainDlg::OnTabSources() {
    if (!initialised_) return;
    if (activeTab_ == kSourcesTab) {
        sourcesTab_->SetCheck(1);
        return;
    }
    SaveTreeState(kEffectsTab);
    activeTab_ = kSourcesTab;
    const TreeState left = treeStates_[kSourcesTab];
    HTREEITEM current = BuildSourcesTree();
    HTREEITEM shown = current;
    if (!current || sourcePane_ != kNoSourcePane) {
        MarkCurrentSourceItem(false);
    } else {
        MarkCurrentSourceItem(true);
        shown = tree_->GetSelectedItem();
    }
    ShowSourcePane(shown);
    RestoreTreeState(left);
}

void CMainDlg::OnPopupUpdate() {
    CUpdateChecker* checker = model_ ? model_->GetUpdateChecker() : nullptr;
    if (!checker) return;
    const bool enabled = !checker->IsEnabled();
    checker->Enable(enabled);
    if (tray_) tray_->SetItemChecked(kCmdPopupUpdate, enabled);
}

void CMainDlg::OnCustomVideoSourceName() {
    CModalController::CloseAllModalWindows();
    dialogs_->RunNameSelectionDialog(*this);
}

// The new-version box and the about box are top-level windows of their own, made at their
// first showing (a program that runs hidden never pays for them) and then only hidden.
void CMainDlg::ShowAboutBox() {
    if (!initialised_ && !aboutBox_) return;
    if (!aboutBox_) {
        aboutBox_ = std::make_unique<CAboutDlg>();
        aboutBox_->Create();
    }
    aboutBox_->show();
}

void CMainDlg::ShowNewVersionBox() {
    if (!initialised_ && !updateBox_) return;
    if (!updateBox_) {
        updateBox_ = std::make_unique<CUpdateDlg>(model_->GetUpdateChecker());
        updateBox_->Create();
    }
    updateBox_->show();
}

// The settings are saved once, as the window goes, so this box comes at most once a run. It
// presses OK by itself after a while: an end that nobody watches (a logout, the installer)
// still ends. Whatever ends the run, what nobody saw is told at the next start: the failures
// are kept first, and only a person's answer takes them back.
void CMainDlg::TellFailedSaves() {
    constexpr int kBoxSeconds = 60;
    const std::vector<FailedSave> failed = model_->GetFailedSaves();
    if (failed.empty()) return;
    std::string error;
    const bool kept = SaveFailures::Keep(failed, KeptFailedSavesPath(), &error);
    if (!kept)
        g_LogFile.PrintLevel(0, "Files that could not be saved: %zu; the next start cannot tell them: %s\n",
                             failed.size(), error.c_str());
    if (endFromSignal_) {
        // Each is in the log already; nobody may be there to close a box.
        if (kept) g_LogFile.PrintLevel(0, "Files that could not be saved: %zu; told at the next start.\n", failed.size());
        return;
    }
    g_LogFile.PrintLevel(0, "Files that could not be saved: %zu; the user is told.\n", failed.size());
    PPMessageBoxParams params;
    params.owner = this;
    params.messageText = WrappedToWidth(FailedSavesText(failed, false), QFontMetrics(QApplication::font()),
                                        BoxTextWidth(this));
    params.caption = "Pelzora Virtual Webcam";
    params.style = MB_ICONEXCLAMATION;
    params.timeout = kBoxSeconds;
    params.buttonCountdownFormat = "%s (%d)";
    bool seen = false;
    PPMessageBoxIndirect(params, &seen);
    if (!kept) return;
    if (seen) {
        ::unlink(KeptFailedSavesPath().c_str());
    } else {
        g_LogFile.PrintLevel(0, "Nobody answered the box on the files that could not be saved; told at the next start.\n");
    }
}

std::string CMainDlg::KeptFailedSavesPath() { return LogFolder() + "/FailedSaves.txt"; }

QString CMainDlg::FailedSavesText(const std::vector<FailedSave>& failed, bool lastRun) {
    constexpr size_t kFilesNamed = 8;
    const QString what = failed.size() == 1 ? "\"" + QString::fromStdString(failed[0].path) + "\""
                                            : QString("%1 files").arg(failed.size());
    QString text = lastRun ? "When it last ended, Pelzora could not save " + what + ".\nWhat changed in " +
                                 (failed.size() == 1 ? "it" : "them") + " during that run is lost.\n"
                           : "Pelzora could not save " + what + ".\nWhat changed in " +
                                 (failed.size() == 1 ? "it" : "them") + " today will not be there at the next start.\n";
    for (size_t i = 0; i < failed.size() && i < kFilesNamed; ++i) text += "\n" + QString::fromStdString(failed[i].reason);
    if (const size_t more = failed.size() > kFilesNamed ? failed.size() - kFilesNamed : 0; more > 0)
        text += QString("\n... and %1 more %2 (see the log).").arg(more).arg(more == 1 ? "file" : "files");
    return text;
}

void CMainDlg::CloseBoxes() {
    if (updateBox_) updateBox_->SendMessage(WM_CLOSE);
    if (aboutBox_) aboutBox_->SendMessage(WM_CLOSE);
}

// ---------------------------------------------------------------------------------------
// Operations for the panes

void CMainDlg::ApplyVideoSource(VideoSourceDesc desc, int layerIndex, bool selectInTree) {
    CVideoProcessor* processor = Processor();
    if (!processor) return;
    CVideoLayer* layer = processor->GetLayer(layerIndex < 0 ? processor->GetActiveLayerIndex() : layerIndex);
    if (!layer) return;
    layer->SetVideoSource(desc);
    layer->EnableZoomEffect(desc.type == VideoSourceDesc::kCamera);
    if (activeTab_ == kSourcesTab) {
        SaveTreeState(kSourcesTab);
        // The marking's selection is saved as it happens: keep the state from before it.
        const TreeState before = treeStates_[kSourcesTab];
        MarkCurrentSourceItem(selectInTree);
        if (selectInTree) ShowSourcePane(tree_->GetSelectedItem());
        RestoreTreeState(before);
    } else if (selectInTree) {
        // The tree holds the effects: the Sources tab marks the new source when it opens.
        sourcePane_ = kNoSourcePane;
    }
    Pane::SendToDescendants(*this, WM_SOURCE_CHANGED);
}

void CMainDlg::AddToPlayList(const CPlayListItemRef& item) {
    CVideoLayer* layer = ActiveLayer();
    ILayerPlaylist* owned = layer ? layer->GetPlayList(VideoSourceDesc::kUserPlaylist) : nullptr;
    CPlayList* playList = owned ? owned->GetPlayList() : nullptr;
    if (!playList) return;
    playList->InsertItem(item, playList->GetItemCount());
    if (auto* rows = dynamic_cast<IPlayListRows*>(GetPane(PaneId::kPlayList))) rows->AddItemRow(item);
}

void CMainDlg::OpenEffectFile(const std::string& path) {
    ClickTab(*effectsTab_, kCmdTabEffects);
    CModalController::CloseAllModalWindows();
    PostMessage(WM_OPEN_EFFECT_FILE, 0, 0, path);
}

HResult CMainDlg::ShowSnapshotWizard(CBaseVideoEffect* effect) {
    if (CModalController::IsModalWindowOpen()) return kOk;
    show();
    if (dialogs_->RunSnapshotWizard(*this) != 1) return kOk;  // every way out but Accept
    CVideoProcessor* processor = Processor();
    if (!effect || !processor || CBackgroundEffect::GetBackgroundSnapshot().empty()) return kOk;
    const bool absent = processor->GetEffectIndex(effect) < 0;
    return processor->SelectEffect(effect, absent ? 1 : 0) == kOk ? kOk : kFail;
}

void CMainDlg::ShowEffectInBrowser(CBaseVideoEffect* effect) {
    CVideoProcessor* processor = Processor();
    if (!effect || !processor) return;
    CEffectLibrary* library = processor->GetEffectLibrary();
    CEffectCategory* ownCategory = effect->GetCategory();
    CEffectSubCategory* ownSubCategory = effect->GetSubCategory();
    TreeState& state = treeStates_[kEffectsTab];
    // On the Sources tab the tree holds no effects: the selection waits for the Effects tab.
    const bool effectsShown = activeTab_ == kEffectsTab;
    for (int c = 0; library && ownCategory && c < library->GetCategoryCount(); ++c) {
        CEffectCategory* category = library->GetCategory(c);
        if (!category || category->GetName() != ownCategory->GetName()) continue;
        for (int s = 0; ownSubCategory && s < category->GetSubCategoryCount(); ++s) {
            CEffectSubCategory* subCategory = category->GetSubCategory(s);
            if (subCategory && subCategory->GetName() == ownSubCategory->GetName()) {
                state.root = c;
                state.child = s;
                break;
            }
        }
        break;
    }
    if (!effectsShown) return;
    RestoreTreeState(kEffectsTab);
    OnTreeSelChanged();
    if (IEffectBrowser* browser = Browser()) browser->ShowEffect(effect);
}

void CMainDlg::RefreshEffectsTree() {
    HTREEITEM selected = tree_->GetSelectedItem();
    const uint32_t data = selected ? tree_->GetItemData(selected) : 0;
    const QString text = selected ? tree_->GetItemText(selected).left(260) : QString();
    if (activeTab_ == kSourcesTab) return;
    BuildEffectsTree();
    UpdatePanes();
    RestoreTreeState(kEffectsTab);
    HTREEITEM now = tree_->GetSelectedItem();
    const uint32_t nowData = now ? tree_->GetItemData(now) : 0;
    const QString nowText = now ? tree_->GetItemText(now).left(260) : QString();
    if (nowData != data || nowText != text) OnTreeSelChanged();
}

void CMainDlg::OnEffectRenamed(CBaseVideoEffect* effect) {
    if (IEffectBrowser* browser = Browser()) browser->UpdateEffectName(effect);
    if (ISelectedEffectsList* list = SelectedEffects()) list->OnEffectRenamed(effect);
}

void CMainDlg::UpdatePanes() {
    const bool effects = activeTab_ == kEffectsTab;
    addEffect_->setVisible(effects);
    const QRect button = addEffect_->geometry();
    QRect tree = tree_->geometry();
    const int bottom = effects ? button.top() - 10 : button.top() + button.height() - 4;
    tree.setHeight(bottom - tree.top());
    tree_->setGeometry(tree);
    // The frame round the tree is drawn outside it.
    update(QRect(tree.left() - 15, tree.top(), tree.width() + 30, button.bottom() + 1 + 15 - tree.top()));
    effectsTab_->SetCheck(effects ? 1 : 0);
    sourcesTab_->SetCheck(effects ? 0 : 1);
    const int e = effectPane_;
    const int s = sourcePane_;
    ShowPane(PaneId::kDateTime, effects && e == kDateTimePane);
    ShowPane(PaneId::kText, effects && e == kTextPane);
    ShowPane(PaneId::kDrawing, effects && e == kDrawingPane);
    ShowPane(PaneId::kEffectBrowser, effects && (e == kBrowserPane || e == kBackgroundBrowserPane));
    ShowPane(PaneId::kSelectedEffects, effects && e >= kDateTimePane && e <= kDrawingPane);
    ShowPane(PaneId::kBackground, effects && e == kBackgroundBrowserPane);
    ShowPane(PaneId::kDesktop, !effects && s == kDesktopPane);
    ShowPane(PaneId::kCamera, !effects && s == kCameraPane);
    ShowPane(PaneId::kMovies, !effects && s == kMoviesPane);
    ShowPane(PaneId::kStillImages, !effects && s == kStillImagesPane);
    ShowPane(PaneId::kSnapshotImages, !effects && s == kSnapshotImagesPane);
    ShowPane(PaneId::kBlank, !effects && s == kBlankPane);
    ShowPane(PaneId::kNoSource, !effects && s == kNoSourcePane);
    ShowPane(PaneId::kPlayList, !effects && s == kPlayListPane);
    if (IsPaneShown(PaneId::kPlayList)) GetPane(PaneId::kPlayList)->update();
    ShowPane(PaneId::kColor, !effects);
}

// ---------------------------------------------------------------------------------------
// The tree

void CMainDlg::BuildTree() {
    if (activeTab_ == kSourcesTab) {
        BuildSourcesTree();
        MarkCurrentSourceItem(true);
        ShowSourcePane(tree_->GetSelectedItem());
    } else {
        BuildEffectsTree();
        tree_->SelectItem(tree_->GetRootItem());
    }
}

CMainDlg::HTREEITEM CMainDlg::InsertRoot(const QString& text, uint32_t data) {
    HTREEITEM item = tree_->InsertItem(text, nullptr, kRootHeight, 0);
    tree_->SetItemData(item, data);
    return item;
}

CMainDlg::HTREEITEM CMainDlg::InsertChild(HTREEITEM root, const QString& text, uint32_t data) {
    HTREEITEM item = tree_->InsertItem(text, root, kChildHeight, 0);
    tree_->SetItemData(item, data);
    return item;
}

CMainDlg::HTREEITEM CMainDlg::BuildSourcesTree() {
    tree_->DeleteAllItems();
    CVideoLayer* layer = ActiveLayer();
    VideoSourceDesc source;
    const bool hasSource = layer && layer->GetVideoSource(source);
    HTREEITEM current = nullptr;
    HTREEITEM cameras = InsertRoot("Cameras", 0);
    std::string name;
    for (int index = 0; model_ && model_->GetCameraName(index, name) == kOk; ++index) {
        if (name == kOwnCameraName) continue;
        HTREEITEM child = InsertChild(cameras, QString::fromStdString(name), kCameraItem + index);
        if (hasSource && source.type == VideoSourceDesc::kCamera && source.name == name) current = child;
    }
    tree_->Expand(cameras, TVE_EXPAND);
    const std::pair<const char*, int> roots[] = {
        {"Movies", VideoSourceDesc::kMovies},     {"Still images", VideoSourceDesc::kStillImages},
        {"Snapshot images", VideoSourceDesc::kSnapshots}, {"Desktop", VideoSourceDesc::kDesktop},
        {"Blank image", VideoSourceDesc::kBlank}, {"Playlist", VideoSourceDesc::kUserPlaylist}};
    for (const auto& [text, type] : roots) {
        HTREEITEM root = InsertRoot(text, RootDataOfSourceType(type));
        if (hasSource && source.type == type) current = root;
    }
    return current;
}

void CMainDlg::BuildEffectsTree() {
    tree_->DeleteAllItems();
    CVideoProcessor* processor = Processor();
    CEffectLibrary* library = processor ? processor->GetEffectLibrary() : nullptr;
    for (int c = 0; library && c < library->GetCategoryCount(); ++c) {
        CEffectCategory* category = library->GetCategory(c);
        if (!category) continue;
        HTREEITEM root = InsertRoot(QString::fromStdString(category->GetName()), kCategoryItem + c);
        for (int s = 0; s < category->GetSubCategoryCount(); ++s) {
            CEffectSubCategory* subCategory = category->GetSubCategory(s);
            if (subCategory && !subCategory->IsHiddenInTree())
                InsertChild(root, QString::fromStdString(subCategory->GetName()), s);
        }
    }
}

LResult CMainDlg::OnTreeSelChanged() {
    HTREEITEM item = tree_->GetSelectedItem();
    if (!item) return 0;
    const LResult result = activeTab_ == kSourcesTab ? OnSourceItemSelected(item) : OnEffectItemSelected(item);
    SaveTreeState(activeTab_);
    tree_->setFocus();
    return result;
}

LResult CMainDlg::OnSourceItemSelected(HTREEITEM item) {
    if (!model_ || treeGuard_) return 0;
    const uint32_t data = tree_->GetItemData(item);
    CVideoLayer* layer = ActiveLayer();
    if (IsCameraItemData(data)) {
        std::string name;
        if (model_->GetCameraName(static_cast<int>(data - kCameraItem), name) != kOk || !layer) return 0;
        VideoSourceDesc camera;
        camera.type = VideoSourceDesc::kCamera;
        camera.name = name;
        if (layer->SetVideoSource(camera)) {
            layer->EnableZoomEffect(1);
            MarkCurrentSourceItem(true);
            ShowSourcePane(item);
        } else {
            layer->EnableZoomEffect(0);
        }
    } else if (data == kBlankItem) {
        if (!layer) return 0;
        VideoSourceDesc blank;
        layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
        layer->SetVideoSource(blank);
        layer->EnableZoomEffect(0);
        MarkCurrentSourceItem(true);
        ShowSourcePane(item);
    } else {
        ShowSourcePane(item);
    }
    return 0;
}

LResult CMainDlg::OnEffectItemSelected(HTREEITEM item) {
    if (treeGuard_) return 0;
    CVideoProcessor* processor = Processor();
    CEffectLibrary* library = processor ? processor->GetEffectLibrary() : nullptr;
    if (!library) return 0;
    const uint32_t data = tree_->GetItemData(item);
    if (data < kCategoryItem) {
        HTREEITEM root = tree_->GetParentItem(item);
        CEffectCategory* category = root ? library->GetCategory(static_cast<int>(tree_->GetItemData(root) - kCategoryItem)) : nullptr;
        CEffectSubCategory* subCategory = category ? category->GetSubCategory(static_cast<int>(data)) : nullptr;
        if (!subCategory) return 0;
        std::vector<CBaseVideoEffect*> effects;
        for (int e = 0; e < subCategory->GetEffectCount(); ++e)
            if (CBaseVideoEffect* effect = subCategory->GetEffect(e); effect && !effect->IsHiddenInBrowser())
                effects.push_back(effect);
        if (IEffectBrowser* browser = Browser()) browser->SetEffects(effects, category->GetName(), subCategory->GetName());
        effectPane_ = category->GetName() == kBackgrounds ? kBackgroundBrowserPane : kBrowserPane;
        tree_->UnmarkAll();
        tree_->SetItemMarked(item, true);
        tree_->SetItemMarked(root, true);
    } else {
        CEffectCategory* category = library->GetCategory(static_cast<int>(data - kCategoryItem));
        if (!category) return 0;
        const std::string name = category->GetName();
        effectPane_ = name == kDateTime            ? kDateTimePane
                      : name == kTextOverVideo     ? kTextPane
                      : name == kDrawingOverVideo  ? kDrawingPane
                                                   : kBrowserPane;
        tree_->UnmarkAll();
        tree_->SetItemMarked(item, true);
        if (effectPane_ == kBrowserPane)
            if (IEffectBrowser* browser = Browser()) browser->Clear();
    }
    UpdatePanes();
    return 0;
}

void CMainDlg::SelectGuarded(HTREEITEM item) {
    WithFlag(treeGuard_, [&] { tree_->SelectItem(item); });
}

void CMainDlg::MarkCurrentSourceItem(bool select) {
    tree_->UnmarkAll();
    SelectGuarded(nullptr);
    CVideoLayer* layer = ActiveLayer();
    VideoSourceDesc source;
    if (!layer || !layer->GetVideoSource(source)) return;
    for (HTREEITEM root = tree_->GetRootItem(); root; root = tree_->GetNextSiblingItem(root)) {
        const uint32_t rootData = tree_->GetItemData(root);
        if (source.type != VideoSourceDesc::kCamera) {
            if (rootData != RootDataOfSourceType(source.type)) continue;
            if (select) SelectGuarded(root);
            tree_->SetItemMarked(root, true);
            return;
        }
        for (HTREEITEM child = tree_->GetChildItem(root); child; child = tree_->GetNextSiblingItem(child)) {
            std::string name;
            const int index = static_cast<int>(tree_->GetItemData(child)) - static_cast<int>(kCameraItem);
            if (!model_ || model_->GetCameraName(index, name) != kOk || name != source.name) continue;
            if (select) SelectGuarded(child);
            tree_->SetItemMarked(child, true);
            tree_->SetItemMarked(root, true);
            return;
        }
    }
}

void CMainDlg::ShowSourcePane(HTREEITEM item) {
    PaneId refreshed = PaneId::kCount;
    if (!item) {
        sourcePane_ = kNoSourcePane;
    } else {
        const uint32_t data = tree_->GetItemData(item);
        if (IsCameraItemData(data)) sourcePane_ = kCameraPane;
        switch (data) {
        case kDesktopItem: sourcePane_ = kDesktopPane, refreshed = PaneId::kDesktop; break;
        case kMoviesItem: sourcePane_ = kMoviesPane, refreshed = PaneId::kMovies; break;
        case kStillImagesItem: sourcePane_ = kStillImagesPane, refreshed = PaneId::kStillImages; break;
        case kSnapshotsItem: sourcePane_ = kSnapshotImagesPane, refreshed = PaneId::kSnapshotImages; break;
        case kBlankItem: sourcePane_ = kBlankPane; break;
        case kPlayListItem: sourcePane_ = kPlayListPane, refreshed = PaneId::kPlayList; break;
        default: break;
        }
    }
    if (Pane* pane = refreshed == PaneId::kCount ? nullptr : GetPane(refreshed)) pane->UpdateControls();
    UpdatePanes();
}

void CMainDlg::SaveTreeState(int tab) {
    TreeState& state = treeStates_[static_cast<size_t>(tab)];
    state = TreeState{};
    HTREEITEM selected = tree_->GetSelectedItem();
    HTREEITEM parent = selected ? tree_->GetParentItem(selected) : nullptr;
    int position = 0;
    for (HTREEITEM root = tree_->GetRootItem(); root; root = tree_->GetNextSiblingItem(root), ++position) {
        const bool expanded = tree_->IsExpanded(root);
        if (expanded && root == parent) {
            state.root = position;
            int child = 0;
            for (HTREEITEM at = tree_->GetChildItem(root); at && at != selected; at = tree_->GetNextSiblingItem(at))
                ++child;
            state.child = child;
        } else if (root == selected) {
            state.root = position;
        }
        state.expanded.push_back(expanded);
    }
}

void CMainDlg::RestoreTreeState(int tab) {
    // A copy: the selections below save the state again as they happen.
    RestoreTreeState(TreeState(treeStates_[static_cast<size_t>(tab)]));
}

void CMainDlg::RestoreTreeState(const TreeState& state) {
    if (state.expanded.empty()) return;
    WithFlag(treeGuard_, [&] {
        HTREEITEM root = tree_->GetRootItem();
        for (size_t position = 0; root && position < state.expanded.size();
             ++position, root = tree_->GetNextSiblingItem(root)) {
            tree_->Expand(root, state.expanded[position] ? TVE_EXPAND : TVE_COLLAPSE);
            if (static_cast<int>(position) != state.root) continue;
            HTREEITEM target = root;
            if (state.child >= 0) {
                int index = 0;
                for (HTREEITEM child = tree_->GetChildItem(root); child; child = tree_->GetNextSiblingItem(child), ++index) {
                    target = child;
                    if (index == state.child) break;
                }
            }
            tree_->SelectItem(target);
        }
    });
}

void CMainDlg::MarkSelectedItemAndParent() {
    HTREEITEM selected = tree_->GetSelectedItem();
    if (!selected) return;
    tree_->SetItemMarked(selected, true);
    if (HTREEITEM parent = tree_->GetParentItem(selected)) tree_->SetItemMarked(parent, true);
}

// ---------------------------------------------------------------------------------------
// Helpers

CVideoProcessor* CMainDlg::Processor() const { return model_ ? model_->GetVideoProcessor() : nullptr; }

CVideoLayer* CMainDlg::ActiveLayer() const {
    CVideoProcessor* processor = Processor();
    return processor ? processor->GetLayer(processor->GetActiveLayerIndex()) : nullptr;
}

IEffectBrowser* CMainDlg::Browser() const { return dynamic_cast<IEffectBrowser*>(GetPane(PaneId::kEffectBrowser)); }

ISelectedEffectsList* CMainDlg::SelectedEffects() const {
    return dynamic_cast<ISelectedEffectsList*>(GetPane(PaneId::kSelectedEffects));
}

bool CMainDlg::IsPaneShown(PaneId id) const {
    Pane* pane = GetPane(id);
    return pane && !pane->isHidden();
}

void CMainDlg::ShowPane(PaneId id, bool show) {
    if (Pane* pane = GetPane(id)) pane->setVisible(show);
}

CDrawEffect* CMainDlg::FindDrawEffect() const {
    CVideoProcessor* processor = Processor();
    CEffectLibrary* library = processor ? processor->GetEffectLibrary() : nullptr;
    CEffectCategory* category = library ? library->FindCategory(kDrawingOverVideo) : nullptr;
    CEffectSubCategory* subCategory = category ? category->FindSubCategory(kDrawingOverVideo) : nullptr;
    return subCategory ? dynamic_cast<CDrawEffect*>(subCategory->GetEffect(0)) : nullptr;
}

bool CMainDlg::ShowBalloon(const std::string& text, bool show) {
    if (!tray_) return false;
    if (!show) {
        if (!balloonShown_) return true;
        balloonShown_ = false;
        return tray_->ShowBalloon("", "");
    }
    if (CModalController::IsModalWindowOpen()) return false;
    balloonShown_ = tray_->ShowBalloon(kTrayTitle, text);
    return balloonShown_;
}

void CMainDlg::AddTrayIcon() {
    trayIcon_ = kTrayIconIdle;
    if (!tray_) return;
    tray_->SetIcon(trayIcon_);
    trayAdded_ = true;
}

void CMainDlg::UpdateTrayIcon(bool visible) {
    const bool watched = visible || (model_ && model_->GetClientCount() > 0);
    trayIcon_ = watched ? kTrayIconWatched : kTrayIconIdle;
    if (tray_ && trayAdded_) tray_->SetIcon(trayIcon_);
}

void CMainDlg::LoadActiveTab() {
    CXmlProfile* profile = model_->GetProfile();
    if (!profile) return;
    const int tab = profile->GetInt("MainDlg", "ActiveTab", kEffectsTab);
    activeTab_ = tab == kSourcesTab ? kSourcesTab : kEffectsTab;
}

void CMainDlg::SaveActiveTab() {
    if (CXmlProfile* profile = model_->GetProfile()) profile->SetInt("MainDlg", "ActiveTab", activeTab_);
}

void CMainDlg::LoadPaneSettings() {
    CXmlProfile* profile = model_->GetProfile();
    if (!profile) return;
    CStillImagesDlg::LoadDelay(*profile);
    CSnapshotImagesDlg::LoadDelay(*profile);
}

void CMainDlg::SavePaneSettings() {
    CXmlProfile* profile = model_->GetProfile();
    if (!profile) return;
    CStillImagesDlg::SaveDelay(*profile);
    CSnapshotImagesDlg::SaveDelay(*profile);
}
