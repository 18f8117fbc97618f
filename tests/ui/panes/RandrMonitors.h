#pragma once
// Monitors of the test's own on the running X server, set through RandR as a person does with
// "xrandr --setmonitor", and taken away again when the object goes.
#include <string>
#include <vector>

#include "platform/RectLTRB.h"

class RandrMonitors {
public:
    explicit RandrMonitors(const std::vector<RectLTRB>& monitors);
    ~RandrMonitors();
    RandrMonitors(const RandrMonitors&) = delete;
    RandrMonitors& operator=(const RandrMonitors&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The active monitors as RandR lists them now: "WxH+X+Y" each, space-separated.
    std::string Reported() const;

private:
    void* display_ = nullptr;
    std::vector<std::string> names_;
};
