#pragma once
// A V4L2 camera's control table as a driver answers it through the ioctl seam, with the
// values last set; for the controls' and the camera dialog's tests.
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/v4l2/V4l2Io.h"

namespace testsupport {

// A camera's control table as a driver answers it, with the values last set.
class FakeCamera : public IV4l2Io {
public:
    struct Item {
        v4l2_queryctrl query;
        std::map<uint32_t, std::string> menu;  // index -> label (or number for integer menus)
    };

    void Add(uint32_t id, uint32_t type, const char* name, int32_t minimum, int32_t maximum, int32_t step,
             int32_t value, uint32_t flags = 0, std::map<uint32_t, std::string> menu = {}) {
        v4l2_queryctrl query{};
        query.id = id;
        query.type = type;
        // A name of the full 32 bytes has no NUL, as drivers hand it over.
        std::memcpy(query.name, name, std::min(std::strlen(name), sizeof(query.name)));
        query.minimum = minimum;
        query.maximum = maximum;
        query.step = step;
        query.default_value = value;
        query.flags = flags;
        items[id] = {query, std::move(menu)};
        values[id] = value;
    }

    int Ioctl(unsigned long request, void* argument) override {
        if (request == VIDIOC_QUERYCTRL) return QueryControl(*static_cast<v4l2_queryctrl*>(argument));
        if (request == VIDIOC_QUERYMENU) return QueryMenu(*static_cast<v4l2_querymenu*>(argument));
        auto* control = static_cast<v4l2_control*>(argument);
        if (!values.count(control->id)) return Refuse(EINVAL);
        if (request == VIDIOC_G_CTRL) {
            control->value = values[control->id];
            return 0;
        }
        if (request != VIDIOC_S_CTRL) return Refuse(ENOTTY);
        if (auto refusal = refusals.find(control->id); refusal != refusals.end()) return Refuse(refusal->second);
        values[control->id] = control->value;
        ++sets[control->id];
        if (afterSet) afterSet(control->id, control->value);
        return 0;
    }

    // Sets flags on or off, as a driver does when one control makes another (in)active.
    void SetFlag(uint32_t id, uint32_t flag, bool on) {
        uint32_t& flags = items.at(id).query.flags;
        flags = on ? (flags | flag) : (flags & ~flag);
    }

    std::map<uint32_t, Item> items;
    std::map<uint32_t, int32_t> values;
    // How many sets of each control the device took.
    std::map<uint32_t, int> sets;
    // Controls whose sets the device refuses, with the errno it gives.
    std::map<uint32_t, int> refusals;
    // Runs after every set the device took (dependent controls).
    std::function<void(uint32_t id, int32_t value)> afterSet;

private:
    static int Refuse(int error) {
        errno = error;
        return -1;
    }
    int QueryControl(v4l2_queryctrl& query) {
        if (!(query.id & V4L2_CTRL_FLAG_NEXT_CTRL)) return Refuse(ENOTTY);
        auto next = items.upper_bound(query.id & ~V4L2_CTRL_FLAG_NEXT_CTRL);
        if (next == items.end()) return Refuse(EINVAL);
        query = next->second.query;
        return 0;
    }
    int QueryMenu(v4l2_querymenu& item) {
        auto found = items.find(item.id);
        if (found == items.end() || !found->second.menu.count(item.index)) return Refuse(EINVAL);
        const std::string& label = found->second.menu.at(item.index);
        if (found->second.query.type == V4L2_CTRL_TYPE_INTEGER_MENU)
            item.value = std::stoll(label);
        else
            std::memcpy(item.name, label.c_str(), std::min(label.size(), sizeof(item.name)));
        return 0;
    }
};

}  // namespace testsupport
