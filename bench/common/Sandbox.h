#pragma once
// A home, XDG folders, runtime folder and frame channel of a benchmark's own, set in the
// environment for the programs it starts (the previous values come back when the object
// goes), and the session bus a desktop has (without one, the window system's start would
// launch a bus of its own for every run). A running copy of the program is not disturbed.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/Process.h"

namespace benchcommon {

class Sandbox {
public:
    // `name` tells the benchmark's folders and channel apart from others'.
    explicit Sandbox(const std::string& name);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Channel() const { return channel_; }
    // $XDG_DATA_HOME of the programs started inside.
    std::string DataFolder() const { return root_ + "/data"; }
    // $XDG_STATE_HOME of the programs started inside.
    std::string StateFolder() const { return root_ + "/state"; }
    const std::string& Root() const { return root_; }

private:
    static std::string MemoryRuntimeFolder(const std::string& name);
    void StartSessionBus();
    void Set(const std::string& name, const std::string& value);

    std::string root_;
    std::string runtime_;
    std::string channel_;
    std::unique_ptr<Process> bus_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace benchcommon
