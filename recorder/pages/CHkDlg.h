#pragma once
// The hot-key dialog: a title and a hot-key field in which the user presses the new
// combination. OK without a key typed since it opened counts as Cancel; a field left empty
// gives virtual key 0 (no hot key).
// The user-interface thread only.
#include <QDialog>

#include <cstdint>
#include <string>

class PageHost;
class HotKeyEdit;

class CHkDlg : public QDialog {
public:
    // `modifiers` in the settings' RegisterHotKey form.
    CHkDlg(PageHost& host, uint32_t virtualKey, uint32_t modifiers, const std::string& title, QWidget* owner);

    // The key and its modifiers in RegisterHotKey form.
    uint32_t virtualKey() const { return virtualKey_; }
    uint32_t modModifiers() const;
    // "Ctrl", "Shift", "Alt" prefixes (resource strings 113, 112, 114) and the name of the last
    // key typed (at most 19 characters); resource string 115 when there is no key.
    std::string GetDescription() const;
    HotKeyEdit* field() const { return field_; }
    void accept() override;

private:
    PageHost& host_;
    HotKeyEdit* field_;
    uint32_t virtualKey_;
    uint32_t hotkeyf_;
    uint32_t keyData_ = 0;
};
