#include "vcam/VcamOptions.h"

#include <cstdio>

#include "pipeline/FileMapping.h"

namespace {

constexpr int kMaxSide = 4096;

bool ParseSize(const std::string& text, int& width, int& height) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &consumed) != 2) return false;
    return consumed == static_cast<int>(text.size());
}

bool ParseCount(const std::string& text, int& count) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%d%n", &count, &consumed) != 1) return false;
    return consumed == static_cast<int>(text.size()) && count > 0;
}

}  // namespace

const char* VcamOptions::Usage() {
    return "Usage: pelzora-vcam [--device /dev/videoN] [--size WxH]\n"
           "       pelzora-vcam --pipewire [--size WxH]\n"
           "       pelzora-vcam --output FILE.y4m [--frames N] [--size WxH]\n"
           "Feeds Pelzora's output to a v4l2loopback device (the first one unless --device is\n"
           "given), to a PipeWire camera, or to a Y4M file. The size defaults to 1280x720.\n";
}

std::optional<VcamOptions> VcamOptions::Parse(const std::vector<std::string>& arguments, std::string& error) {
    VcamOptions options;
    options.channel = kFileMappingName;
    bool targetChosen = false;
    auto chooseTarget = [&](Target target) {
        if (targetChosen && options.target != target) {
            error = "--device, --pipewire and --output exclude each other";
            return false;
        }
        options.target = target;
        targetChosen = true;
        return true;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--pipewire") {
            if (!chooseTarget(Target::PipeWire)) return std::nullopt;
        } else if (argument == "--device" && hasValue) {
            if (!chooseTarget(Target::Loopback)) return std::nullopt;
            options.device = arguments[++i];
        } else if (argument == "--output" && hasValue) {
            if (!chooseTarget(Target::File)) return std::nullopt;
            options.output = arguments[++i];
        } else if (argument == "--frames" && hasValue) {
            if (!ParseCount(arguments[++i], options.frames)) {
                error = "--frames needs a positive number";
                return std::nullopt;
            }
        } else if (argument == "--size" && hasValue) {
            if (!ParseSize(arguments[++i], options.width, options.height) || options.width < 2 ||
                options.height < 2 || options.width > kMaxSide || options.height > kMaxSide || (options.width & 1)) {
                error = "--size needs WxH with an even width from 2 to 4096 and a height from 2 to 4096";
                return std::nullopt;
            }
        } else if (argument == "--channel" && hasValue) {
            options.channel = arguments[++i];
            if (options.channel.empty() || options.channel.find('/') != std::string::npos) {
                error = "--channel needs a name without '/'";
                return std::nullopt;
            }
        } else {
            error = "unknown or incomplete argument: " + argument;
            return std::nullopt;
        }
    }
    if (options.frames > 0 && options.target != Target::File) {
        error = "--frames goes with --output";
        return std::nullopt;
    }
    return options;
}
