#include "app/model/CameraList.h"

#include <algorithm>
#include <cctype>

#include "app/Utilities.h"

namespace {

// "<base> #N" with N a decimal number, as the enumeration numbers a repeated name.
bool IsNumberedName(const std::string& name, const std::string& base) {
    size_t mark = name.rfind(" #");
    if (mark == std::string::npos || mark + 2 == name.size()) return false;
    bool digits = std::all_of(name.begin() + static_cast<ptrdiff_t>(mark) + 2, name.end(),
                              [](unsigned char c) { return std::isdigit(c); });
    return digits && SameTextIgnoringCase(name.substr(0, mark), base);
}

}  // namespace

void CCameraList::RemoveCameraName(const std::string& name) {
    if (name.empty()) return;
    std::erase_if(devices_, [&](const VideoInputDevice& device) {
        return SameTextIgnoringCase(device.name, name) || IsNumberedName(device.name, name);
    });
}

HResult CCameraList::GetCameraName(int index, std::string& name) const {
    const VideoInputDevice* device = GetDevice(index);
    if (!device) return kInvalidArg;
    name = device->name;
    return kOk;
}

HResult CCameraList::FindCamera(const std::string& name, int& index) const {
    auto found = std::find_if(devices_.begin(), devices_.end(),
                              [&](const VideoInputDevice& device) { return device.name == name; });
    index = found == devices_.end() ? -1 : static_cast<int>(found - devices_.begin());
    return index < 0 ? kFail : kOk;
}

const VideoInputDevice* CCameraList::GetDevice(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &devices_[static_cast<size_t>(index)];
}
