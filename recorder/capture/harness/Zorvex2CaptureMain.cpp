// zorvex2-capture OPTION-FILE SECONDS: records once with the settings of an option file (the
// way "-initfrom" runs the recorder on one) for SECONDS seconds, then prints what the file
// holds as "frames=N dropped=M audio=K file=PATH" (frames with a picture, empty chunks for
// dropped frames, sample values), and on a second line how the event loop fared:
// "longest_stall_ms=S stop_ms=T", the longest time it could not run while recording and the
// time the stop took. Exit status 0 when the recording ran and was finished, 1 otherwise.
// Click sounds come from the data folder beside the program's folder.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/SpecialFolders.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/capture/harness/ConsoleRecorderHost.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvex2-capture OPTION-FILE SECONDS\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::string optionFile = std::filesystem::absolute(argv[1]).string();
    RecorderSettings settings;
    SettingsStore store(settings);
    if (!store.StartRunOnOptionFile(optionFile)) {
        std::fprintf(stderr, "zorvex2-capture: cannot read the option file %s\n", argv[1]);
        return 1;
    }
    store.LoadStateSettings();
    store.LoadKeySettings();
    ConsoleRecorderHost host;
    CaptureEngine engine(settings, host, platform::ExecutableFolder() + "/../data");
    if (settings.RecSound && !engine.PrepareSoundFormat()) {
        std::fprintf(stderr, "zorvex2-capture: the sound format is refused\n");
        return 1;
    }
    if (!engine.StartRecording(1)) return 1;
    const double seconds = std::atof(argv[2]);
    // The event loop's stalls: a probe every 5 ms notes the longest gap between two runs.
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    qint64 longestStallMs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceProbe.restart() - 5);
    });
    probe.start(5);
    qint64 stopMs = 0;
    // A precise timer: Qt's default coarse one may fire 5% early or late, a third of a second
    // of frames either way in a ten-second recording.
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, [&] {
        probe.stop();
        QElapsedTimer stopping;
        stopping.start();
        engine.StopRecording();
        stopMs = stopping.elapsed();
        application.quit();
    });
    application.exec();
    std::printf("frames=%lld dropped=%lld audio=%lld file=%s\n", static_cast<long long>(engine.picturesWritten()),
                static_cast<long long>(engine.emptyChunksWritten()),
                static_cast<long long>(engine.audioSamplesWritten()), engine.outputFileName().c_str());
    std::printf("longest_stall_ms=%lld stop_ms=%lld\n", static_cast<long long>(longestStallMs),
                static_cast<long long>(stopMs));
    return host.failed() ? 1 : 0;
}
