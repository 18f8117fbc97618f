#pragma once
// The recorder's settings in memory, with the values a fresh program starts with. Numbers
// are atomic because the capture loop's timer thread reads the recording rectangle and
// other values while the user-interface thread may change them; texts and frame rates are
// the user-interface thread's alone.
#include <atomic>
#include <cstdint>
#include <string>

struct RecorderSettings {
    // "\State"
    std::atomic<int32_t> ShowPanel{0};
    std::atomic<int32_t> Compressor{0};
    std::atomic<int32_t> StartX{0};
    std::atomic<int32_t> StartY{0};
    std::atomic<int32_t> Width{320};
    std::atomic<int32_t> Height{240};
    std::atomic<int32_t> MaxBpp{0};
    std::atomic<int32_t> WinX{-1000};
    std::atomic<int32_t> WinY{-1000};
    std::atomic<int32_t> WndHide{1048};
    std::atomic<int32_t> IncFilename{1};
    std::atomic<int32_t> RecSound{1};
    std::atomic<int32_t> ShowRect{1};
    std::atomic<int32_t> BlinkRect{0};
    std::atomic<int32_t> UseLayeredCapture{1};
    std::atomic<int32_t> SoundDevID{-1};
    std::atomic<int32_t> SoundChannels{2};
    std::atomic<int32_t> SoundSampRate{22050};
    std::atomic<int32_t> SoundSampSize{16};
    double FPS = 10.0;      // frames per second (stored × 1000)
    double FPSPlay = 10.0;
    std::atomic<int32_t> Compress{85};
    std::atomic<int32_t> KeyFrames{100};
    std::atomic<int32_t> CursFrame{1};
    std::string AVIFileName;
    std::atomic<int32_t> RecordCursor{1};
    std::atomic<int32_t> AddStarburst{0};
    std::atomic<int32_t> StarSize{6};
    std::atomic<int32_t> LClickColor{0x0000FF};
    std::atomic<int32_t> RClickColor{0xFF0000};
    std::atomic<int32_t> ClickVolume{0};
    std::atomic<int32_t> SizeMult4{1};

    // "\Keys"
    std::atomic<int32_t> StartKey{0x71};
    std::atomic<int32_t> StartMod{0};
    std::string StartDesc = "F2";
    std::atomic<int32_t> PauseKey{0x72};
    std::atomic<int32_t> PauseMod{0};
    std::string PauseDesc = "F3";
    std::atomic<int32_t> SingleShotKey{0x73};
    std::atomic<int32_t> SingleShotMod{0};
    std::string SingleShotDesc = "F4";
    std::atomic<int32_t> LockPanKey{0x72};
    std::atomic<int32_t> LockPanMod{4};
    std::string LockPanDesc;
    std::atomic<int32_t> PanModifiers{6};
    std::atomic<int32_t> PanLocked{0};

    // Not stored: the folder a take named without one goes into, the documents folder the
    // defaults name (empty: such a name is taken as it is). The user-interface thread.
    std::string documentsFolder;
    // Where the take named `name` lies: a name without a leading "/" lies in the documents
    // folder, whatever folder the process works in. The user-interface thread.
    std::string InDocuments(const std::string& name) const {
        return name.empty() || name[0] == '/' || documentsFolder.empty() ? name : documentsFolder + "/" + name;
    }
    // Where the take AVIFileName names lies: what a take writes, Play opens and a stop plays.
    // The user-interface thread.
    std::string TakePath() const { return InDocuments(AVIFileName); }

    // Sound goes with a take only when its frames play at the rate they are taken; at other
    // rates the sound page greys "Record sound" and the take records none, whatever RecSound
    // keeps for later. The user-interface thread.
    bool SoundAtTheseRates() const { return FPS == FPSPlay; }
};
