#include "recorder/settings/HotKeyActions.h"

namespace {

using S = RecorderSettings;

bool Holds(const RecorderSettings& settings, const HotKeyActions::Action& action, uint32_t virtualKey,
           uint32_t modifiers) {
    return uint32_t((settings.*action.key).load()) == virtualKey && uint32_t((settings.*action.mod).load()) == modifiers;
}

}  // namespace

const std::array<HotKeyActions::Action, HotKeyActions::kCount>& HotKeyActions::All() {
    static const std::array<Action, kCount> actions = {{
        {"start / stop", "Start Key", "Start Mod", &S::StartKey, &S::StartMod, &S::StartDesc},
        {"pause / resume", "Pause Key", "Pause Mod", &S::PauseKey, &S::PauseMod, &S::PauseDesc},
        {"single frame", "SingleShot Key", "SingleShot Mod", &S::SingleShotKey, &S::SingleShotMod, &S::SingleShotDesc},
        {"panning on / off", "LockPan Key", "LockPan Mod", &S::LockPanKey, &S::LockPanMod, &S::LockPanDesc},
    }};
    return actions;
}

int HotKeyActions::HeldByAnother(const RecorderSettings& settings, int action, uint32_t virtualKey,
                                 uint32_t modifiers) {
    if (virtualKey == 0) return -1;
    for (int other = 0; other < kCount; ++other)
        if (other != action && Holds(settings, All()[size_t(other)], virtualKey, modifiers)) return other;
    return -1;
}

HotKeyActions::Held HotKeyActions::Take(const RecorderSettings& settings) {
    Held held;
    for (int i = 0; i < kCount; ++i) {
        const Action& action = All()[size_t(i)];
        held.key[i] = settings.*action.key;
        held.mod[i] = settings.*action.mod;
        held.description[i] = settings.*action.description;
    }
    return held;
}

void HotKeyActions::RefuseClashes(RecorderSettings& settings, const Held& before,
                                  const std::function<void(const std::string&)>& log) {
    auto changed = [&](int i) {
        const Action& action = All()[size_t(i)];
        return settings.*action.key != before.key[i] || settings.*action.mod != before.mod[i];
    };
    // A refused action gets its old key back, which a later one may have been read with: the
    // check goes round until nothing changes.
    for (bool refused = true; refused;) {
        refused = false;
        for (int i = 0; i < kCount; ++i) {
            if (!changed(i)) continue;
            const Action& action = All()[size_t(i)];
            const uint32_t key = uint32_t((settings.*action.key).load());
            const uint32_t mod = uint32_t((settings.*action.mod).load());
            if (key == 0) continue;
            for (int other = 0; other < kCount; ++other) {
                // Of two actions read with the same new key, the first keeps it.
                if (other == i || !Holds(settings, All()[size_t(other)], key, mod) || (changed(other) && other > i))
                    continue;
                if (log) {
                    const std::string& kept = before.description[i];
                    log(std::string("refused \"") + action.keySetting + "\" " + std::to_string(key) + " with \"" +
                        action.modSetting + "\" " + std::to_string(mod) + ": that hot key is " +
                        All()[size_t(other)].name + "'s; " + action.name + " keeps " +
                        (kept.empty() ? std::string("its own") : kept));
                }
                settings.*action.key = before.key[i];
                settings.*action.mod = before.mod[i];
                settings.*action.description = before.description[i];
                refused = true;
                break;
            }
        }
    }
}
