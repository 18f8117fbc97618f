#pragma once
// What the hook library handed to the test program's Zorvex2PostHookMessage.
#include <cstdint>
#include <vector>

#include "platform/Guarded.h"

struct PostedHookMessage {
    uint64_t window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t modifiers;
};

extern Guarded<std::vector<PostedHookMessage>> gHookMessages;
