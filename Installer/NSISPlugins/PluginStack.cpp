#include "Installer/NSISPlugins/PluginStack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

PluginStack g_PluginStack;

void PluginStack::TakeOver(int stringSize, char* variables, StackEntry** stackTop) {
    // A string size above the plug-in's buffers would let the engine's texts overrun them;
    // an engine never uses one, so clamp rather than trust it.
    stringSize_ = std::clamp(stringSize, 1, kPluginTextSize);
    variables_ = variables;
    stackTop_ = stackTop;
}

int PluginStack::PopStackString(char* buffer) {
    if (!stackTop_ || !*stackTop_) return 1;
    StackEntry* top = *stackTop_;
    // The engine's text field is stringSize bytes; never read past it even when unterminated.
    size_t length = strnlen(top->text, static_cast<size_t>(stringSize_));
    length = std::min(length, static_cast<size_t>(kPluginTextSize - 1));
    std::memcpy(buffer, top->text, length);
    buffer[length] = '\0';
    *stackTop_ = top->next;
    std::free(top);
    return 0;
}

bool PluginStack::Pop(std::string& value) {
    char buffer[kPluginTextSize];
    if (PopStackString(buffer) != 0) return false;
    value = buffer;
    return true;
}

void PluginStack::PushStackString(const std::string& text) {
    if (!stackTop_) return;
    auto* entry = static_cast<StackEntry*>(std::calloc(1, kStackTextOffset + static_cast<size_t>(stringSize_)));
    if (!entry) return;
    size_t length = std::min(text.size(), static_cast<size_t>(stringSize_ - 1));
    std::memcpy(entry->text, text.data(), length);
    entry->next = *stackTop_;
    *stackTop_ = entry;
}
