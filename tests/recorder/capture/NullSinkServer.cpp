#include "tests/recorder/capture/NullSinkServer.h"

#include "tests/common/TestSupport.h"

using namespace std::chrono_literals;

NullSinkServer::NullSinkServer(const std::string& sink)
    : sink_(sink),
      server_({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
               "module-native-protocol-unix", "-L", "module-null-sink sink_name=" + sink}) {
    ready_ = server_.started() &&
             testsupport::WaitUntil([] { return testsupport::RunCommand("pactl info >/dev/null 2>&1") == 0; }, 10s,
                                    100ms) &&
             testsupport::RunCommand("pactl set-default-sink " + sink_ + " && pactl set-default-source " + sink_ +
                                     ".monitor") == 0;
}

bool NullSinkServer::WaitUntilOnePlayerPlays(std::chrono::milliseconds timeout) const {
    // A player that went before may still be listed for a moment: one stream and a running sink.
    const std::string playing = "pactl list short sinks | grep -q '^[0-9]*\t" + sink_ +
                                "\t.*RUNNING' && [ \"$(pactl list short sink-inputs | wc -l)\" = 1 ]";
    return testsupport::WaitUntil([&] { return testsupport::RunCommand(playing) == 0; }, timeout, 20ms);
}

bool NullSinkServer::WaitUntilNothingPlays(std::chrono::milliseconds timeout) const {
    return testsupport::WaitUntil(
        [] { return testsupport::RunCommand("[ \"$(pactl list short sink-inputs | wc -l)\" = 0 ]") == 0; }, timeout,
        20ms);
}

bool NullSinkServer::WaitUntilNothingRecords(std::chrono::milliseconds timeout) const {
    return testsupport::WaitUntil(
        [] { return testsupport::RunCommand("[ \"$(pactl list short source-outputs | wc -l)\" = 0 ]") == 0; },
        timeout, 20ms);
}
