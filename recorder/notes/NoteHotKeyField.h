#pragma once
// The hot-key control of the note settings dialog as the dialog sees it: the recorder's
// hot-key field (key and HOTKEYF modifiers: Shift 1, Ctrl 2, Alt 4, extended 8) behind a
// small interface, made by the shell (NoteResources::makeHotKeyField). User-interface thread.
#include <cstdint>
#include <functional>

class QWidget;

class NoteHotKeyField {
public:
    virtual ~NoteHotKeyField() = default;
    virtual QWidget* Widget() = 0;
    virtual void SetHotKey(uint32_t virtualKey, uint32_t modifiers) = 0;
    virtual uint32_t VirtualKey() const = 0;
    virtual uint32_t Modifiers() const = 0;
    // Runs whenever a key is typed into the field.
    virtual void SetChangeHandler(std::function<void()> handler) = 0;
};
