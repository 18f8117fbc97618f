#pragma once
// The command line of pelzora-vcam.
#include <optional>
#include <string>
#include <vector>

struct VcamOptions {
    enum class Target { Loopback, PipeWire, File };

    Target target = Target::Loopback;
    std::string device;   // --device /dev/videoN; empty: the first loopback output device
    std::string output;   // --output FILE.y4m
    int frames = 0;       // --frames N: stop after N frames (0: run until stopped)
    int width = 1280;     // --size WxH, the device's size
    int height = 720;
    std::string channel;  // --channel NAME: a channel other than the program's (tests)
    bool help = false;

    static const char* Usage();
    // Parses the arguments after the program name; nullopt with `error` set when they are
    // not valid.
    static std::optional<VcamOptions> Parse(const std::vector<std::string>& arguments, std::string& error);
};
