#include "app/CommandLine.h"

namespace {

bool IsOption(const std::string& argument, const char* name) {
    return argument == std::string("--") + name || argument == std::string("-") + name;
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (arguments.size() < 2) return line;
    const std::string& option = arguments[1];
    if (arguments.size() == 4 && IsOption(option, "compile")) {
        line.mode = Mode::Compile;
        line.source = arguments[2];
        line.target = arguments[3];
    } else if (arguments.size() == 2 && IsOption(option, "silent")) {
        line.mode = Mode::Silent;
    } else if (arguments.size() == 3 && IsOption(option, "effect")) {
        line.mode = Mode::Effect;
        line.package = arguments[2];
    }
    return line;
}
