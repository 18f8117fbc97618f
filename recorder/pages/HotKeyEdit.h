#pragma once
// A hot-key field: it takes the key combination typed into it and shows it as modifier
// names and the key's name. It holds a virtual key and HOTKEYF modifiers, and the key data
// (the key-message form: scan code in bits 16-23, bit 24 extended) of the last key pressed in
// it. A key alone or with Shift alone gets Ctrl+Shift added; Backspace alone clears it; Enter,
// Escape and Tab are left to the dialog. Its change handler (the edit-change notification) runs
// whenever a key is typed into it.
// The user-interface thread only.
#include <QLineEdit>

#include <cstdint>
#include <functional>

class PageHost;

class HotKeyEdit : public QLineEdit {
public:
    HotKeyEdit(PageHost& host, QWidget* parent = nullptr);

    void setHotKey(uint32_t virtualKey, uint32_t hotkeyfModifiers);
    uint32_t virtualKey() const { return virtualKey_; }
    uint32_t modifiers() const { return modifiers_; }
    // Key data of the last key pressed in the field; 0 while none was.
    uint32_t keyData() const { return keyData_; }

    // The modifiers a typed key gets: none or Shift alone become Ctrl+Shift.
    static uint32_t ApplyRules(uint32_t hotkeyfModifiers);

    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Show(uint32_t heldModifiers);

    PageHost& host_;
    uint32_t virtualKey_ = 0;
    uint32_t modifiers_ = 0;
    uint32_t keyData_ = 0;
    std::function<void()> changed_;
};
