#include "recorder/shell/SettingsPages.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QVBoxLayout>

#include "recorder/pages/CCursorDlg.h"
#include "recorder/pages/CMyPropertyPage1.h"
#include "recorder/pages/CMyPropertyPage2.h"
#include "recorder/pages/CMyPropertyPage3.h"
#include "recorder/keys/KeyTable.h"
#include "recorder/pages/CSoundPage.h"
#include "recorder/pages/TopLevelWindowFinder.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "recorder/shell/HookLibrary.h"
#include "recorder/shell/ResourceLibrary.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

constexpr int kStringProduct = 148;

template <typename Page>
std::unique_ptr<Page> Into(QWidget* slot, std::unique_ptr<Page> page) {
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.get());
    return page;
}

// The keysym X gives keycode `keycode` without modifiers; 0 without a display.
unsigned long KeySymOfKeyCode(unsigned keycode) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    XCloseDisplay(display);
    return keysym;
}

}  // namespace

SettingsPages::SettingsPages(CQuorvaneDlg& dialog, const std::array<QWidget*, 5>& tabSlots) : dialog_(dialog) {
    RecorderSettings& settings = dialog.settings();
    area_ = Into(tabSlots[0], std::make_unique<CMyPropertyPage2>(settings, *this));
    hotKeys_ = Into(tabSlots[1], std::make_unique<CMyPropertyPage1>(settings, *this));
    sound_ = Into(tabSlots[3], std::make_unique<CSoundPage>(settings, *this));
    file_ = Into(tabSlots[2], std::make_unique<CMyPropertyPage3>(settings, *this));
    file_->setSoundPage(sound_.get());
    file_->Refresh();
    cursor_ = Into(tabSlots[4], std::make_unique<CCursorDlg>(settings, *this));
}

SettingsPages::~SettingsPages() {
    cursor_.reset();
    file_.reset();
    sound_.reset();
    hotKeys_.reset();
    area_.reset();
}

void SettingsPages::RefreshAll() {
    area_->Refresh();
    hotKeys_->Refresh();
    file_->Refresh();
    sound_->Refresh();
    cursor_->Refresh();
}

void SettingsPages::DefaultsApplied() { RefreshAll(); }

void SettingsPages::AreaFromWindowCommand(uint64_t window) {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    if (held & Qt::ControlModifier) {
        area_->SelectRegionCommand();
        return;
    }
    if (held & Qt::ShiftModifier) {
        area_->SelectWindowCommand();
        return;
    }
    const std::optional<RectLTRB> client = TopLevelWindowFinder().ClientRect(window);
    if (!client) return;
    RecorderSettings& settings = dialog_.settings();
    settings.StartX = client->left;
    settings.StartY = client->top;
    const bool round = settings.SizeMult4 != 0;
    settings.Width = round ? CMyPropertyPage2::RoundToMultipleOf4(client->width()) : client->width();
    settings.Height = round ? CMyPropertyPage2::RoundToMultipleOf4(client->height()) : client->height();
    area_->Refresh();
}

void SettingsPages::RecordingEnded() {
    area_->Refresh();
    file_->Refresh();
}

std::string SettingsPages::LoadString(int id) { return ResourceLibrary::String(id); }
void SettingsPages::RegisterHotKeys() { dialog_.RegisterHotKeys(); }
void SettingsPages::UnregisterHotKeys() { dialog_.UnregisterHotKeys(); }

void SettingsPages::SetMouseHook() { HookLibrary::SetMouseHook(dialog_.handle()); }
void SettingsPages::ResetMouseHook() { HookLibrary::ResetMouseHook(); }

uint32_t SettingsPages::VirtualKeyOfKeySym(unsigned long keysym) {
    const KeyEntry* entry = KeyTable::FindByKeySym(keysym);
    return entry ? uint32_t(entry->vk) : 0;
}

uint32_t SettingsPages::KeyDataOfKey(unsigned keycode, unsigned long keysym) {
    const KeyEntry* entry = KeyTable::FindByKeySym(keysym);
    return KeyTable::KeyData(keycode, entry && entry->extended, false);
}

std::string SettingsPages::KeyNameOfKeyData(uint32_t keyData) {
    const KeyEntry* entry = KeyTable::FindByKeySym(KeySymOfKeyCode(((keyData >> 16) & 0xFF) + 8));
    return entry ? entry->name : std::string();
}

std::string SettingsPages::KeyNameOfVirtualKey(uint32_t vk) {
    const KeyEntry* entry = KeyTable::FindByVk(int(vk));
    return entry ? entry->name : std::string();
}

QWidget* SettingsPages::MainDialog() { return &dialog_; }

void SettingsPages::ShowMessage(const std::string& text) {
    QMessageBox::warning(&dialog_, QString::fromStdString(ResourceLibrary::String(kStringProduct)),
                         QString::fromStdString(text));
}
