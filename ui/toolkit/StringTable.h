#pragma once
// The program's texts by number: the markup's "string" tags and the message box's own texts
// (9001-9020) read them here. Texts are registered while the program starts; a number
// without a text reads as an empty text. GUI thread.
#include <cstdint>

#include <QString>

class StringTable {
public:
    // Sets the text of a number (a second registration replaces the first).
    static void Register(int64_t id, const QString& text);
    // The text of a number; empty when none was registered.
    static QString Get(int64_t id);
    // Forgets a number's text.
    static void Remove(int64_t id);
};
