#include "Installer/NSISPlugins/PluginStack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

PluginStack g_PluginStack;

void PluginStack::TakeOver(int stringSize, char* variables, StackEntry** stackTop) {
    stringSize_ = stringSize;
    variables_ = variables;
    stackTop_ = stackTop;
}

bool PluginStack::Pop(std::string& value) {
    if (!stackTop_ || !*stackTop_) return false;
    StackEntry* top = *stackTop_;
    value = EntryText(*top, stringSize_);
    *stackTop_ = top->next;
    std::free(top);
    return true;
}

int PluginStack::PopStackString(char* buffer) {
    std::string value;
    if (!Pop(value)) return 1;
    size_t length = std::min(value.size(), static_cast<size_t>(kPluginTextSize - 1));
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return 0;
}

void PluginStack::PushStackString(const std::string& text) {
    if (!stackTop_ || stringSize_ < 1) return;
    auto* entry = static_cast<StackEntry*>(std::calloc(1, kStackTextOffset + static_cast<size_t>(stringSize_)));
    if (!entry) return;
    SetEntryText(*entry, stringSize_, text);
    entry->next = *stackTop_;
    *stackTop_ = entry;
}
