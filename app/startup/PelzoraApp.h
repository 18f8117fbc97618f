#pragma once
// One run of the main program after the process-wide services are up: reads the command
// line, packs effect folders for --compile (no display needed), hands a start over to the
// copy that already runs, or brings up the model and the main window and runs the message
// loop until the main window is destroyed, then tears everything down in reverse order.
//
// The process's first thread only.
#include <string>
#include <vector>

namespace platform {
class SingleInstanceGuard;
}

class CPelzoraApp {
public:
    // --compile: 0 when every effect folder was packed, 1 when any failed or there was none
    // (each failure, and each item left out of a package, is on standard error and in the
    // log). 1 when there is no display; when another copy runs, 0 once it took the start over,
    // 1 when it could not (said why); else the message loop's exit code (1 when the model did
    // not start).
    static int Run(int argc, char** argv);

private:
    static int Compile(const std::string& source, const std::string& target);
    static bool HasDisplay();
    // A start beside a running copy: 0 when the copy answered that it took the command (or,
    // silent, nothing is asked of it); 1, said on standard error and in the log, when it could
    // not be handed over, was refused or not answered in time.
    static int HandOver(platform::SingleInstanceGuard& instance, bool silent, const std::string& package);
    // Checks that the package can be read, waits for the first copy to listen, then sends
    // "show" and the package, each answered by the first copy, all within the hand-over's
    // wait. Empty when the first copy took both, else why not.
    static std::string SendToFirstCopy(platform::SingleInstanceGuard& instance, const std::string& package);
    // Takes the single-instance lock before anything else starts: a second copy hands over
    // and ends without the window system or the media.
    static int RunMainWindow(int argc, char** argv, bool silent, const std::string& package);
    // The model, the main window and the message loop, once this copy listens as the first.
    static int RunFirstCopy(platform::SingleInstanceGuard& instance, bool silent, const std::string& package);
};
