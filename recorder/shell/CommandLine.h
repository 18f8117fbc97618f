#pragma once
// The recorder's command line: the switch search of the hand-over (`FindSwitch`) and the
// switch loop of a new run, which shapes the settings and the run. Arguments exclude the
// program's own name. Numbers are checked: whole decimals in the range the settings table
// allows ("-f" a finite rate above 0, "-hw" an existing window); a refused number, like an
// unknown switch, gives a line naming the argument and leaves the setting as it was.
// The user-interface thread (the settings are written).
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "recorder/settings/RecorderSettings.h"

struct RunSwitches {
    bool recordAtStart = false;
    bool closeAfterRecording = false;
    bool startHidden = false;
    bool regOnly = false;
    std::array<bool, 10> hiddenTabs{};
    unsigned long areaWindow = 0;  // "-hw": an existing window whose rectangle becomes the area
};

class CommandLine {
public:
    using Log = std::function<void(const std::string& line)>;
    // Whether a decimal window id names an existing window, and its rectangle (x, y, w, h).
    using WindowRect = std::function<bool(unsigned long window, int rect[4])>;

    // 1-based index of the first argument that begins with `switchText` and does not go on
    // with a letter; 0 when none.
    static int FindSwitch(const std::vector<std::string>& args, const std::string& switchText);
    // The switch loop of a new run: prefix comparison in the table's order, first match wins.
    static RunSwitches ApplyRunSwitches(const std::vector<std::string>& args, RecorderSettings& settings,
                                        const Log& log, const WindowRect& windowRect = {});
    // A whole decimal number in [minimum, maximum]; false otherwise.
    static bool ParseWhole(const std::string& text, long long minimum, long long maximum, long long& value);
    // "-newwin" with "-start": it records as "-rec" does, a run of its own included.
    static bool NewwinStart(const std::vector<std::string>& args);
    // True for the switches the hand-over and the remote control read (ignored by the run).
    static bool IsHandOverSwitch(const std::string& argument);
    // "--help" or "-help" anywhere: the program prints `Usage` on standard output and ends with 0.
    static bool AsksForHelp(const std::vector<std::string>& args);
    static std::string Usage();
    // "-a" names its file from the folder the program was started in: the file argument after
    // it (the first that does not begin with "-") becomes absolute against `folder`, before
    // the run stores it or the hand-over passes it on.
    static void ResolveFileNames(std::vector<std::string>& args, const std::string& folder);
};
