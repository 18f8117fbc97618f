// The pages' limits and the stored settings' table agree: a number a page takes is never
// refused when read back, and one it refuses is never taken from an option file.
#include <gtest/gtest.h>

#include <cmath>

#include "recorder/pages/SettingLimits.h"
#include "recorder/settings/SettingsTable.h"

TEST(SettingLimitsTest, ThePagesAndTheStoredSettingsAcceptTheSameNumbers) {
    for (const char* name : {"Width", "Height", "FPS", "FPSPlay", "Compress", "KeyFrames", "CursFrame", "StarSize",
                             "ClickVolume"}) {
        const SettingLimit* limit = SettingLimits::Of(name);
        const SettingDefinition* entry = SettingsTable::Find(name);
        ASSERT_TRUE(limit && entry) << name;
        // Rates are stored as frames a second × 1000: their step is a thousandth.
        const double scale = entry->kind == SettingKind::Fps ? 1000 : 1, step = 1 / scale;
        for (const double value : {limit->minimum - step, limit->minimum, limit->minimum + step, limit->maximum,
                                   limit->maximum + step}) {
            const int64_t stored = std::llround(value * scale);
            EXPECT_EQ(SettingLimits::Accepts(name, value), SettingsTable::Accepts(*entry, stored))
                << name << " " << value;
        }
    }
}
