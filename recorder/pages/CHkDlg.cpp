#include "recorder/pages/CHkDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "recorder/pages/HotKeyEdit.h"
#include "recorder/pages/HotKeyFlags.h"
#include "recorder/pages/PageHost.h"
#include "recorder/pages/PageWidgets.h"

using namespace pagewidgets;

namespace {

constexpr int kStringShift = 112, kStringControl = 113, kStringAlt = 114, kStringNoKey = 115;
constexpr size_t kMaxKeyName = 19;

}  // namespace

CHkDlg::CHkDlg(PageHost& host, uint32_t virtualKey, uint32_t modifiers, const std::string& title, QWidget* owner)
    : QDialog(owner), host_(host), virtualKey_(virtualKey), hotkeyf_(hotkeys::ModToHotkeyf(modifiers)) {
    setWindowTitle(Text(title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(Text(title), this), 1017));
    field_ = Named(new HotKeyEdit(host, this), 1016);
    field_->setHotKey(virtualKey_, hotkeyf_);
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    field_->setFocus();
}

void CHkDlg::accept() {
    keyData_ = field_->keyData();
    if (keyData_ == 0) return done(QDialog::Rejected);
    virtualKey_ = field_->virtualKey();
    hotkeyf_ = field_->modifiers();
    if (virtualKey_ == 0) keyData_ = 0;
    done(QDialog::Accepted);
}

uint32_t CHkDlg::modModifiers() const { return hotkeys::HotkeyfToMod(hotkeyf_); }

std::string CHkDlg::GetDescription() const {
    if (keyData_ == 0) return host_.LoadString(kStringNoKey);
    std::string text;
    if (hotkeyf_ & hotkeys::kHotkeyfControl) text = host_.LoadString(kStringControl);
    if (hotkeyf_ & hotkeys::kHotkeyfShift) text += host_.LoadString(kStringShift);
    if (hotkeyf_ & hotkeys::kHotkeyfAlt) text += host_.LoadString(kStringAlt);
    return text + host_.KeyNameOfKeyData(keyData_).substr(0, kMaxKeyName);
}
