#pragma once
// Unregisters the global hot keys for its scope and registers them again however the scope
// ends (a dialog or a selection that takes keys of its own). The user-interface thread.
#include "recorder/pages/PageHost.h"

class HotKeysAway {
public:
    explicit HotKeysAway(PageHost& host) : host_(host) { host_.UnregisterHotKeys(); }
    ~HotKeysAway() { host_.RegisterHotKeys(); }
    HotKeysAway(const HotKeysAway&) = delete;
    HotKeysAway& operator=(const HotKeysAway&) = delete;

private:
    PageHost& host_;
};
