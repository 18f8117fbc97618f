#include "platform/v4l2/V4l2Controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

V4l2Control::Type MapType(uint32_t type) {
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER: return V4l2Control::Type::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN: return V4l2Control::Type::Boolean;
    case V4L2_CTRL_TYPE_MENU: return V4l2Control::Type::Menu;
    case V4L2_CTRL_TYPE_INTEGER_MENU: return V4l2Control::Type::IntegerMenu;
    case V4L2_CTRL_TYPE_BUTTON: return V4l2Control::Type::Button;
    case V4L2_CTRL_TYPE_INTEGER64: return V4l2Control::Type::Integer64;
    default: return V4l2Control::Type::Other;
    }
}

// Driver strings are fixed-size arrays that need not end in a NUL.
template <size_t N>
std::string FixedText(const uint8_t (&text)[N]) {
    const char* begin = reinterpret_cast<const char*>(text);
    return std::string(begin, strnlen(begin, N));
}

bool CanHoldValue(V4l2Control::Type type) {
    return type != V4l2Control::Type::Button && type != V4l2Control::Type::Other;
}

}  // namespace

bool V4l2Controls::Open(const std::string& devicePath) {
    device_ = OpenV4l2Device(devicePath, error_);
    return device_ != nullptr;
}

bool V4l2Controls::Fail(const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    return false;
}

std::vector<V4l2Control> V4l2Controls::List() {
    std::vector<V4l2Control> controls;
    if (!device_) return controls;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (device_->Ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
        const uint32_t id = query.id;
        if (!(query.flags & V4L2_CTRL_FLAG_DISABLED) && query.type != V4L2_CTRL_TYPE_CTRL_CLASS) {
            V4l2Control control;
            control.id = id;
            control.name = FixedText(query.name);
            control.type = MapType(query.type);
            control.minimum = query.minimum;
            control.maximum = query.maximum;
            control.step = query.step > 0 ? query.step : 1;
            control.defaultValue = query.default_value;
            control.readOnly = (query.flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
            control.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
            if (control.type == V4l2Control::Type::Menu || control.type == V4l2Control::Type::IntegerMenu)
                ReadMenu(control, control.type == V4l2Control::Type::IntegerMenu);
            if (CanHoldValue(control.type) && !(query.flags & V4L2_CTRL_FLAG_WRITE_ONLY))
                Get(id, control.value);
            controls.push_back(std::move(control));
        }
        query = v4l2_queryctrl{};
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

void V4l2Controls::ReadMenu(V4l2Control& control, bool integerMenu) {
    for (int32_t index = control.minimum; index <= control.maximum && index >= 0; ++index) {
        v4l2_querymenu item{};
        item.id = control.id;
        item.index = static_cast<uint32_t>(index);
        if (device_->Ioctl(VIDIOC_QUERYMENU, &item) != 0) continue;  // drivers may skip values
        control.menu.emplace_back(index, integerMenu ? std::to_string(item.value) : FixedText(item.name));
        if (index == INT32_MAX) break;
    }
}

bool V4l2Controls::Get(uint32_t id, int32_t& value) {
    if (!device_) return false;
    v4l2_control control{};
    control.id = id;
    if (device_->Ioctl(VIDIOC_G_CTRL, &control) != 0) return Fail("Couldn't read control " + std::to_string(id));
    value = control.value;
    return true;
}

int32_t V4l2Controls::Fit(const V4l2Control& control, int32_t value) {
    if (control.type == V4l2Control::Type::Boolean) return value ? 1 : 0;
    int64_t fitted = std::clamp<int64_t>(value, control.minimum, control.maximum);
    if (control.type == V4l2Control::Type::Menu || control.type == V4l2Control::Type::IntegerMenu) {
        // The listed choice nearest to the value, the lower one on a tie.
        int64_t best = fitted;
        int64_t bestDistance = INT64_MAX;
        for (const auto& [choice, label] : control.menu) {
            int64_t distance = choice > fitted ? choice - fitted : fitted - choice;
            if (distance < bestDistance) {
                best = choice;
                bestDistance = distance;
            }
        }
        return static_cast<int32_t>(best);
    }
    const int64_t step = control.step > 0 ? control.step : 1;
    int64_t steps = (fitted - control.minimum + step / 2) / step;
    fitted = control.minimum + steps * step;
    if (fitted > control.maximum) fitted -= step;
    return static_cast<int32_t>(fitted);
}

bool V4l2Controls::Set(const V4l2Control& control, int32_t value) {
    if (!device_) {
        error_ = "No device is open.";
        return false;
    }
    if (control.readOnly) {
        error_ = "The control " + control.name + " is read-only.";
        return false;
    }
    v4l2_control request{};
    request.id = control.id;
    request.value = Fit(control, value);
    if (device_->Ioctl(VIDIOC_S_CTRL, &request) != 0) return Fail("Couldn't set " + control.name);
    return true;
}
