#include "effects/EffectClock.h"

#include <chrono>
#include <ctime>

EffectClock EffectClock::System() {
    return {[] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
            [] { return int64_t(std::time(nullptr)); }};
}
