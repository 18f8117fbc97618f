#include "recorder/pages/HotKeyEdit.h"

#include <QKeyEvent>

#include "recorder/pages/HotKeyFlags.h"
#include "recorder/pages/PageHost.h"

namespace {

constexpr uint32_t kVkBack = 0x08;

uint32_t HeldModifiers(Qt::KeyboardModifiers held) {
    return ((held & Qt::ShiftModifier) ? hotkeys::kHotkeyfShift : 0) |
           ((held & Qt::ControlModifier) ? hotkeys::kHotkeyfControl : 0) |
           ((held & Qt::AltModifier) ? hotkeys::kHotkeyfAlt : 0);
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

QString ModifierText(uint32_t hotkeyf) {
    QString text;
    if (hotkeyf & hotkeys::kHotkeyfControl) text += "Ctrl + ";
    if (hotkeyf & hotkeys::kHotkeyfShift) text += "Shift + ";
    if (hotkeyf & hotkeys::kHotkeyfAlt) text += "Alt + ";
    return text;
}

}  // namespace

HotKeyEdit::HotKeyEdit(PageHost& host, QWidget* parent) : QLineEdit(parent), host_(host) {
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    Show(0);
}

uint32_t HotKeyEdit::ApplyRules(uint32_t hotkeyf) {
    const uint32_t mods = hotkeyf & (hotkeys::kHotkeyfShift | hotkeys::kHotkeyfControl | hotkeys::kHotkeyfAlt);
    if (mods == 0 || mods == hotkeys::kHotkeyfShift) return hotkeys::kHotkeyfShift | hotkeys::kHotkeyfControl;
    return hotkeyf;
}

void HotKeyEdit::setHotKey(uint32_t virtualKey, uint32_t hotkeyfModifiers) {
    virtualKey_ = virtualKey & 0xFF;
    modifiers_ = hotkeyfModifiers;
    Show(0);
}

void HotKeyEdit::Show(uint32_t heldModifiers) {
    if (!virtualKey_) {
        setText(heldModifiers ? ModifierText(heldModifiers) : tr("None"));
        return;
    }
    setText(ModifierText(modifiers_) + QString::fromStdString(host_.KeyNameOfVirtualKey(virtualKey_)));
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    keyData_ = host_.KeyDataOfKey(event->nativeScanCode(), event->nativeVirtualKey());
    const uint32_t held = HeldModifiers(event->modifiers());
    if (IsModifierKey(key)) {
        if (!virtualKey_) Show(held);
        return;
    }
    const uint32_t vk = host_.VirtualKeyOfKeySym(event->nativeVirtualKey());
    if (!vk) return;
    if (vk == kVkBack && held == 0) {
        virtualKey_ = modifiers_ = 0;
    } else {
        virtualKey_ = vk;
        modifiers_ = ApplyRules(held);
    }
    Show(0);
    if (changed_) changed_();
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event) {
    if (!virtualKey_) Show(HeldModifiers(event->modifiers()));
}
