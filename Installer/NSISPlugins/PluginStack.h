#pragma once
// The installer engine's string stack, as the plug-in's stack exports receive it: a linked
// list of entries, each a pointer to the next entry followed by a NUL-terminated text in a
// field of `stringSize` bytes. Entries are allocated and freed with malloc/free by the
// engine and the plug-in alike. The engine calls the exports one at a time on its own
// thread, so the module-wide hand-over below has no lock.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

struct StackEntry {
    StackEntry* next;
    char text[1];  // really `stringSize` bytes
};

constexpr size_t kStackTextOffset = offsetof(StackEntry, text);
static_assert(kStackTextOffset == 8, "the engine lays the text out 8 bytes into an entry");

// The text of an entry, never read past its field of `stringSize` bytes even when unterminated.
// Inline, as the engine's stand-in reads and fills entries without linking the plug-in's code.
inline std::string EntryText(const StackEntry& entry, int stringSize) {
    return std::string(entry.text, strnlen(entry.text, static_cast<size_t>(std::max(stringSize, 0))));
}

// Replaces the text of an entry by at most stringSize − 1 bytes of `text`, terminated;
// nothing with a string size that cannot hold a text.
inline void SetEntryText(StackEntry& entry, int stringSize, std::string_view text) {
    if (stringSize < 1) return;
    size_t length = std::min(text.size(), static_cast<size_t>(stringSize - 1));
    std::memcpy(entry.text, text.data(), length);
    entry.text[length] = '\0';
}

// The size of the fixed text buffers callers of PopStackString hand in. Values themselves are
// taken whole (Pop), so no buffer is smaller than the engine's string size.
constexpr int kPluginTextSize = 1024;

class PluginStack {
public:
    // Takes over the engine's hand-over at the start of a stack export. The string size is
    // kept as given: entries pushed must be as large as the engine's own, since the engine
    // writes texts of up to that size into them (Exch does).
    void TakeOver(int stringSize, char* variables, StackEntry** stackTop);

    bool HasStack() const { return stackTop_ != nullptr; }
    int StringSize() const { return stringSize_; }
    StackEntry** Top() const { return stackTop_; }

    // Copies the top text into `buffer` (kPluginTextSize bytes, so at most 1023 characters),
    // unlinks and frees the entry and returns 0; returns 1 and leaves the buffer unchanged
    // when there is nothing to pop.
    int PopStackString(char* buffer);
    // Pops the whole top text (up to the string size); false when the stack is empty.
    bool Pop(std::string& value);
    // Pushes an entry of the engine's string size holding at most stringSize − 1 bytes of
    // `text`; nothing without a stack or with a string size that cannot hold a text.
    void PushStackString(const std::string& text);

private:
    int stringSize_ = 0;
    char* variables_ = nullptr;  // kept as the engine handed it over; never read
    StackEntry** stackTop_ = nullptr;
};

extern PluginStack g_PluginStack;
