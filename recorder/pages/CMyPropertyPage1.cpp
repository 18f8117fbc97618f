#include "recorder/pages/CMyPropertyPage1.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "recorder/pages/CHkDlg.h"
#include "recorder/pages/HotKeysAway.h"
#include "recorder/pages/PageHost.h"
#include "recorder/pages/PageWidgets.h"
#include "recorder/settings/HotKeyActions.h"

using namespace pagewidgets;

namespace {

using Settings = RecorderSettings;
// In the order of HotKeyActions.
const CMyPropertyPage1::HotKey kHotKeys[] = {
    {1015, 110, &Settings::StartKey, &Settings::StartMod, &Settings::StartDesc},
    {1016, 109, &Settings::PauseKey, &Settings::PauseMod, &Settings::PauseDesc},
    {1019, 111, &Settings::SingleShotKey, &Settings::SingleShotMod, &Settings::SingleShotDesc},
    {1017, 128, &Settings::LockPanKey, &Settings::LockPanMod, &Settings::LockPanDesc},
};
constexpr int kPanShift = 4, kPanControl = 2, kPanAlt = 1;

}  // namespace

CMyPropertyPage1::CMyPropertyPage1(RecorderSettings& settings, PageHost& host, QWidget* parent)
    : QWidget(parent), settings_(settings), host_(host) {
    auto* keys = Named(new QGroupBox(tr("Hot keys"), this), 1119);
    auto* form = CompactForm(keys);
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = Button(keys, kHotKeys[i].button, QString());
        buttons_[i]->setMinimumWidth(buttons_[i]->fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Shift+Alt+Space")));
        form->addRow(ActionName(i) + ":", buttons_[i]);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { ChangeHotKey(i); });
    }
    auto* panning = new QGroupBox(tr("Panning"), this);
    auto* panLayout = new QVBoxLayout(panning);
    panLayout->addWidget(new QLabel(tr("Inverted while held:"), panning));
    auto* modifiers = new QHBoxLayout;
    shift_ = Check(panning, 1012, tr("Shift"));
    control_ = Check(panning, 1013, tr("Ctrl"));
    alt_ = Check(panning, 1014, tr("Alt"));
    for (QCheckBox* box : {shift_, control_, alt_}) modifiers->addWidget(box);
    panLayout->addLayout(modifiers);
    panLocked_ = Check(panning, 1018, tr("Panning locked"));
    panLayout->addWidget(panLocked_);
    panLayout->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(keys);
    columns->addWidget(panning);
    KeepTopLeft(this, columns);

    connect(shift_, &QCheckBox::clicked, this, [this] { PanBoxClicked(shift_, kPanShift); });
    connect(control_, &QCheckBox::clicked, this, [this] { PanBoxClicked(control_, kPanControl); });
    connect(alt_, &QCheckBox::clicked, this, [this] { PanBoxClicked(alt_, kPanAlt); });
    connect(panLocked_, &QCheckBox::clicked, this, [this](bool on) { settings_.PanLocked = on; });
    Refresh();
}

QString CMyPropertyPage1::ActionName(int index) {
    switch (index) {
        case 0: return tr("Start / stop");
        case 1: return tr("Pause / resume");
        case 2: return tr("Single frame");
        default: return tr("Panning on / off");
    }
}

void CMyPropertyPage1::Refresh() {
    const int pan = settings_.PanModifiers;
    shift_->setChecked(pan & kPanShift);
    control_->setChecked(pan & kPanControl);
    alt_->setChecked(pan & kPanAlt);
    ShowPanLocked();
    for (int i = 0; i < 4; ++i) buttons_[i]->setText(Text(settings_.*kHotKeys[i].description));
}

void CMyPropertyPage1::ShowPanLocked() { panLocked_->setChecked(settings_.PanLocked != 0); }

void CMyPropertyPage1::PanBoxClicked(QCheckBox* box, int bit) {
    if (box->isChecked())
        settings_.PanModifiers |= bit;
    else
        settings_.PanModifiers &= ~bit;
}

void CMyPropertyPage1::ChangeHotKey(int action) {
    const HotKey& key = kHotKeys[action];
    const std::string title = host_.LoadString(key.titleString);
    HotKeysAway away(host_);
    CHkDlg dialog(host_, uint32_t((settings_.*key.key).load()), uint32_t((settings_.*key.mod).load()), title,
                  host_.MainDialog());
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string description = dialog.GetDescription();
    // One key, one action: a key another action holds would start both at one press.
    const int holder = HotKeyActions::HeldByAnother(settings_, action, dialog.virtualKey(), dialog.modModifiers());
    if (holder >= 0) {
        const QString message =
            tr("%1 is already the hot key for %2. Choose another key, or give that action another one first.");
        host_.ShowMessage(message.arg(Text(description), ActionName(holder)).toStdString());
        return;
    }
    buttons_[action]->setText(Text(description));
    settings_.*key.key = int32_t(dialog.virtualKey());
    settings_.*key.mod = int32_t(dialog.modModifiers());
    settings_.*key.description = description;
}
