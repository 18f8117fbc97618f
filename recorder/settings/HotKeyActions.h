#pragma once
// The four global hot keys (start/stop, pause/resume, single frame, panning on/off) and the
// one rule they keep: one key, one action. A key and modifiers another action holds would
// start both actions at one press (given to start and pause, one press started a take and
// paused it at once, and no file was ever written). The hot-key page refuses such a key with
// a message; the settings store refuses it, read from the option file or the registry, with a
// log line, keeping the keys the actions held. The user-interface thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "recorder/settings/RecorderSettings.h"

class HotKeyActions {
public:
    static constexpr int kCount = 4;

    // An action's three settings, its name as a log line gives it, and the names of its key
    // and modifier settings.
    struct Action {
        const char* name;
        const char* keySetting;
        const char* modSetting;
        std::atomic<int32_t> RecorderSettings::* key;
        std::atomic<int32_t> RecorderSettings::* mod;
        std::string RecorderSettings::* description;
    };
    static const std::array<Action, kCount>& All();

    // The other action (0 to 3) that holds `virtualKey` with `modifiers`, -1 when none does
    // (or the key is 0, which is no hot key).
    static int HeldByAnother(const RecorderSettings& settings, int action, uint32_t virtualKey, uint32_t modifiers);

    // What the four actions hold, to be kept by a read that refuses a clash.
    struct Held {
        int32_t key[kCount];
        int32_t mod[kCount];
        std::string description[kCount];
    };
    static Held Take(const RecorderSettings& settings);
    // After a read over `before`: each action whose key or modifiers changed to those another
    // action holds gets back what it held (key, modifiers and description), and `log` is told
    // why. Of two actions read with the same new key, the first keeps it.
    static void RefuseClashes(RecorderSettings& settings, const Held& before,
                              const std::function<void(const std::string&)>& log);
};
