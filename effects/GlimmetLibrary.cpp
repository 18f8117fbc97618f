#include "effects/GlimmetLibrary.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <utility>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Utilities.h"
#include "glimmet/GlimmetExports.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr const char* kLibraryFileName = "libglimmet.so";

// The library counts frame bytes in 32 bits.
bool IsUsable(const FrameView& frame) {
    return !frame.empty() && frame.stride() >= frame.width() * 3 &&
           static_cast<int64_t>(frame.width()) * frame.height() * 3 <= INT_MAX;
}

}  // namespace

CGlimmetLibrary& CGlimmetLibrary::Instance() {
    static CGlimmetLibrary library(platform::ExecutableFolder() + "/" + kLibraryFileName,
                                   GetParentFolder(GetAppFolder()) + "data/effect_data");
    return library;
}

CGlimmetLibrary::CGlimmetLibrary(const std::string& libraryPath, std::string dataFolder)
    : dataFolder_(std::move(dataFolder)) {
    handle_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Every effect of the library then leaves the frames as they are: the log says why.
        const char* reason = dlerror();
        g_LogFile.PrintLevel(0, "Could not load %s: %s\n", libraryPath.c_str(), reason ? reason : "unknown error");
        return;
    }
    Init(kInitialWidth, kInitialHeight);
}

CGlimmetLibrary::~CGlimmetLibrary() {
    auto calls = calls_.lock();
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

template <typename Fn>
Fn CGlimmetLibrary::Lookup(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<Fn>(dlsym(handle_, name));
}

void CGlimmetLibrary::GetFrameSize(int* width, int* height) const {
    *width = width_.load();
    *height = height_.load();
}

void CGlimmetLibrary::Init(int width, int height) {
    auto calls = calls_.lock();
    InitLocked(calls, width, height);
}

// The library's result is not examined: a library that could not get ready reports that
// through its own calls' results.
void CGlimmetLibrary::InitLocked(Calls&, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (width == width_.load() && height == height_.load()) return;
    auto init = Lookup<glimmet::InitFn>("_GM_init");
    if (init == nullptr) return;
    width_ = width;
    height_ = height;
    init(dataFolder_.c_str(), width, height, 0, 0);
}

// The library holds one size and takes packed rows: a frame of another size re-initialises
// it first (two layers of different sizes take turns), and padded rows go through a copy.
template <typename Fn, typename Call>
int CGlimmetLibrary::WithFrame(Calls& calls, const char* exportName, const FrameView& frame, int missing, Call call) {
    auto function = Lookup<Fn>(exportName);
    if (function == nullptr || !IsUsable(frame)) return missing;
    InitLocked(calls, frame.width(), frame.height());
    if (frame.width() != width_.load() || frame.height() != height_.load()) return missing;

    const size_t rowBytes = static_cast<size_t>(frame.width()) * 3;
    if (static_cast<size_t>(frame.stride()) == rowBytes) return call(function, frame.data());
    std::vector<uint8_t>& packed = calls->packed;
    packed.resize(rowBytes * frame.height());
    for (int y = 0; y < frame.height(); ++y) std::memcpy(&packed[y * rowBytes], frame.row(y), rowBytes);
    int result = call(function, packed.data());
    for (int y = 0; y < frame.height(); ++y) std::memcpy(frame.row(y), &packed[y * rowBytes], rowBytes);
    return result;
}

int CGlimmetLibrary::SetBkg(const void* data, int type, int width, int height) {
    auto calls = calls_.lock();
    auto setBkg = Lookup<glimmet::SetBkgFn>("_GM_set_bkg");
    return setBkg ? setBkg(data, type, width, height, 0) : 0;
}

int CGlimmetLibrary::ProcessBkg(const FrameView& frame, int snakeEnabled, uint32_t snakeColor, int clipLine) {
    auto calls = calls_.lock();
    return WithFrame<glimmet::ProcessBkgFn>(calls, "_GM_process_bkg", frame, 0, [&](auto function, uint8_t* pixels) {
        return function(pixels, snakeEnabled, snakeColor, clipLine, 0);
    });
}

// A snapshot of another size than the library's is the library's to refuse: initialising it
// for the snapshot would forget the very reference the snapshot is meant to set, so the
// library is asked as it stands (it forgets its reference and answers 0 without reading the
// pixels).
int CGlimmetLibrary::GetBkgSnapshot(const FrameView& frame) {
    auto calls = calls_.lock();
    if (frame.width() != width_.load() || frame.height() != height_.load()) {
        auto snapshot = Lookup<glimmet::GetBkgSnapshotFn>("_GM_get_bkg_snapshot");
        return snapshot && !frame.empty() ? snapshot(nullptr, frame.width(), frame.height(), 0) : 0;
    }
    return WithFrame<glimmet::GetBkgSnapshotFn>(calls, "_GM_get_bkg_snapshot", frame, 0,
                                                [&](auto function, uint8_t* pixels) {
                                                    return function(pixels, frame.width(), frame.height(), 0);
                                                });
}

int CGlimmetLibrary::SetMaskImage(const uint8_t* bgra, int width, int height, int type, int quality) {
    auto calls = calls_.lock();
    auto setMask = Lookup<glimmet::SetMaskImageFn>("_GM_set_mask_image");
    return setMask ? setMask(bgra, width, height, type, quality, 0, 0) : -1;
}

int CGlimmetLibrary::ProcessMask(const FrameView& frame, int mode) {
    auto calls = calls_.lock();
    return WithFrame<glimmet::ProcessMaskFn>(calls, "_GM_process_mask", frame, 0, [&](auto function, uint8_t* pixels) {
        return function(pixels, mode, 0);
    });
}

int CGlimmetLibrary::ProcessLens(const FrameView& frame, int kind) {
    auto calls = calls_.lock();
    return WithFrame<glimmet::ProcessLensFn>(calls, "_GM_process_lens", frame, -2, [&](auto function, uint8_t* pixels) {
        return function(pixels, kind);
    });
}

int CGlimmetLibrary::ProcessColor(const FrameView& frame, int kind) {
    auto calls = calls_.lock();
    return WithFrame<glimmet::ProcessColorFn>(calls, "_GM_process_color", frame, -2,
                                              [&](auto function, uint8_t* pixels) { return function(pixels, kind); });
}

void PostSnapshotNeeded(WindowHandle mainWindow, int wParam) {
    postMessage(mainWindow, WM_SNAPSHOT_NEEDED, static_cast<WParam>(wParam), 0);
}
