#pragma once
// The controls of one V4L2 camera (brightness, exposure, white balance, ...) as the camera
// properties dialog shows them, read and set through the device.
//
// Threads: one thread at a time (the GUI thread).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/v4l2/V4l2Io.h"

struct V4l2Control {
    enum class Type { Integer, Boolean, Menu, IntegerMenu, Button, Integer64, Other };

    uint32_t id = 0;
    std::string name;
    Type type = Type::Other;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    int32_t value = 0;     // current value; 0 for buttons and controls that cannot be read
    bool readOnly = false;
    bool inactive = false;  // depends on another control (manual exposure while auto is on)
    // The choices of a menu: (value, label); values the driver skips are left out. An
    // integer menu's label is its number.
    std::vector<std::pair<int32_t, std::string>> menu;
};

class V4l2Controls {
public:
    V4l2Controls() = default;
    explicit V4l2Controls(std::unique_ptr<IV4l2Io> device) : device_(std::move(device)) {}

    // Opens a device node; false with Error() set when that fails.
    bool Open(const std::string& devicePath);
    bool IsOpen() const { return device_ != nullptr; }
    const std::string& Error() const { return error_; }

    // Every control the device offers, in the device's order, with its current value.
    // Disabled controls and class headings are left out.
    std::vector<V4l2Control> List();
    bool Get(uint32_t id, int32_t& value);
    // Sets a control, the value first brought into its range and onto its step. false for a
    // read-only control or when the device refuses (Error() tells why).
    bool Set(const V4l2Control& control, int32_t value);

    // The value a control can take that is nearest to `value`.
    static int32_t Fit(const V4l2Control& control, int32_t value);

private:
    void ReadMenu(V4l2Control& control, bool integerMenu);
    bool Fail(const std::string& what);

    std::unique_ptr<IV4l2Io> device_;
    std::string error_;
};
