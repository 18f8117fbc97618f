#pragma once
// Drives the X server from a second thread while the test's thread runs a selection loop:
// xdotool commands, each after a pause and, where a step says so, once the state it needs
// holds. A state that does not come within kAwaitLimit fails the test, naming what was
// awaited, ends the script and calls its give-up action, which ends whatever loop the test's
// thread runs. Joined when the object goes.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class XdoScript {
public:
    static constexpr std::chrono::seconds kAwaitLimit{30};

    // A state the script waits for; `holds` is called on the script's thread.
    struct Await {
        std::string what;
        std::function<bool()> holds;
    };
    struct Step {
        int pauseMs;
        std::vector<std::string> arguments;  // after "xdotool"; none: the step only waits
        Await await = {};                    // before the pause
    };
    // `giveUp` runs on the script's thread when an awaited state did not come.
    explicit XdoScript(std::vector<Step> steps, std::function<void()> giveUp = {});
    ~XdoScript();
    XdoScript(const XdoScript&) = delete;
    XdoScript& operator=(const XdoScript&) = delete;

private:
    std::thread thread_;
};

// A click at (x, y) after `pauseMs`, as steps.
std::vector<XdoScript::Step> ClickAt(int pauseMs, int x, int y, int button = 1);
// A step that waits until `holds` gives true.
XdoScript::Step AwaitState(std::string what, std::function<bool()> holds);
