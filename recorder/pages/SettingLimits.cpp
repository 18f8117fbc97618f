#include "recorder/pages/SettingLimits.h"

#include <cmath>

#include "recorder/avi/AviFormat.h"
#include "recorder/capture/VideoCompressor.h"

namespace {

const SettingLimit kLimits[] = {
    {"Width", 1, 32767, false, "The width and the height must be from 1 to 32767."},
    {"Height", 1, 32767, false, "The width and the height must be from 1 to 32767."},
    {"FPS", 0, 1000, true, "Enter a rate above 0 and at most 1000 frames a second."},
    {"FPSPlay", 0, 1000, true, "Enter a rate above 0 and at most 1000 frames a second."},
    {"Compress", 0, 100, false, "Enter a quality from 0 to 100."},
    {"KeyFrames", 0, 32767, false, "Enter a key frame distance from 0 to 32767."},
    {"CursFrame", 1, 100, false, "Enter a number from 1 to 100."},
    {"StarSize", 4, 32, false, "Enter a mark size from 4 to 32."},
    {"ClickVolume", 0, 100, false, "Enter a click volume from 0 to 100."},
};

}  // namespace

const SettingLimit* SettingLimits::Of(const std::string& setting) {
    for (const SettingLimit& limit : kLimits)
        if (setting == limit.setting) return &limit;
    return nullptr;
}

bool SettingLimits::Accepts(const std::string& setting, double value) {
    if (!std::isfinite(value)) return false;
    const SettingLimit* limit = Of(setting);
    if (!limit) return true;
    if (value > limit->maximum) return false;
    return limit->aboveMinimum ? value > limit->minimum : value >= limit->minimum;
}

std::string SettingLimits::Message(const std::string& setting) {
    const SettingLimit* limit = Of(setting);
    return limit ? limit->message : std::string();
}

bool SettingLimits::CompressorKnown(uint32_t code) {
    return code == 0 || code == avi::FourCC("DIB ") || VideoCompressor::Known(code);
}
