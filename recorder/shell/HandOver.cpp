#include "recorder/shell/HandOver.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/shell/CommandLine.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/shell/ShellMessages.h"

using namespace shell;

namespace {

registry::RegistryKey StateKey() {
    registry::RegistryKey key;
    key.create(registry::Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State));
    return key;
}

std::optional<int> NoAnswer(const HandOver::Log& log) {
    if (log) log("zorvex2: the running recorder does not answer");
    return 1;
}

// "-stop" ends when the take is in its file, or with 1 and the reason it is not.
int StopAndWait(RunningRecorder& recorder, const HandOver::Log& log) {
    const std::optional<std::string> problem = recorder.Stop();
    if (problem && problem->empty()) return 0;
    if (log)
        log(problem ? "zorvex2: " + *problem
                    : "zorvex2: the running recorder did not report the take finished in its file within " +
                          std::to_string(RunningRecorder::kStopWaitMs / 1000) + " s");
    return 1;
}

// "-stop" to an idle recorder: the failure of a take that ended on its own, if no stop has told
// it yet (1 and the reason); else the file is played, 1 when there is none to play.
int StopIdleAndPlay(RunningRecorder& recorder, const HandOver::Log& log) {
    if (const int stopped = StopAndWait(recorder, log); stopped != 0) return stopped;
    const std::optional<std::string> problem = recorder.Play();
    if (!problem) return *NoAnswer(log);
    if (problem->empty()) return 0;
    if (log) log("zorvex2: " + *problem);
    return 1;
}

// "-exit" waits for the take as "-stop" does (the recorder would finish it before it ends,
// unseen by the script), then ends the recorder; 1 with the reason when the take is not whole.
int ExitAfterTheTake(RunningRecorder& recorder, const HandOver::Log& log) {
    const int stopped = StopAndWait(recorder, log);
    if (!recorder.Command(kCmdExit, 0, false)) return *NoAnswer(log);
    return stopped;
}

// "-rec" and "-start" end once the take records: 1 with the reason when it does not, or when
// it records without all it asked for (its sound), which the captions then tell apart.
int RecordAndWait(RunningRecorder& recorder, const HandOver::Log& log) {
    const std::optional<std::string> problem = recorder.Record();
    if (problem && problem->empty()) return 0;
    if (!log) return 1;
    if (!problem) {
        log("zorvex2: the running recorder did not report the take recording within " +
            std::to_string(RunningRecorder::kRecordWaitMs / 1000) + " s");
        return 1;
    }
    const auto captions = recorder.Captions();
    const bool goesOn = captions && StateFromCaptions(*captions) != 1;
    log((goesOn ? "zorvex2: the take records without all it asked for: " : "zorvex2: the take did not start: ") +
        *problem);
    return 1;
}

// "-pause" to an idle recorder ends once the take it starts paused has begun its file: 1 with
// the reason when it did not start, as "-rec" says it.
int PauseAndWait(RunningRecorder& recorder, const HandOver::Log& log) {
    const std::optional<std::string> problem = recorder.Pause();
    if (!problem) return *NoAnswer(log);
    if (problem->empty()) return 0;
    if (log) log("zorvex2: the take did not start: " + *problem);
    return 1;
}

// The captions call a take being finished recording: whether it is one. nullopt: no answer.
std::optional<bool> IsFinishing(RunningRecorder& recorder, int state) {
    if (state != 2) return false;
    return recorder.Finishing();
}

int NothingTo(const char* what, const HandOver::Log& log) {
    if (log)
        log(std::string("zorvex2: the running recorder is finishing its last take: there is no take to ") + what);
    return 1;
}

// The argument after "-a" that does not begin with "-".
std::optional<std::string> FileAfterA(const std::vector<std::string>& args) {
    const int index = CommandLine::FindSwitch(args, "-a");
    if (index == 0) return std::nullopt;
    for (size_t i = size_t(index); i < args.size(); ++i)
        if (args[i].rfind('-', 0) != 0) return args[i];
    return std::nullopt;
}

// "-i+" / "-s-" and their kin: the third character decides.
std::optional<int> PlusMinus(const std::vector<std::string>& args, const char* prefix) {
    const int index = CommandLine::FindSwitch(args, prefix);
    if (index == 0) return std::nullopt;
    const std::string& argument = args[size_t(index - 1)];
    return argument.size() > 2 && argument[2] == '+' ? 1 : 0;
}

std::optional<long long> NumberAfter(const std::vector<std::string>& args, const char* prefix) {
    const int index = CommandLine::FindSwitch(args, prefix);
    long long value = 0;
    if (index == 0 || !CommandLine::ParseWhole(args[size_t(index - 1)].substr(std::string(prefix).size()), INT32_MIN,
                                               INT32_MAX, value))
        return std::nullopt;
    return value;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The first of `names` the arguments hold; null when none.
const char* FirstOf(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (CommandLine::FindSwitch(args, name)) return name;
    return nullptr;
}

// A second start whose command only a running recorder can carry out, with none running.
bool OnlyForARunningRecorder(const std::vector<std::string>& args) {
    return FirstOf(args, {"-stop", "-pause", "-resume", "-exit"}) != nullptr;
}

// "-recx" records in a run of its own and ends it: a running recorder cannot take that over.
std::optional<int> RecxNotHanded(int state, const HandOver::Log& log) {
    static const char* const kStates[] = {"", "idle", "recording", "paused"};
    if (log)
        log(std::string("zorvex2: a recorder runs already (") + kStates[state >= 1 && state <= 3 ? state : 0] +
            ") and -recx records only in a run of its own: nothing was recorded; -newwin -recx records beside it");
    return 1;
}

void SayUnused(const std::vector<std::string>& args, bool valuesHanded, const HandOver::Log& log) {
    const std::vector<std::string> unused = HandOver::UnusedSwitches(args, valuesHanded);
    if (unused.empty() || !log) return;
    std::string line = "zorvex2: not handed to the running recorder:";
    for (const std::string& argument : unused) line += " " + argument;
    log(line);
}

}  // namespace

std::vector<std::string> HandOver::UnusedSwitches(const std::vector<std::string>& args, bool valuesHanded) {
    const bool areaHanded = valuesHanded && CommandLine::FindSwitch(args, "-hwx") && CommandLine::FindSwitch(args, "-hwy");
    static const char* const kRunOnly[] = {"-recx", "-hidden", "-x", "-y", "-f", "-k", "-nocursor", "-regonly", "-t"};
    std::vector<std::string> unused;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool used = true;
        if (std::any_of(std::begin(kRunOnly), std::end(kRunOnly), [&](const char* name) { return StartsWith(a, name); }))
            used = false;
        else if (StartsWith(a, "-hwx") || StartsWith(a, "-hwy"))
            used = areaHanded;
        else if (StartsWith(a, "-hw"))
            used = false;
        else if (a != "-hide" && (StartsWith(a, "-w") || StartsWith(a, "-h")))
            used = areaHanded;
        else if (a == "-a" || a == "-i+" || a == "-i-" || a == "-s+" || a == "-s-")
            used = valuesHanded;
        if (used) continue;
        unused.push_back(a);
        if (a == "-a" && i + 1 < args.size() && !StartsWith(args[i + 1], "-")) unused.push_back(args[++i]);
    }
    return unused;
}

bool HandOver::AsksARunningRecorder(const std::vector<std::string>& args) {
    return CommandLine::FindSwitch(args, "-getstat") != 0 || OnlyForARunningRecorder(args);
}

bool HandOver::IsLaunchedByBrowser(const std::string& parentName) {
    std::string name = parentName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name.find("iexplore") != std::string::npos || name.find("firefox") != std::string::npos;
}

std::optional<int> HandOver::Run(const std::vector<std::string>& args, RunningRecorder* recorder, int state,
                                 bool launchedByBrowser, const Log& log) {
    if (CommandLine::FindSwitch(args, "-getstat")) {
        StateKey().setDword("Status", uint32_t(state));
        return state;
    }
    if (CommandLine::FindSwitch(args, "-install")) return std::nullopt;
    if (!recorder && OnlyForARunningRecorder(args)) {
        if (log) log("zorvex2: no recorder is running");
        return 1;
    }
    const bool rec = CommandLine::FindSwitch(args, "-rec") != 0;
    if (CommandLine::FindSwitch(args, "-newwin") == 0) {
        (void)launchedByBrowser;  // the browser's window and page offsets go with the area page
        if (!recorder) return std::nullopt;
        if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return StartsWith(a, "-recx"); }))
            return RecxNotHanded(state, log);
        std::optional<bool> finishing = rec ? IsFinishing(*recorder, state) : false;
        if (!finishing) return NoAnswer(log);
        SayUnused(args, rec && (state == 1 || *finishing), log);
        return HandToRunning(args, *recorder, *finishing ? 1 : state, *finishing, rec, log);
    }
    if (!recorder) return std::nullopt;
    const std::optional<int> ended = Remote(args, *recorder, log);
    if (ended) SayUnused(args, false, log);
    return ended;
}

std::optional<int> HandOver::HandToRunning(const std::vector<std::string>& args, RunningRecorder& recorder, int state,
                                           bool finishing, bool rec, const Log& log) {
    if (!rec) {
        if (CommandLine::FindSwitch(args, "-stop")) {
            if (state == 1) return StopIdleAndPlay(recorder, log);
            if (state == 2 || state == 3) return StopAndWait(recorder, log);
        } else if (const char* steer = FirstOf(args, {"-pause", "-resume", "-exit"})) {
            // They steer the running recorder as "-stop" does: as with "-newwin".
            return Remote({steer}, recorder, log);
        } else if (state == 1 && !CommandLine::FindSwitch(args, "-na")) {
            if (!recorder.ShowWindow(kSwRestore)) return NoAnswer(log);
        }
        return 0;
    }
    if (state != 1) return recorder.Command(kCmdPause, 0, false) ? std::optional<int>(0) : NoAnswer(log);
    // The values are the new take's: they go once the last take's file is whole. (Its
    // problem, if any, was told to whoever stopped it.)
    if (finishing && !recorder.Stop()) {
        if (log)
            log("zorvex2: the running recorder did not finish its last take within " +
                std::to_string(RunningRecorder::kStopWaitMs / 1000) + " s: nothing was recorded");
        return 1;
    }
    registry::RegistryKey key = StateKey();
    auto reread = [&](uint64_t group) { return recorder.Command(kCmdReadState, group, true); };
    if (auto file = FileAfterA(args)) {
        key.setString("AVIFileName", *file);
        if (!reread(1)) return NoAnswer(log);
    }
    if (auto value = PlusMinus(args, "-i")) {
        key.setDword("IncFilename", uint32_t(*value));
        if (!reread(2)) return NoAnswer(log);
    }
    if (auto value = PlusMinus(args, "-s")) {
        key.setDword("RecSound", uint32_t(*value));
        if (!reread(3)) return NoAnswer(log);
    }
    const auto x = NumberAfter(args, "-hwx"), y = NumberAfter(args, "-hwy");
    const auto width = NumberAfter(args, "-w"), height = NumberAfter(args, "-h");
    if (x && y && width && height) {
        key.setDword("RelStartX", uint32_t(*x));
        key.setDword("RelStartY", uint32_t(*y));
        key.setDword("Width", uint32_t(*width));
        key.setDword("Height", uint32_t(*height));
        if (!reread(4)) return NoAnswer(log);
    }
    return RecordAndWait(recorder, log);
}

std::optional<int> HandOver::Remote(const std::vector<std::string>& args, RunningRecorder& recorder, const Log& log) {
    static const char* const kRemote[] = {"-start", "-stop",     "-pause",   "-resume", "-hide",
                                          "-show",  "-minimize", "-restore", "-exit"};
    const char* chosen = nullptr;
    for (const char* name : kRemote)
        if (CommandLine::FindSwitch(args, name)) {
            chosen = name;
            break;
        }
    if (!chosen) return std::nullopt;
    const std::string which = chosen;
    bool answered = true;
    if (which == "-hide" || which == "-show" || which == "-minimize" || which == "-restore") {
        const int command = which == "-hide" ? kSwHide : which == "-show" ? kSwShow : which == "-minimize" ? kSwMinimize : kSwRestore;
        answered = recorder.ShowWindow(command);
    } else if (which == "-exit") {
        return ExitAfterTheTake(recorder, log);
    } else {
        const auto captions = recorder.Captions();
        if (!captions) return NoAnswer(log);
        const std::string& startStop = (*captions)[0];
        const std::string& pause = (*captions)[1];
        auto is = [](const std::string& caption, int id) { return caption == ResourceLibrary::String(id); };
        // While the last take is being finished the captions say recording (123, 125).
        bool finishing = false;
        if (which != "-stop" && is(pause, 125)) {
            const std::optional<bool> asked = recorder.Finishing();
            if (!asked) return NoAnswer(log);
            finishing = *asked;
        }
        if (which == "-start") {
            if (is(startStop, 124) || finishing) return RecordAndWait(recorder, log);
            if (is(pause, 126)) answered = recorder.Command(kCmdPause, 0, false);
        } else if (which == "-stop") {
            // An idle recorder tells a take that ended on its own in failure.
            return StopAndWait(recorder, log);
        } else if (which == "-pause") {
            if (finishing) return NothingTo("pause", log);
            if (is(pause, 127)) return PauseAndWait(recorder, log);
            if (is(pause, 125)) answered = recorder.Command(kCmdPause, 0, false);
        } else if (which == "-resume") {
            if (finishing) return NothingTo("resume", log);
            if (is(pause, 127)) {
                if (log) log("zorvex2: the running recorder is idle: there is no take to resume");
                return 1;
            }
            if (is(pause, 126)) answered = recorder.Command(kCmdPause, 0, false);
        }
    }
    return answered ? std::optional<int>(0) : NoAnswer(log);
}
