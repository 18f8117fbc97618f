#include "recorder/shell/CQuorvaneDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "platform/ui/MessageTarget.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/capture/CaptureMessages.h"
#include "recorder/notes/NoteMenu.h"
#include "recorder/shell/CAboutDlg.h"
#include "recorder/shell/CAdButton.h"
#include "recorder/shell/SettingsPages.h"
#include "recorder/pages/CMyPropertyPage1.h"
#include "recorder/pages/CMyPropertyPage2.h"
#include "recorder/shell/CDlgFrameRateInfo.h"
#include "recorder/shell/DialogPlacement.h"
#include "recorder/shell/HookLibrary.h"
#include "recorder/shell/HotKeyGrabber.h"
#include "recorder/shell/ModalWindows.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/shell/ShellMessages.h"
#include "recorder/vcheck/VersionCheckState.h"
#include "recorder/vcheck/VersionChecker.h"
#include "recorder/vcheck/dialogs/CVerBarDlg.h"
#include "recorder/vcheck/dialogs/CVersionCheckDlg.h"
#include "recorder/vcheck/dialogs/VersionPage.h"

using namespace shell;

namespace {

QString Res(int id) { return QString::fromStdString(ResourceLibrary::String(id)); }

// A child widget owned by its Qt parent.
template <typename Widget, typename... Args>
Widget* Child(QWidget* parent, const char* objectName, Args&&... args) {
    auto widget = std::make_unique<Widget>(std::forward<Args>(args)...);
    widget->setParent(parent);
    widget->setObjectName(objectName);
    return widget.release();
}

constexpr int kPictureHeight = 60;
constexpr int kSysCmdVersionCheck = 32;  // the context menu's version-check command
constexpr int64_t kIntervalTestSeconds = 60;
constexpr int kExitWaitMs = 60000;  // for the file of a take being finished
// A caller who asked for a take waits this long for its first picture after the start.
constexpr int kFirstPictureWaitMs = 60000;
// Tests name a file here: while it exists the writer holds back before it finishes a file.
constexpr const char* kHoldFinishingVariable = "ZORVEX2_TEST_HOLD_FINISHING";

int64_t SteadySeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

bool EqualsIgnoringCase(const std::string& text, const char* word) {
    return QString::fromStdString(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::string CQuorvaneDlg::FormatHostText(const HostText& text) {
    if (!text.note.empty()) {
        HostText withoutNote = text;
        withoutNote.note.clear();
        // The note is a sentence of its own: the text before it ends as one.
        std::string formatted = FormatHostText(withoutNote);
        if (!formatted.empty() && std::string(".!?").find(formatted.back()) == std::string::npos) formatted += '.';
        return formatted + " " + text.note;
    }
    if (text.stringId == 0) return text.text;
    const std::string format = ResourceLibrary::String(text.stringId);
    std::string result;
    size_t argument = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && std::string("sdu").find(format[i + 1]) != std::string::npos) {
            if (argument < text.arguments.size()) result += text.arguments[argument];
            ++argument;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

QCursor CQuorvaneDlg::ResourceCursor(int id) {
    const OrvalisResources* resources = ResourceLibrary::Instance();
    constexpr int kSize = 32;
    std::vector<uint32_t> pixels(kSize * kSize);
    int hotX = 0, hotY = 0;
    if (!resources || !resources->Cursor(id, kSize, pixels.data(), &hotX, &hotY)) return QCursor(Qt::PointingHandCursor);
    QImage image(reinterpret_cast<const uchar*>(pixels.data()), kSize, kSize, kSize * 4, QImage::Format_ARGB32);
    return QCursor(QPixmap::fromImage(image.copy()), hotX, hotY);
}

QIcon CQuorvaneDlg::ResourceIcon(int id) {
    const OrvalisResources* resources = ResourceLibrary::Instance();
    QIcon icon;
    if (!resources) return icon;
    for (int size : {16, 32}) {
        std::vector<uint32_t> pixels(size_t(size * size));
        if (!resources->Icon(id, size, pixels.data())) return icon;
        QImage image(reinterpret_cast<const uchar*>(pixels.data()), size, size, size * 4, QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(image.copy()));
    }
    return icon;
}

CQuorvaneDlg::CQuorvaneDlg(RecorderSettings& settings, SettingsStore& store, std::string dataFolder,
                           std::string helpFolder)
    : settings_(settings), store_(store), helpFolder_(std::move(helpFolder)) {
    setObjectName("102");
    setWindowTitle(Res(148));
    target_ = std::make_unique<FunctionMessageTarget>([this](Message& message) { return OnMessage(message); });
    engine_ = std::make_unique<CaptureEngine>(settings_, *this, std::move(dataFolder));
    if (const char* hold = std::getenv(kHoldFinishingVariable)) engine_->HoldFinishingWhileFileExists(hold);
    hotKeys_ = std::make_unique<HotKeyGrabber>(target_->handle());
    SetStatusValue(-1);
    setWindowIcon(StateIcon(0));
}

CQuorvaneDlg::~CQuorvaneDlg() {
    verBar_.reset();
    settingsPages_.reset();
    HookLibrary::ResetKeyHook();
    hotKeys_.reset();
    if (engine_ && recordState() != 0) engine_->StopRecording();
}

uint64_t CQuorvaneDlg::handle() const { return target_->handle(); }
int CQuorvaneDlg::recordState() const { return engine_->finishing() ? 1 : engine_->recordState(); }
QString CQuorvaneDlg::startStopCaption() const { return startStop_ ? startStop_->text() : QString(); }
QString CQuorvaneDlg::pauseCaption() const { return pause_ ? pause_->text() : QString(); }
int CQuorvaneDlg::tabCount() const { return tabs_ ? tabs_->count() : 0; }
int CQuorvaneDlg::currentTab() const { return tabs_ ? tabs_->currentIndex() : -1; }

void CQuorvaneDlg::BuildControls() {
    auto* outer = Child<QVBoxLayout>(nullptr, "layout");
    tabs_ = Child<QTabWidget>(this, "1065");
    for (int page = 0; page < kTabCount; ++page) {
        pages_[size_t(page)] = Child<QWidget>(this, ("page" + std::to_string(page)).c_str());
        pages_[size_t(page)]->setMinimumSize(360, 160);
    }
    outer->addWidget(tabs_);
    auto* buttons = Child<QHBoxLayout>(nullptr, "buttons");
    startStop_ = Child<QPushButton>(this, "1000", Res(124));
    pause_ = Child<QPushButton>(this, "1001", Res(127));
    play_ = Child<QPushButton>(this, "1002", QString("Play"));
    auto* defaults = Child<QPushButton>(this, "1003", QString("Defaults"));
    auto* help = Child<QPushButton>(this, "57670", QString("Help"));
    auto* exit = Child<QPushButton>(this, "1113", QString("Exit"));
    for (QPushButton* button : {startStop_, pause_, play_, defaults, help, exit}) buttons->addWidget(button);
    outer->addLayout(buttons);
    statusLine_ = Child<QLabel>(this, "1075");
    statusLine_->hide();  // shown once it has something to say
    outer->addWidget(statusLine_);
    panelButton_ = Child<CAdButton>(this, "1140");
    panelButton_->setFixedHeight(12);
    outer->addWidget(panelButton_);
    picture_ = Child<QLabel>(this, "1134", QString(" "));
    picture_->setFixedHeight(kPictureHeight);
    picture_->setFrameShape(QFrame::StyledPanel);
    picture_->setCursor(ResourceCursor(211));
    picture_->installEventFilter(this);
    outer->addWidget(picture_);
    setLayout(outer);
    auto post = [this](int command) { return [this, command] { postMessage(handle(), kWmCommand, WParam(command), 0); }; };
    connect(startStop_, &QPushButton::clicked, this, [this] { OnStartStop(); });
    connect(pause_, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(play_, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    connect(exit, &QPushButton::clicked, this, post(kCmdExit));
    connect(panelButton_, &QPushButton::clicked, this, [this] { ShowPanel(!panelOpen_); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int) { ShowCurrentPage(); });
}

void CQuorvaneDlg::BuildTabs() {
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    for (int tab = 0; tab < kTabCount; ++tab) {
        tabs_->addTab(pages_[size_t(tab)], Res(kTabLabels[size_t(tab)]));
        tabPage_[size_t(tab)] = tab;
    }
    tabs_->setCurrentIndex(0);
}

void CQuorvaneDlg::OnInitDialog(const std::array<bool, 10>& hiddenTabs) {
    if (initialised_) return;
    initialised_ = true;
    BuildControls();
    BuildTabs();
    settingsPages_ = std::make_unique<SettingsPages>(*this, pages_);
    panelOpen_ = !settings_.ShowPanel;  // so ShowPanel sees a change
    ShowPanel(settings_.ShowPanel != 0);
    adjustSize();
    PlaceAtStoredCorner();
    if (needKeyHook && needKeyHook()) HookLibrary::SetKeyHook(handle());
    for (int n = 9; n >= 0; --n)
        if (hiddenTabs[size_t(n)]) DeleteTab(n);
    if (vcheck_ && EqualsIgnoringCase(vcheck_->info.AdEngine, "None")) {
        vcheck_->info.AdEngine = "Marrowvinch";
        vcheck_->info.adverts[0].ATxt = ResourceLibrary::String(218);
        vcheck_->info.adverts[1].ATxt = ResourceLibrary::String(219);
    }
    picture_->setText(QString());
    // The advert's picture after the text was cleared: a label's text replaces its picture.
    if (!advert_.isNull()) picture_->setPixmap(QPixmap::fromImage(advert_));
    UpdateStatusLineColour();
    ResourceLibrary::StoreWindowHandle(uint64_t(winId()));
}

void CQuorvaneDlg::SetVersionCheck(VersionCheckState& state, VersionChecker& checker, QImage advert) {
    vcheck_ = &state;
    checker_ = &checker;
    advert_ = std::move(advert);
    // The first deactivation already tests the interval.
    lastIntervalTest_ = SteadySeconds() - 540;
}

void CQuorvaneDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) OnActivate(isActiveWindow());
    QWidget::changeEvent(event);
}

void CQuorvaneDlg::OnActivate(bool active) {
    if (!vcheck_ || !initialised_) return;
    if (active || recordState() != 0) {
        if (!verBar_ && vcheck_->lvAsked == 0 && vcheck_->IsNewerVersion()) ShowVersionBar();
    } else if (vcheck_->VerCheckDays != 0 && SteadySeconds() - lastIntervalTest_ > kIntervalTestSeconds) {
        lastIntervalTest_ = SteadySeconds();
        if (vcheck_->IsCheckDue(int64_t(std::time(nullptr)))) checker_->StartVersionCheck();
    }
}

void CQuorvaneDlg::ShowVersionBar() {
    ShowPanel(false);
    panelButton_->setEnabled(false);
    // The bar's close button ends it: the bar goes once its click is over.
    verBar_ = std::make_unique<CVerBarDlg>(*vcheck_, this, [this] {
        QMetaObject::invokeMethod(this, [this] { CloseVersionBar(); }, Qt::QueuedConnection);
    });
    const int before = height();
    verBar_->OnInitDialog();
    // The controls keep their places above the bar.
    verBarRoom_ = height() - before;
    QMargins margins = layout()->contentsMargins();
    margins.setBottom(margins.bottom() + verBarRoom_);
    layout()->setContentsMargins(margins);
    verBar_->setAttribute(Qt::WA_ShowWithoutActivating);
    verBar_->show();
}

void CQuorvaneDlg::CloseVersionBar() {
    if (!verBar_) return;
    verBar_->hide();
    QMargins margins = layout()->contentsMargins();
    margins.setBottom(margins.bottom() - verBarRoom_);
    layout()->setContentsMargins(margins);
    layout()->activate();  // the new minimum first, so the smaller height is not refused
    resize(width(), height() - verBarRoom_);
    verBar_.reset();
    verBarRoom_ = 0;
    panelButton_->setEnabled(true);
}

bool CQuorvaneDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        OnAdvertClick();
    return QWidget::eventFilter(watched, event);
}

void CQuorvaneDlg::OnAdvertClick() {
    if (!vcheck_ || recordState() == 1) return;
    VersionPage::Open(vcheck_->AdvertPage());
}

void CQuorvaneDlg::OnVersionCheck() {
    if (!vcheck_) return;
    CVersionCheckDlg dialog(*vcheck_, *checker_, [](int id) { return ResourceLibrary::String(id); }, this);
    dialog.exec();
}

void CQuorvaneDlg::UpdateStatusLineColour() {
    if (!statusLine_) return;
    // Blue for the maker's own adverts until a recording wrote frames.
    const bool advertLine =
        vcheck_ && engine_->framesWritten() == 0 && EqualsIgnoringCase(vcheck_->info.AdEngine, "Marrowvinch");
    QPalette colours = statusLine_->palette();
    colours.setColor(QPalette::WindowText, advertLine ? QColor(0, 0, 255) : QColor(0, 0, 0));
    statusLine_->setPalette(colours);
}

void CQuorvaneDlg::PlaceAtStoredCorner() {
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry()
                                                           : QRect(0, 0, 1280, 1024);
    const QRect frame(pos(), size());
    const PlacementRect placed = DialogPlacement::Place(
        {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()}, settings_.WinX,
        settings_.WinY, {desktop.left(), desktop.top(), desktop.left() + desktop.width(), desktop.top() + desktop.height()});
    move(placed.left, placed.top);
}

void CQuorvaneDlg::ShowPanel(bool open) {
    picture_->setVisible(open);
    panelButton_->setStateFlag(!open);
    if (open != panelOpen_ && isVisible()) {
        layout()->activate();  // the new minimum first, so the smaller height is not refused
        resize(width(), height() + (open ? 1 : -1) * (kPictureHeight + 1));
    }
    panelOpen_ = open;
    settings_.ShowPanel = open ? 1 : 0;
}

void CQuorvaneDlg::ShowCurrentPage() {
    for (QWidget* page : pages_) page->setVisible(false);
    if (QWidget* current = tabs_->currentWidget()) {
        current->setVisible(true);
        current->setFocus();
    }
}

void CQuorvaneDlg::DeleteTab(int index) {
    if (index < 0 || index >= tabs_->count() || tabs_->count() <= 1) return;
    tabs_->removeTab(index);
    tabs_->setCurrentIndex(0);
    ShowCurrentPage();
}

void CQuorvaneDlg::ActivateTab(int index) {
    if (index < 0 || index >= tabs_->count() || tabs_->count() <= 1) return;
    tabs_->setCurrentIndex(index);
    ShowCurrentPage();
}

void CQuorvaneDlg::RestoreAllTabs() {
    BuildTabs();
    ShowCurrentPage();
}

std::string CQuorvaneDlg::helpPathForCurrentTab() const {
    // The topic follows the tab's position, whatever page it shows now.
    const int index = tabs_ ? tabs_->currentIndex() : 0;
    if (index < 0 || index >= kTabCount) return {};
    return helpFolder_ + "/html/" + kHelpTopics[size_t(index)] + ".html";
}

void CQuorvaneDlg::OnHelp() {
    const std::string path = helpPathForCurrentTab();
    if (!path.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void CQuorvaneDlg::EnablePages(bool enable) {
    for (QWidget* page : pages_) page->setEnabled(enable);
}

void CQuorvaneDlg::SetStateLook(int state) {
    if (!startStop_) return;
    startStop_->setText(Res(state == 0 ? 124 : 123));
    pause_->setText(Res(state == 0 ? 127 : state == 1 ? 125 : 126));
    play_->setEnabled(state == 0);
    // Over the picture the pointer is the panel's own, except while recording.
    if (state == 1) picture_->unsetCursor();
    else picture_->setCursor(ResourceCursor(211));
    EnablePages(state == 0);
    setWindowIcon(StateIcon(state));
    if (state != 0) everRecorded_ = true;
    setWindowTitle(Res(state == 0 ? 148 : state == 1 ? 149 : 150));
}

const QIcon& CQuorvaneDlg::StateIcon(int state) {
    static constexpr std::array<int, 3> kIconIds = {145, 129, 128};
    QIcon& icon = stateIcons_.at(size_t(state));
    if (icon.isNull()) icon = ResourceIcon(kIconIds.at(size_t(state)));
    return icon;
}

void CQuorvaneDlg::SetStatusValue(int value) {
    if (value == -1) value = engine_ ? recordState() + 1 : 1;
    registry::RegistryKey key;
    if (key.create(registry::Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)) == registry::kSuccess)
        key.setDword("Status", uint32_t(value));
}

void CQuorvaneDlg::OnStartStop() {
    if (startStop_) startStop_->setFocus();
    if (engine_->finishing()) return;  // no new take before the last one's file is whole
    if (engine_->recordState() != 0) {
        engine_->StopRecordingInBackground();
        return;
    }
    EnablePages(false);
    const bool sound = settings_.SoundAtTheseRates();
    if (sound && settings_.RecSound) engine_->PrepareSoundFormat();
    if (!engine_->StartRecording(1, sound)) EnablePages(true);
}

void CQuorvaneDlg::OnPause() {
    if (startStop_) startStop_->setFocus();
    if (engine_->finishing()) return;
    switch (engine_->recordState()) {
        case 1:
            engine_->SetPaused(true);
            if (!startHidden && settings_.WndHide == 1050) ShowWindowCommand(kSwShowNa);
            break;
        case 2:
            engine_->SetPaused(false);
            if (!startHidden && settings_.WndHide == 1050) hide();
            break;
        default:
            EnablePages(false);
            if (settings_.SoundAtTheseRates() && settings_.RecSound) engine_->PrepareSoundFormat();
            if (!engine_->StartRecording(2, settings_.SoundAtTheseRates())) EnablePages(true);
            break;
    }
}

bool CQuorvaneDlg::OnPlay() {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(settings_.TakePath())));
}

std::string CQuorvaneDlg::PlayForCaller() {
    const std::string path = settings_.TakePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return "there is no file to play: " + path + " is not there";
    if (!OnPlay()) return "no program to play " + path + " was found";
    return {};
}

std::string CQuorvaneDlg::PauseForCaller() {
    if (ended_) return "the recorder is ending";
    if (engine_->finishing()) return "the recorder is finishing its last take: there is no take to pause";
    if (engine_->recordState() == 0) return StartForCaller(true);
    if (engine_->recordState() == 1) OnPause();
    return {};
}

void CQuorvaneDlg::OnDefaults() {
    if (QMessageBox::question(this, Res(148), Res(136), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    store_.SetDefaultSettings();
    if (settingsPages_) settingsPages_->DefaultsApplied();
}

void CQuorvaneDlg::OnHotKey(int id) {
    const int state = engine_->recordState();
    switch (id) {
        case 1:
            if (state != 0) OnStartStop();
            else postMessage(handle(), kWmCommand, kCmdStartStop, 0);
            break;
        case 2:
            if (state != 0) OnPause();
            else postMessage(handle(), kWmCommand, kCmdPause, 0);
            break;
        case 3:
            engine_->RecordSingleFrame();
            break;
        case 4:
            settings_.PanLocked = settings_.PanLocked ? 0 : 1;
            if (settingsPages_) settingsPages_->hotKeyPage().ShowPanLocked();
            break;
        default:
            break;
    }
}

void CQuorvaneDlg::OnCommand(int command, int64_t lParam) {
    if (command == kCmdAreaFromWindow) {
        if (settingsPages_) settingsPages_->AreaFromWindowCommand(uint64_t(lParam));
        return;
    }
    if (command != kCmdReadState) return;
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)) != registry::kSuccess) return;
    switch (lParam) {
        case 1: {
            std::string name = key.getString("AVIFileName").value_or("");
            if (name.size() > 259) name.resize(259);
            if (!name.empty() && name.find('/') == std::string::npos) {
                const size_t slash = settings_.AVIFileName.rfind('/');
                if (slash != std::string::npos) name = settings_.AVIFileName.substr(0, slash + 1) + name;
            }
            settings_.AVIFileName = name;
            break;
        }
        case 2:
            if (auto value = key.getDword("IncFilename")) settings_.IncFilename = int32_t(*value);
            break;
        case 3:
            if (auto value = key.getDword("RecSound")) settings_.RecSound = int32_t(*value);
            break;
        case 4: {
            settings_.StartX = settings_.StartX + int32_t(key.getDword("RelStartX").value_or(0));
            settings_.StartY = settings_.StartY + int32_t(key.getDword("RelStartY").value_or(0));
            auto round = [&](int32_t size) { return settings_.SizeMult4 && size % 4 ? (size + 1) / 4 * 4 : size; };
            if (auto width = key.getDword("Width")) settings_.Width = round(int32_t(*width));
            if (auto height = key.getDword("Height")) settings_.Height = round(int32_t(*height));
            settings_.RecordCursor = 0;
            settings_.ClickVolume = 0;
            break;
        }
        default:
            break;
    }
}

bool CQuorvaneDlg::RegisterHotKeys() {
    struct HotKey {
        int id;
        const std::atomic<int32_t>& key;
        const std::atomic<int32_t>& modifiers;
        const std::string& description;
    };
    const HotKey hotKeys[] = {{1, settings_.StartKey, settings_.StartMod, settings_.StartDesc},
                              {2, settings_.PauseKey, settings_.PauseMod, settings_.PauseDesc},
                              {3, settings_.SingleShotKey, settings_.SingleShotMod, settings_.SingleShotDesc},
                              {4, settings_.LockPanKey, settings_.LockPanMod, settings_.LockPanDesc}};
    for (const HotKey& hotKey : hotKeys) {
        if (hotKey.key == 0) continue;
        const bool registered = hotKeys_->Register(hotKey.id, hotKey.modifiers, hotKey.key);
        if (hotKey.id == 3) hotKeys_->Unregister(3);
        if (registered) continue;
        std::fprintf(stderr, "zorvex2: hot key %s: %s\n", hotKey.description.c_str(), ResourceLibrary::String(116).c_str());
        if (!BoxesWanted()) continue;
        QMessageBox box(QMessageBox::Warning, Res(148), QString::fromStdString(hotKey.description) + "\n" + Res(116),
                        QMessageBox::Ok, this);
        box.setObjectName("hotKeyTaken");
        box.exec();
        return false;
    }
    return true;
}

void CQuorvaneDlg::UnregisterHotKeys() { hotKeys_->UnregisterAll(); }

// ---- the engine's host ----------------------------------------------------------------------

void CQuorvaneDlg::RecordStateChanged(int state) {
    // A new take: the status line's result, and a failure not told yet, were the last take's.
    if (state != 0 && reportedState_ == 0) untoldFailure_.reset();
    if (state != 0 && reportedState_ == 0 && statusLine_) {
        statusLine_->clear();
        statusLine_->hide();
    }
    reportedState_ = state;
    SetStateLook(state);
    UpdateStatusLineColour();
    // The engine reports idle once the file is whole; `Status` says so once the rest of the
    // stop (its result) is over too. The single-frame key first: a second process that reads
    // the paused state may press it at once.
    if (state == 2 && !hotKeysDisabled) hotKeys_->Register(3, settings_.SingleShotMod, settings_.SingleShotKey);
    else if (state != 2) hotKeys_->Unregister(3);
    if (state == 0) postMessage(handle(), kWmWriteStatus, 0, 0);
    else SetStatusValue(-1);
    if (state == 0 && statusBeforeFinishing_) {
        startStop_->setEnabled(true);
        pause_->setEnabled(true);
        statusLine_->setText(*std::exchange(statusBeforeFinishing_, std::nullopt));
        statusLine_->setVisible(!statusLine_->text().isEmpty());
    }
}

void CQuorvaneDlg::RecordingFinishing() {
    if (!startStop_) return;
    // A second process reads the state from the captions: they say "recording" until the
    // file is whole, with the buttons disabled.
    SetStateLook(1);
    hotKeys_->Unregister(3);
    startStop_->setEnabled(false);
    pause_->setEnabled(false);
    setWindowTitle(Res(148) + " - finishing the take");
    if (!statusBeforeFinishing_) statusBeforeFinishing_ = statusLine_->text();
    statusLine_->setText("Finishing the take: writing its last frames and its index...");
    statusLine_->setVisible(true);
    SetStatusValue(-1);
}

void CQuorvaneDlg::RecordingFinished(const std::optional<HostText>& problem) {
    const std::string why = problem ? FormatHostText(*problem) : std::string();
    // A take that ended on its own in failure, with nobody waiting for its stop: the next stop
    // asked for tells it, as it would have told it had it stopped the take.
    if (problem && stopCallers_.empty() && engine_->stoppedOnItsOwn()) untoldFailure_ = why;
    for (auto& finished : std::exchange(stopCallers_, {})) finished(why);
    // Callers still waiting for the take's first picture learn why it failed.
    if (problem) AnswerRecordCallers(why);
    if (exitWait_) {
        // After the rest of the stop (its result, the exit code's record).
        std::exchange(exitWait_, nullptr)->deleteLater();
        QMetaObject::invokeMethod(this, [this] { OnExit(); }, Qt::QueuedConnection);
    }
}

void CQuorvaneDlg::ApplyWndHide(int wndHide, int startState) {
    if (startHidden) return;
    if (wndHide == 1048) ShowWindowCommand(kSwShowMinNoActive);
    else if ((wndHide == 1049 || wndHide == 1050) && startState != 2) hide();
}

void CQuorvaneDlg::ShowAfterRecording() {
    if (startHidden) return;
    if (automationStarted) {
        ShowWindowCommand(kSwShowNa);
    } else {
        ShowWindowCommand(kSwRestore);
    }
    automationStarted = false;
}

void CQuorvaneDlg::ShowMessage(const HostText& text) {
    // The engine's messages say why a recording could not start or was cut short.
    const std::string message = FormatHostText(text);
    std::fprintf(stderr, "zorvex2: %s\n", message.c_str());
    // A run nobody watches tells it by its exit code, also when a caller was told too.
    if (!BoxesWanted()) recordingFailed_ = true;
    if (callerMessages_) {
        *callerMessages_ += (callerMessages_->empty() ? "" : " ") + message;
        return;
    }
    if (!BoxesWanted()) return;
    QMessageBox box(QMessageBox::Warning, Res(148), QString::fromStdString(message), QMessageBox::Ok, this);
    box.exec();
}

void CQuorvaneDlg::SetStatusLine(const HostText& text) {
    if (statusLine_) {
        statusLine_->setText(QString::fromStdString(FormatHostText(text)));
        statusLine_->setVisible(!statusLine_->text().isEmpty());
    }
    UpdateStatusLineColour();
    // Also for a terminal or a script that started the recorder: the result of a recording.
    std::fprintf(stderr, "zorvex2: %s\n", FormatHostText(text).c_str());
}

void CQuorvaneDlg::RecordingIncomplete(const std::string& why) {
    // A shown window's result line has said it. A script learns it from standard error (the
    // result line, which a "-recx" run does not give, or this line) and the exit code.
    if (BoxesWanted()) return;
    recordingFailed_ = true;
    if (closeAfterRecording) std::fprintf(stderr, "zorvex2: %s\n", why.c_str());
}

void CQuorvaneDlg::ShowFrameRateInfo() {
    std::fprintf(stderr, "zorvex2: too many frames were dropped; the recording was stopped\n");
    if (!BoxesWanted()) {
        recordingFailed_ = true;
        return;
    }
    CDlgFrameRateInfo dialog(this);
    dialog.exec();
}

void CQuorvaneDlg::RecordingEnded(int, int) {
    if (settingsPages_) settingsPages_->RecordingEnded();
}

void CQuorvaneDlg::PostClose() { postMessage(handle(), kWmClose, 0, 0); }

// ---- window handling --------------------------------------------------------------------------

void CQuorvaneDlg::ShowWindowCommand(int command) {
    switch (command) {
        case kSwHide:
            hide();
            return;
        case kSwShowMinimized:
        case kSwMinimize:
        case kSwShowMinNoActive:
            startHidden = false;
            setAttribute(Qt::WA_ShowWithoutActivating, command == kSwShowMinNoActive);
            showMinimized();
            return;
        case kSwShowNa:
        case kSwShowNoActivate:
            setAttribute(Qt::WA_ShowWithoutActivating, true);
            show();
            return;
        case kSwRestore:
            setAttribute(Qt::WA_ShowWithoutActivating, false);
            showNormal();
            raise();
            activateWindow();
            return;
        case kSwMaximize:
            showMaximized();
            return;
        default:
            setAttribute(Qt::WA_ShowWithoutActivating, false);
            show();
            return;
    }
}

int CQuorvaneDlg::WindowStateValue() const {
    if (startHidden) return 0;
    if (windowState() & Qt::WindowMinimized) return 2;
    if (windowState() & Qt::WindowMaximized) return 3;
    return 1;
}

void CQuorvaneDlg::showEvent(QShowEvent* event) {
    startHidden = false;
    QWidget::showEvent(event);
}

void CQuorvaneDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnExit();
}

void CQuorvaneDlg::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the dialog, Enter does nothing.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QWidget::keyPressEvent(event);
}

void CQuorvaneDlg::contextMenuEvent(QContextMenuEvent* event) { ShowSystemMenu(event->globalPos()); }

void CQuorvaneDlg::ShowSystemMenu(const QPoint& where) {
    QMenu menu(this);
    menu.setObjectName("systemMenu");
    const std::vector<NoteMenuItem> items = ResourceLibrary::Menu(155);
    if (!items.empty()) {
        // The first popup less its first five items, with the note lists filled in.
        QMenu* notes = menu.addMenu(Res(174));
        NoteMenu::Build(*notes, items, 5, true);
    }
    menu.addSeparator();
    QAction* about = menu.addAction(Res(101));
    about->setData(kSysCmdAbout);
    if (vcheck_) menu.addAction(QStringLiteral("Check for a newer version..."))->setData(kSysCmdVersionCheck);
    QAction* chosen = menu.exec(where);
    const int command = chosen ? chosen->data().toInt() & ~0xF : 0;
    if (command == kSysCmdAbout) {
        CAboutDlg dialog(this);
        dialog.exec();
    } else if (command == kSysCmdVersionCheck) {
        OnVersionCheck();
    } else if (chosen) {
        NoteMenu::RunSetCommand(chosen->data().toInt(), this);
    }
}

void CQuorvaneDlg::OnExit() {
    if (engine_->recordState() != 0) OnStartStop();
    if (hasAutomationClient && hasAutomationClient()) {
        hide();
        return;
    }
    if (engine_->finishing()) ExitOnceFinished();
    else EndDialog();
}

void CQuorvaneDlg::ExitOnceFinished() {
    if (exitWait_) return;
    exitWait_ = new QTimer(this);
    exitWait_->setSingleShot(true);
    connect(exitWait_, &QTimer::timeout, this, [this] { ExitWaitedTooLong(); });
    exitWait_->start(kExitWaitMs);
}

void CQuorvaneDlg::ExitWaitedTooLong() {
    std::fprintf(stderr, "zorvex2: the take was not finished within %d s; it is closed without its last frames\n",
                 kExitWaitMs / 1000);
    std::exchange(exitWait_, nullptr)->deleteLater();
    engine_->CutFinishingShort();
    EndDialog();
}

void CQuorvaneDlg::Terminate() {
    hasAutomationClient = nullptr;
    startHidden = true;  // a box from here on would only hold the end up
    ModalWindows::CancelAll();
    if (!cancelModals_) {
        cancelModals_ = new QTimer(this);
        ModalWindows::KeepCancelling(*cancelModals_);
    }
    OnExit();
}

void CQuorvaneDlg::ExitFromOutside() {
    ModalWindows::CancelAll();
    if (hasAutomationClient && hasAutomationClient()) OnExit();
    else Terminate();
}

void CQuorvaneDlg::StopForCaller(std::function<void(const std::string& problem)> finished) {
    if (recordState() == 0) {
        finished(std::exchange(untoldFailure_, std::nullopt).value_or(""));
        return;
    }
    stopCallers_.push_back(std::move(finished));
    engine_->StopRecordingInBackground();
}

bool CQuorvaneDlg::finishing() const { return engine_->finishing(); }

void CQuorvaneDlg::RecordForCaller(std::function<void(const std::string& problem)> recording) {
    if (ended_) {
        recording("the recorder is ending");
        return;
    }
    if (engine_->finishing()) {
        // Once the last take is whole and the rest of its stop is over: the file's problem
        // was that take's, told where its stop was asked.
        stopCallers_.push_back([this, recording = std::move(recording)](const std::string&) mutable {
            if (exitWait_) recording("the recorder is ending");  // an exit waited for the same file
            else QMetaObject::invokeMethod(this, [this, recording] { RecordForCaller(recording); }, Qt::QueuedConnection);
        });
        return;
    }
    if (engine_->recordState() == 0) {
        const std::string problem = StartForCaller(false);
        if (!problem.empty()) {
            recording(problem);
            return;
        }
    }
    recordCallers_.push_back(std::move(recording));
    WaitForFirstPicture();
}

void CQuorvaneDlg::WaitForFirstPicture() {
    if (firstPictureWait_) return;
    firstPictureWait_ = new QTimer(this);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstPictureWaitMs);
    connect(firstPictureWait_, &QTimer::timeout, this, [this, giveUp] {
        // A take that ended is answered once its file is finished, which tells a failure: the
        // finish may place a take whose first picture could not be stored.
        if (engine_->finishing()) return;
        // A take without the sound it asked for records, but is no success to the caller.
        // Its file under its name too, when an earlier file kept the name until then.
        if (engine_->framesTaken() > 0 && engine_->takeInPlace()) AnswerRecordCallers(engine_->SoundNote());
        else if (engine_->recordState() == 0) AnswerRecordCallers("the take ended before its first picture");
        else if (std::chrono::steady_clock::now() >= giveUp)
            AnswerRecordCallers("the take has no picture after " + std::to_string(kFirstPictureWaitMs / 1000) + " s");
    });
    firstPictureWait_->start(10);
}

void CQuorvaneDlg::AnswerRecordCallers(const std::string& problem) {
    if (firstPictureWait_) std::exchange(firstPictureWait_, nullptr)->deleteLater();
    for (auto& recording : std::exchange(recordCallers_, {})) recording(problem);
}

std::string CQuorvaneDlg::StartForCaller(bool paused) {
    callerMessages_.emplace();
    if (paused) OnPause();
    else OnStartStop();
    std::string messages = std::move(*callerMessages_);
    callerMessages_.reset();
    if (recordState() != 0) return {};
    return messages.empty() ? std::string("The recording could not start.") : messages;
}

void CQuorvaneDlg::EndDialog() {
    if (ended_) return;
    ended_ = true;
    if (recordState() != 0) engine_->StopRecording();
    settings_.WinX = x();
    settings_.WinY = y();
    hide();
    SetStatusValue(0);
    AnswerRecordCallers("the recorder ended before the take had a picture");
    if (onEnded) onEnded();
}

intptr_t CQuorvaneDlg::OnMessage(Message& message) {
    switch (message.id) {
        case kWmCommand:
            switch (int(message.wParam)) {
                case kCmdStartStop: OnStartStop(); break;
                case kCmdPause: OnPause(); break;
                case kCmdPlay: OnPlay(); break;
                case kCmdDefaults: OnDefaults(); break;
                case kCmdExit: OnExit(); break;
                case kCmdPanel: ShowPanel(!panelOpen_); break;
                case kCmdHelp: OnHelp(); break;
                default: OnCommand(int(message.wParam), message.lParam); break;
            }
            return 0;
        case kWmClose:
            OnExit();
            return 0;
        case kWmHotKey:
            OnHotKey(int(message.wParam));
            return 0;
        case kWmKeyEvent: {
            const auto* held = std::any_cast<HookKeyModifiers>(&message.payload);
            const int modifiers = held ? (held->shift ? 1 : 0) | (held->ctrl ? 2 : 0) | (held->alt ? 4 : 0) : 0;
            return notesOnKeyEvent ? notesOnKeyEvent(message.wParam, message.lParam, modifiers) : 0;
        }
        case kWmWriteStatus:
            if (!ended_) SetStatusValue(-1);
            return 0;
        case kWmUpdateKeyHook:
            if (message.wParam == 0) return 0;
            if (needKeyHook && needKeyHook()) HookLibrary::SetKeyHook(handle());
            else HookLibrary::ResetKeyHook();
            return 0;
        default:
            return 0;
    }
}
