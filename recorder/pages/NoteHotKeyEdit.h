#pragma once
// The recorder's hot-key field as the note settings dialog's hot-key control (1121).
// The user-interface thread only.
#include "recorder/notes/NoteHotKeyField.h"
#include "recorder/pages/HotKeyEdit.h"

class NoteHotKeyEdit : public NoteHotKeyField {
public:
    NoteHotKeyEdit(PageHost& host, QWidget* parent) : edit_(host, parent) {}
    QWidget* Widget() override { return &edit_; }
    void SetHotKey(uint32_t virtualKey, uint32_t modifiers) override { edit_.setHotKey(virtualKey, modifiers); }
    uint32_t VirtualKey() const override { return edit_.virtualKey(); }
    uint32_t Modifiers() const override { return edit_.modifiers(); }
    void SetChangeHandler(std::function<void()> handler) override { edit_.setChangeHandler(std::move(handler)); }

private:
    HotKeyEdit edit_;
};
