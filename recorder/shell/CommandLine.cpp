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

bool CommandLine::NewwinStart(const std::vector<std::string>& args) {
    return FindSwitch(args, "-newwin") != 0 && FindSwitch(args, "-start") != 0;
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

bool CommandLine::AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& argument : args)
        if (argument == "--help" || argument == "-help") return true;
    return false;
}

std::string CommandLine::Usage() {
    return R"(Usage: zorvex2 [switch...]
Records a rectangle of the X11 desktop into an AVI file. With a recorder running, a start
hands its command to it and ends; otherwise it becomes the recorder.

A new run (a number follows its switch without a space: -x100):
  -x<n> -y<n> -w<n> -h<n>  the area's left, top, width and height in pixels
  -f<rate>         frames a second (a fraction is allowed)
  -k<n>            a key frame every n frames
  -a FILE          the file to record into (a relative name: from the current folder)
  -i+ -i-          number the files (clip0001.avi, ...) or not
  -s+ -s-          record sound or not
  -rec             record at once
  -recx            record at once and end when the recording stops; exit 1 when it
                   cannot record (a recorder running already included)
  -hidden          run without showing the window
  -nocursor        leave the cursor out
  -hw<window>      the area of that X window (its decimal id)
  -t<digit>        hide that tab (0 to 9) of the window
  -regonly         write the session bus's service file for the recorder and end
  -initfrom FILE   (first) run on an option file instead of the stored settings

To the running recorder:
  -rec             an idle recorder records (-a, -i+/-i-, -s+/-s- go along) and the
                   command returns once the take has its first picture; a recorder
                   finishing its last take records once that file is whole; a recording
                   one pauses, a paused one resumes
  -stop            stop the recording and return once the take is whole in its file (an
                   idle recorder plays its file)
  -pause -resume   pause or resume the recording
  -exit            end the recorder, returning once its take is whole in its file
  -na              leave its window where it is (a start without these brings it forward)
  -hwx<n> -hwy<n>  with -rec, -w and -h: an area within a web browser's page
  -getstat         exit with its state: 0 none, 1 idle, 2 recording (also while a
                   stopped take is finished), 3 paused, 4 it does not answer
  -newwin          hand nothing over: with -start, -stop, -pause, -resume, -hide, -show,
                   -minimize, -restore or -exit steer the running recorder, else start a
                   second one (it takes the bus name when the first ends); -newwin -start
                   is -rec, also with no recorder running

One-shot (the first argument):
  -install [FOLDER]  install for this user (unattended into FOLDER)
  -uninstall       remove the installation
  -dumpopts        write the settings into $XDG_CONFIG_HOME/Zorvex2/Zorvex2.ini
  -readopts        read the settings from the option file (that one, else Zorvex2.ini
                   beside the program)

The compressor: the session bus property Compressor of Zorvex2.Application at
/Application (MSVC, CRAM, MJPG, XVID, FMP4, H264, FFV1, HFYU, or "DIB " for none), kept
for later runs; or a line in an -initfrom option file, the code as a little-endian
number: "Compressor"  1196444237 is MJPG.

  --help -help     this text

Exit codes: 0 done; 1 not done (the reason on standard error): no recorder running for
-stop, -pause, -resume or -exit, a recorder that does not answer (5 s a call, a minute for
a take to finish, two for -rec's take to record), a take that could not be finished or did
not start, -pause or -resume while the last take is finished, a -recx or hidden run whose
take failed. -getstat: the state (0-3), or 4 when the recorder does not answer (it waits at
most 25 s: 20 s for a recorder still starting, then 5 s for its answer).
)";
}

void CommandLine::ResolveFileNames(std::vector<std::string>& args, const std::string& folder) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-a") continue;
        size_t file = i + 1;
        while (file < args.size() && args[file].rfind('-', 0) == 0) ++file;
        if (file == args.size()) return;
        std::string& name = args[file];
        if (!name.empty() && name[0] != '/') name = folder + "/" + name;
        i = file;
    }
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
    if (NewwinStart(args)) run.recordAtStart = true;
    return run;
}
