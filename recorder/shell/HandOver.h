#pragma once
// What a second start does with its command line when a recorder may run already: report
// its state ("-getstat"), hand the command over to it, or steer it ("-newwin" with a remote
// switch). Values the running recorder re-reads are written into "\State" first. The caller's
// thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recorder/shell/RunningRecorder.h"

class HandOver {
public:
    using Log = std::function<void(const std::string& line)>;
    // "-getstat"'s exit code when a recorder runs and does not answer: no state's.
    static constexpr int kGetStatNoAnswer = 4;
    // The exit code of a command for a running recorder when no session bus answers: whether
    // one runs is not known.
    static constexpr int kNoSessionBus = 5;

    // `recorder` is the running one (null: none), `state` what FindRunningInstance read (0
    // none, 1 idle, 2 recording, 3 paused; a take whose file is being finished is recording).
    // The exit code when this process ends here; nullopt when it becomes the recorder itself.
    // "-stop" and "-exit" to a recording one end once the take is in its file (1 when it could
    // not be finished, with the reason); to an idle one, 1 with the reason when its last take
    // ended on its own in failure and no stop has told that yet, and "-stop" then plays the
    // file (1 when it is not there). "-rec" to an idle recorder, and "-start", end once the
    // take records (1 with the reason when it does not start); to a recorder finishing its
    // last take they wait for that file first. "-pause" and "-resume" meanwhile have no take
    // to act on: 1 with the reason. "-pause" to an idle recorder starts a take paused and ends
    // once it has begun its file (1 with the reason when it did not start); "-resume" to an
    // idle one has no take to resume: 1 with the reason. A stop that would play the file of an
    // idle recorder ends with 1 and the reason when it cannot be opened. "-recx" is handed
    // nothing: 1 with the reason, as a "-recx" run that cannot record.
    static std::optional<int> Run(const std::vector<std::string>& args, RunningRecorder* recorder, int state,
                                  bool launchedByBrowser, const Log& log);
    // "-getstat", or a command only a running recorder can carry out ("-stop", "-pause",
    // "-resume", "-exit").
    static bool AsksARunningRecorder(const std::vector<std::string>& args);
    // True when the parent process's name holds one of the two browsers' names.
    static bool IsLaunchedByBrowser(const std::string& parentName);
    // The arguments a copy that hands over (or steers with "-newwin") leaves unused: the
    // switches only a new run reads, and "-a" (with its file), "-i", "-s", "-w" and "-h"
    // unless `valuesHanded` (with "-rec" to an idle recorder; "-w" and "-h" then only with
    // "-hwx" and "-hwy").
    static std::vector<std::string> UnusedSwitches(const std::vector<std::string>& args, bool valuesHanded);

private:
    // `state` 1 for a recorder finishing its last take (`finishing`), as it is idle after.
    static std::optional<int> HandToRunning(const std::vector<std::string>& args, RunningRecorder& recorder, int state,
                                            bool finishing, bool rec, const Log& log);
    static std::optional<int> Remote(const std::vector<std::string>& args, RunningRecorder& recorder, const Log& log);
};
