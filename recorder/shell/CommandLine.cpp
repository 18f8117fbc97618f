#include "recorder/shell/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "recorder/settings/SettingsTable.h"

int CommandLine::FindSwitch(const std::vector<std::string>& args, const std::string& switchText) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        if (argument.compare(0, switchText.size(), switchText) != 0) continue;
        if (argument.size() > switchText.size() && std::isalpha(static_cast<unsigned char>(argument[switchText.size()])))
            continue;
        return int(i) + 1;
    }
    return 0;
}

bool CommandLine::ParseWhole(const std::string& text, long long minimum, long long maximum, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (parsed < minimum || parsed > maximum) return false;
    value = parsed;
    return true;
}

bool CommandLine::IsHandOverSwitch(const std::string& argument) {
    static const char* const kSwitches[] = {"-getstat", "-install", "-uninstall", "-dumpopts", "-readopts",
                                            "-initfrom", "-newwin", "-na",      "-stop",     "-start",
                                            "-pause",   "-resume",  "-hide",    "-show",     "-minimize",
                                            "-restore", "-exit",    "-Embedding", "-Automation", "-i",
                                            "-s"};
    for (const char* name : kSwitches)
        if (argument == name) return true;
    return false;
}

namespace {

struct Context {
    const std::vector<std::string>& args;
    RecorderSettings& settings;
    const CommandLine::Log& log;
    void Refuse(const std::string& argument, const char* why) const {
        if (log) log("zorvex2: " + argument + ": " + why + "; ignored");
    }
};

// "-x" n and its kin: the setting's own range from the settings table.
void SetNumber(const Context& context, const std::string& argument, size_t prefix, const char* name) {
    const SettingDefinition* entry = SettingsTable::Find(name);
    long long value = 0;
    const long long minimum = std::max<long long>(entry->minimum, INT32_MIN);
    const long long maximum = std::min<long long>(entry->maximum, INT32_MAX);
    if (!CommandLine::ParseWhole(argument.substr(prefix), minimum, maximum, value)) {
        context.Refuse(argument, "not a whole number in the setting's range");
        return;
    }
    (context.settings.*(entry->number)) = int32_t(value);
}

void SetRate(const Context& context, const std::string& argument) {
    const std::string text = argument.substr(2);
    char* end = nullptr;
    errno = 0;
    const double rate = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(rate) || rate <= 0 || rate > 1000) {
        context.Refuse(argument, "not a frame rate above 0");
        return;
    }
    context.settings.FPS = rate;
    context.settings.FPSPlay = rate;
}

}  // namespace

RunSwitches CommandLine::ApplyRunSwitches(const std::vector<std::string>& args, RecorderSettings& settings,
                                          const Log& log, const WindowRect& windowRect) {
    RunSwitches run;
    const Context context{args, settings, log};
    auto starts = [](const std::string& argument, const char* prefix) { return argument.rfind(prefix, 0) == 0; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (starts(a, "-recx")) {
            run.recordAtStart = run.closeAfterRecording = true;
        } else if (starts(a, "-rec")) {
            run.recordAtStart = true;
        } else if (starts(a, "-hwx") || starts(a, "-hwy")) {
            // Hand-over only (the browser's page offsets).
        } else if (starts(a, "-hw")) {
            long long window = 0;
            int rect[4] = {0, 0, 0, 0};
            if (!ParseWhole(a.substr(3), 1, UINT32_MAX, window) || !windowRect ||
                !windowRect(static_cast<unsigned long>(window), rect)) {
                context.Refuse(a, "not an existing window");
                continue;
            }
            run.areaWindow = static_cast<unsigned long>(window);
            settings.StartX = rect[0];
            settings.StartY = rect[1];
            settings.Width = rect[2];
            settings.Height = rect[3];
        } else if (starts(a, "-hidden")) {
            run.startHidden = true;
        } else if (starts(a, "-x")) {
            SetNumber(context, a, 2, "StartX");
        } else if (starts(a, "-y")) {
            SetNumber(context, a, 2, "StartY");
        } else if (starts(a, "-w")) {
            SetNumber(context, a, 2, "Width");
        } else if (starts(a, "-h")) {
            if (a != "-hide") SetNumber(context, a, 2, "Height");
        } else if (starts(a, "-f")) {
            SetRate(context, a);
        } else if (starts(a, "-a")) {
            if (a != "-a" || i + 1 >= args.size()) {
                if (a != "-a") context.Refuse(a, "unknown switch");
                continue;
            }
            settings.AVIFileName = args[++i];
        } else if (a == "-i+" || a == "-i-") {
            settings.IncFilename = a[2] == '+' ? 1 : 0;
        } else if (a == "-s+" || a == "-s-") {
            settings.RecSound = a[2] == '+' ? 1 : 0;
        } else if (starts(a, "-k")) {
            SetNumber(context, a, 2, "KeyFrames");
        } else if (starts(a, "-nocursor")) {
            settings.RecordCursor = 0;
        } else if (starts(a, "-regonly")) {
            run.regOnly = true;
            break;
        } else if (starts(a, "-t")) {
            if (a.size() == 3 && std::isdigit(static_cast<unsigned char>(a[2]))) run.hiddenTabs[size_t(a[2] - '0')] = true;
            else if (a.size() > 2) context.Refuse(a, "not a tab number 0 to 9");
        } else if (a.rfind('-', 0) == 0 && !IsHandOverSwitch(a)) {
            context.Refuse(a, "unknown switch");
        }
    }
    return run;
}
