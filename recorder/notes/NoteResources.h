#pragma once
// What the notes take from the recorder's shell: strings and menus of the resource library
// by number, key names and the current AVI file name. The shell fills it at
// start; until then strings and names are empty. User-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recorder/notes/NoteHotKeyField.h"
#include "recorder/notes/NoteMenuItem.h"

class QWidget;

struct NoteResources {
    std::function<std::string(int number)> string;
    // The name of a key as the key hook reports it (virtual key and key data).
    std::function<std::string(unsigned virtualKey, int64_t keyData)> keyName;
    std::function<std::string()> aviFileName;
    // The items of a menu (155: the note context menu).
    std::function<std::vector<NoteMenuItem>(int number)> menu;
    // The hot-key field of the note settings dialog, and the help topic opener.
    std::function<std::unique_ptr<NoteHotKeyField>(QWidget* parent)> makeHotKeyField;
    std::function<void(const std::string& topic)> openHelp;

    std::string String(int number) const { return string ? string(number) : std::string(); }
    std::string KeyName(unsigned vk, int64_t data) const { return keyName ? keyName(vk, data) : std::string(); }
    std::string AviFileName() const { return aviFileName ? aviFileName() : std::string(); }
};
