// The main program's start and end with thousands of pictures in its lists, against the same
// program with an empty profile in the same run: `pelzora` with the still-images list and
// the free playlist of its first layer holding N pictures each (their thumbnails stored
// beside the lists, as a previous end left them, named by row as earlier versions did), from
// the process start until the message loop runs (BM_StartToMessageLoop/N), and from SIGTERM
// until the process is gone (BM_EndSave/N); and the end of a run whose lists were given their
// N pictures without thumbnails, as when they were just added (BM_EndAfterAdding/N: the
// thumbnail thread makes them meanwhile). Each reports the most memory the program held
// resident (PeakResidentMB). N = 0 is the baseline. Needs an X display and a session bus:
// `xvfb-run -a dbus-run-session -- playlist_scale_bench`.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/common/Process.h"
#include "bench/common/Sandbox.h"
#include "platform/SafeFile.h"

namespace {

using benchcommon::Process;
using benchcommon::Sandbox;
using Clock = Process::Clock;
constexpr auto kStartTimeout = std::chrono::seconds(120);
constexpr auto kExitTimeout = std::chrono::seconds(120);
constexpr auto kLogPoll = std::chrono::milliseconds(2);
constexpr int kDistinctPictures = 500;  // pictures repeat beyond this: the lists' length is what counts
// How long a run with pictures just added goes on before its end: the thumbnail thread is
// busy with them all the while.
constexpr auto kAddedRunTime = std::chrono::seconds(5);

// A sandbox whose profile holds `count` pictures in the still-images list and the free
// playlist, thumbnails stored or none.
class ScaleProfile {
public:
    explicit ScaleProfile(int count, bool thumbnails = true) : sandbox_("playlist-scale-" + std::to_string(count)) {
        const std::string pictures = sandbox_.Root() + "/pictures";
        std::filesystem::create_directories(pictures);
        for (int i = 0; i < std::min(count, kDistinctPictures); ++i) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
            picture.save(QString::fromStdString(PicturePath(pictures, i)));
        }
        const std::string layer = sandbox_.DataFolder() + "/Pelzora/Settings/Layer0";
        for (const char* list : {"PlaylistImages", "Playlist"})
            WriteList(layer + "/" + list + ".pst", pictures, count, thumbnails);
    }
    const std::string& LogPath() const { return log_; }

private:
    static std::string PicturePath(const std::string& folder, int i) {
        return folder + "/picture" + std::to_string(i % kDistinctPictures) + ".png";
    }
    static void WriteList(const std::string& path, const std::string& pictures, int count, bool thumbnails) {
        const std::string folder = path + "_files";
        std::filesystem::create_directories(folder);
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"-1\" "
                           "PlaybackMode=\"Paused\" LoopEnabled=\"1\" ShuffleEnabled=\"0\" MuteVolume=\"1\" "
                           "VolumeLevel=\"-2000\">\n<PlayListItems>\n";
        for (int i = 0; i < count; ++i) {
            text += "<PlayListItem Type=\"Image\" Name=\"" + PicturePath(pictures, i) + "\" Duration=\"5000\" CurPos=\"0\"";
            if (thumbnails) {
                const std::string thumbnail = folder + "/thumbail" + std::to_string(i) + ".png";
                std::filesystem::copy_file(PicturePath(pictures, i), thumbnail,
                                           std::filesystem::copy_options::overwrite_existing);
                text += " Thumbnail=\"" + thumbnail + "\"";
            }
            text += " />\n";
        }
        text += "</PlayListItems>\n</PlayList>\n";
        platform::WriteFileSafely(path, text);
    }

    Sandbox sandbox_;
    const std::string log_ = sandbox_.StateFolder() + "/Pelzora/error.log";
};

bool LogSays(const std::string& path, const std::string& line) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(line) != std::string::npos;
}

// Starts the program and waits for its message loop: the seconds that took, or a negative
// value when it did not come in time.
double StartUntilMessageLoop(std::unique_ptr<Process>& program, const ScaleProfile& profile) {
    std::filesystem::remove(profile.LogPath());
    const auto started = Clock::now();
    program = std::make_unique<Process>(std::vector<std::string>{benchcommon::BuildProgram("pelzora")});
    const auto deadline = started + kStartTimeout;
    while (program->Started() && !LogSays(profile.LogPath(), "Entering the message loop.")) {
        if (Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(kLogPoll);
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// SIGTERM and the wait for the end: the seconds that took, negative when it failed.
double EndBySignal(Process& program) {
    const auto signalled = Clock::now();
    program.Signal(SIGTERM);
    if (program.Wait(kExitTimeout) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - signalled).count();
}

bool HasSession(benchmark::State& state) {
    if (std::getenv("DISPLAY") && std::getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
    state.SkipWithError("needs an X display and a session bus (xvfb-run -a dbus-run-session -- ...)");
    return false;
}

void NotePeak(benchmark::State& state, const Process& program, int64_t& peak) {
    peak = std::max(peak, program.PeakResidentBytes());
    state.counters["PeakResidentMB"] = static_cast<double>(peak) / (1 << 20);
}

void BM_StartToMessageLoop(benchmark::State& state) {
    if (!HasSession(state)) return;
    ScaleProfile profile(static_cast<int>(state.range(0)));
    int64_t peak = 0;
    for (auto _ : state) {
        std::unique_ptr<Process> program;
        const double seconds = StartUntilMessageLoop(program, profile);
        if (seconds < 0 || EndBySignal(*program) < 0) {
            state.SkipWithError("the message loop did not come, or the program did not end with 0");
            break;
        }
        NotePeak(state, *program, peak);
        state.SetIterationTime(seconds);
    }
}

void BM_EndSave(benchmark::State& state) {
    if (!HasSession(state)) return;
    ScaleProfile profile(static_cast<int>(state.range(0)));
    int64_t peak = 0;
    for (auto _ : state) {
        std::unique_ptr<Process> program;
        const double seconds = StartUntilMessageLoop(program, profile) < 0 ? -1 : EndBySignal(*program);
        if (seconds < 0) {
            state.SkipWithError("the message loop did not come, or the program did not end with 0");
            break;
        }
        NotePeak(state, *program, peak);
        state.SetIterationTime(seconds);
    }
}

void BM_EndAfterAdding(benchmark::State& state) {
    if (!HasSession(state)) return;
    int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScaleProfile profile(static_cast<int>(state.range(0)), /*thumbnails=*/false);
        std::unique_ptr<Process> program;
        const bool started = StartUntilMessageLoop(program, profile) >= 0;
        if (started) std::this_thread::sleep_for(kAddedRunTime);
        state.ResumeTiming();
        const double seconds = started ? EndBySignal(*program) : -1;
        if (seconds < 0) {
            state.SkipWithError("the message loop did not come, or the program did not end with 0");
            break;
        }
        NotePeak(state, *program, peak);
        state.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK(BM_StartToMessageLoop)->Arg(0)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndSave)->Arg(0)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndAfterAdding)->Arg(0)->Arg(50000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
