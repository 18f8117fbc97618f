#pragma once
// What the settings pages and the area selection need of the main dialog and the program
// around it: resource strings by number, the global hot keys, the hook library's mouse hook,
// key names, the dialog's own window, message boxes, and the screen notes that learn every
// new area. The main dialog implements it; tests record the calls.
// Every operation is called on the user-interface thread.
#include <cstdint>
#include <string>

class NotesFollower;
class QWidget;

class PageHost {
public:
    virtual ~PageHost() = default;
    // Resource string `id` of the resource library; empty when missing.
    virtual std::string LoadString(int id) = 0;
    virtual void RegisterHotKeys() = 0;
    virtual void UnregisterHotKeys() = 0;
    // The hook library's mouse hook: SetMouseHook with the dialog's window, ResetMouseHook.
    virtual void SetMouseHook() = 0;
    virtual void ResetMouseHook() = 0;
    // The virtual key of an X keysym; 0 when the key has none.
    virtual uint32_t VirtualKeyOfKeySym(unsigned long keysym) = 0;
    // Key data in the key-message form for a key pressed (X keycode and keysym): keycode − 8
    // in bits 16-23, bit 24 for an extended key, a repeat count of 1.
    virtual uint32_t KeyDataOfKey(unsigned keycode, unsigned long keysym) = 0;
    // The key's name for key data of that form; empty when unknown.
    virtual std::string KeyNameOfKeyData(uint32_t keyData) = 0;
    // The name of a virtual key; empty when unknown.
    virtual std::string KeyNameOfVirtualKey(uint32_t vk) = 0;
    // The main dialog's window (owner of dialogs, minimised during a selection); may be null.
    virtual QWidget* MainDialog() = 0;
    // A message box of the main dialog.
    virtual void ShowMessage(const std::string& text) = 0;
    // The screen notes, told every new area; null when there are none.
    virtual NotesFollower* Notes() { return nullptr; }
};
