#pragma once
// Drives the X server from a second thread while the test's thread runs a selection loop:
// xdotool commands, each after a pause. Joined when the object goes.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class XdoScript {
public:
    struct Step {
        int pauseMs;
        std::vector<std::string> arguments;  // after "xdotool"
    };
    explicit XdoScript(std::vector<Step> steps);
    ~XdoScript();
    XdoScript(const XdoScript&) = delete;
    XdoScript& operator=(const XdoScript&) = delete;

private:
    std::thread thread_;
};

// A click at (x, y) after `pauseMs`, as steps.
std::vector<XdoScript::Step> ClickAt(int pauseMs, int x, int y, int button = 1);
