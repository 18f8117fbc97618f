#include "effects/GlimmetLibrary.h"

#include <dlfcn.h>

#include <cstring>

#include "app/Utilities.h"
#include "glimmet/GlimmetExports.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr const char* kLibraryFileName = "libglimmet.so";

bool IsUsable(const FrameView& frame) { return !frame.empty() && frame.stride() >= frame.width() * 3; }

}  // namespace

CGlimmetLibrary& CGlimmetLibrary::Instance() {
    static CGlimmetLibrary library(platform::ExecutableFolder() + "/" + kLibraryFileName,
                                   GetParentFolder(GetAppFolder()) + "data/effect_data");
    return library;
}

CGlimmetLibrary::CGlimmetLibrary(const std::string& libraryPath, std::string dataFolder)
    : dataFolder_(std::move(dataFolder)) {
    handle_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) Init(kInitialWidth, kInitialHeight);
}

CGlimmetLibrary::~CGlimmetLibrary() {
    std::lock_guard guard(lock_);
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
    std::lock_guard guard(lock_);
    InitLocked(width, height);
}

// The library's result is not examined: a library that could not get ready reports that
// through its own calls' results.
void CGlimmetLibrary::InitLocked(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (width == width_.load() && height == height_.load()) return;
    auto init = Lookup<glimmet::InitFn>("_GM_init");
    if (init == nullptr) return;
    width_ = width;
    height_ = height;
    init(dataFolder_.c_str(), width, height, 0, 0);
}

template <typename Fn, typename Call>
int CGlimmetLibrary::WithFrame(const char* exportName, const FrameView& frame, int missing, Call call) {
    auto function = Lookup<Fn>(exportName);
    if (function == nullptr || !IsUsable(frame)) return missing;
    InitLocked(frame.width(), frame.height());
    if (frame.width() != width_.load() || frame.height() != height_.load()) return missing;

    const size_t rowBytes = static_cast<size_t>(frame.width()) * 3;
    if (static_cast<size_t>(frame.stride()) == rowBytes) return call(function, frame.data());
    packed_.resize(rowBytes * frame.height());
    for (int y = 0; y < frame.height(); ++y) std::memcpy(&packed_[y * rowBytes], frame.row(y), rowBytes);
    int result = call(function, packed_.data());
    for (int y = 0; y < frame.height(); ++y) std::memcpy(frame.row(y), &packed_[y * rowBytes], rowBytes);
    return result;
}

int CGlimmetLibrary::SetBkg(const void* data, int type, int width, int height) {
    std::lock_guard guard(lock_);
    auto setBkg = Lookup<glimmet::SetBkgFn>("_GM_set_bkg");
    return setBkg ? setBkg(data, type, width, height, 0) : 0;
}

int CGlimmetLibrary::ProcessBkg(const FrameView& frame, int snakeEnabled, uint32_t snakeColor, int clipLine) {
    std::lock_guard guard(lock_);
    return WithFrame<glimmet::ProcessBkgFn>("_GM_process_bkg", frame, 0, [&](auto function, uint8_t* pixels) {
        return function(pixels, snakeEnabled, snakeColor, clipLine, 0);
    });
}

int CGlimmetLibrary::GetBkgSnapshot(const FrameView& frame) {
    std::lock_guard guard(lock_);
    return WithFrame<glimmet::GetBkgSnapshotFn>("_GM_get_bkg_snapshot", frame, 0, [&](auto function, uint8_t* pixels) {
        return function(pixels, frame.width(), frame.height(), 0);
    });
}

int CGlimmetLibrary::SetMaskImage(const uint8_t* bgra, int width, int height, int type, int quality) {
    std::lock_guard guard(lock_);
    auto setMask = Lookup<glimmet::SetMaskImageFn>("_GM_set_mask_image");
    return setMask ? setMask(bgra, width, height, type, quality, 0, 0) : -1;
}

int CGlimmetLibrary::ProcessMask(const FrameView& frame, int mode) {
    std::lock_guard guard(lock_);
    return WithFrame<glimmet::ProcessMaskFn>("_GM_process_mask", frame, 0, [&](auto function, uint8_t* pixels) {
        return function(pixels, mode, 0);
    });
}

int CGlimmetLibrary::ProcessLens(const FrameView& frame, int kind) {
    std::lock_guard guard(lock_);
    return WithFrame<glimmet::ProcessLensFn>("_GM_process_lens", frame, -2, [&](auto function, uint8_t* pixels) {
        return function(pixels, kind);
    });
}

int CGlimmetLibrary::ProcessColor(const FrameView& frame, int kind) {
    std::lock_guard guard(lock_);
    return WithFrame<glimmet::ProcessColorFn>("_GM_process_color", frame, -2, [&](auto function, uint8_t* pixels) {
        return function(pixels, kind);
    });
}

void PostSnapshotNeeded(WindowHandle mainWindow, int wParam) {
    postMessage(mainWindow, WM_SNAPSHOT_NEEDED, static_cast<WParam>(wParam), 0);
}
