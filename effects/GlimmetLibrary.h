#pragma once
// The program's one binding to the effects library (libglimmet.so in the program's folder).
// The library is loaded once, on first use, and initialised for 320 × 240; every call looks
// its export up by name and runs under the binding's one lock, so at most one call is inside
// the library at a time. A missing library or export is silent: the wrapper returns its
// "missing" value and leaves the frame as it was.
//
// The library holds one frame size and takes packed rows (3 · width bytes). Frames come with
// their own size and stride: a frame of another size than the library's re-initialises it
// first, and a frame whose rows are padded is handed over through a packed copy.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

class CGlimmetLibrary {
public:
    static constexpr int kInitialWidth = 320;
    static constexpr int kInitialHeight = 240;

    // Any thread. The process's binding, built on the first call from the program's folder and
    // the installation's "data/effect_data" folder.
    static CGlimmetLibrary& Instance();

    // Loads the library file `libraryPath`; when it loads, initialises it for 320 × 240 with
    // `dataFolder` (the folder holding GMdata). Instance() builds the process's one binding
    // with this; tests build their own.
    CGlimmetLibrary(const std::string& libraryPath, std::string dataFolder);
    // Unloads the library. No call may be running or start afterwards.
    ~CGlimmetLibrary();
    CGlimmetLibrary(const CGlimmetLibrary&) = delete;
    CGlimmetLibrary& operator=(const CGlimmetLibrary&) = delete;

    // Any thread. Initialises the library for width × height when either differs from the
    // size it was last initialised for; sizes that are not positive are ignored. Nothing
    // happens without the library or its _GM_init.
    void Init(int width, int height);

    // Any thread. Each returns the library's result unchanged, or the value given when the
    // library or the export is missing or the frame cannot be handed over. GetBkgSnapshot
    // never re-initialises the library: a snapshot of another size than the library's is
    // refused by the library (0, and it forgets its old reference).
    int SetBkg(const void* data, int type, int width, int height);                                // missing: 0
    int ProcessBkg(const FrameView& frame, int snakeEnabled, uint32_t snakeColor, int clipLine);  // missing: 0
    int GetBkgSnapshot(const FrameView& frame);                                                   // missing: 0
    int SetMaskImage(const uint8_t* bgra, int width, int height, int type, int quality);          // missing: -1
    int ProcessMask(const FrameView& frame, int mode);                                            // missing: 0
    int ProcessLens(const FrameView& frame, int kind);                                            // missing: -2
    int ProcessColor(const FrameView& frame, int kind);                                           // missing: -2

    // Any thread, without the lock. The size the library was last initialised for: 320 × 240
    // after loading, 0 × 0 when the library could not be loaded.
    void GetFrameSize(int* width, int* height) const;
    // Any thread. Whether the library file was loaded.
    bool IsLoaded() const { return handle_ != nullptr; }

private:
    // What the calls share besides the library: holding it is holding the one lock that
    // keeps every call into the library apart.
    struct CallState {
        std::vector<uint8_t> packed;  // a padded frame's rows, packed
    };
    using Calls = Guarded<CallState>::Access;

    template <typename Fn>
    Fn Lookup(const char* name) const;
    void InitLocked(Calls& calls, int width, int height);
    // Calls `call` with the frame's pixels as packed rows at the library's size, under the
    // lock already held; `missing` when the library cannot take this frame.
    template <typename Fn, typename Call>
    int WithFrame(Calls& calls, const char* exportName, const FrameView& frame, int missing, Call call);

    void* handle_ = nullptr;  // set by the constructor only
    const std::string dataFolder_;
    Guarded<CallState> calls_;
    // Written under the lock, read without it by GetFrameSize.
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
};

// Any thread. Asks the main window for a new empty-scene snapshot (wParam 1) or reports that
// background replacement works again (wParam 0) with WM_SNAPSHOT_NEEDED; nothing when the
// window is gone. Never waits for the window.
void PostSnapshotNeeded(WindowHandle mainWindow, int wParam);
