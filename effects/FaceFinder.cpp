#include "effects/FaceFinder.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

#include "app/LogFile.h"
#include "app/Utilities.h"

struct CFaceFinder::Calls {
    void* (*open)(const char* cascadePath) = nullptr;
    int (*detect)(void* finder, const unsigned char* grey, int width, int height, size_t step, double scaleFactor,
                  int minNeighbours, int minWidth, int minHeight, int* rects, int capacity) = nullptr;
    void (*close)(void* finder) = nullptr;
};

namespace {

template <typename Function>
bool Resolve(void* module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}

// The module's calls, opened at the first request for its path and kept for the process's
// life (OpenCV's libraries are not made to be unloaded); null when it cannot be opened.
const CFaceFinder::Calls* OpenModule(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, CFaceFinder::Calls> opened;
    std::lock_guard held(lock);
    if (auto found = opened.find(path); found != opened.end()) return found->second.open ? &found->second : nullptr;
    CFaceFinder::Calls& calls = opened[path];
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    CFaceFinder::Calls resolved;
    if (!module || !Resolve(module, "PzFaceFinderOpen", resolved.open) ||
        !Resolve(module, "PzFaceFinderDetect", resolved.detect) || !Resolve(module, "PzFaceFinderClose", resolved.close)) {
        const char* reason = dlerror();
        g_LogFile.PrintLevel(0, "The face finder %s could not be opened: %s\n", path.c_str(),
                             reason ? reason : "an entry point is missing");
        return nullptr;  // remembered as failed: `calls` keeps no entry points
    }
    calls = resolved;
    return &calls;
}

}  // namespace

std::string CFaceFinder::DefaultModulePath() {
    return GetParentFolder(GetAppFolderNoBackslash()) + "bin/" + kModuleFileName;
}

CFaceFinder::CFaceFinder(std::string modulePath) : modulePath_(std::move(modulePath)) {}

CFaceFinder::~CFaceFinder() { Close(); }

bool CFaceFinder::Load(const std::string& cascadePath) {
    Close();
    if (!calls_) calls_ = OpenModule(modulePath_);
    if (!calls_) return false;
    cascade_ = calls_->open(cascadePath.c_str());
    return cascade_ != nullptr;
}

void CFaceFinder::Detect(const cv::Mat& grey, double scaleFactor, int minNeighbours, cv::Size minSize,
                         std::vector<cv::Rect>& faces) {
    faces.clear();
    if (!cascade_ || grey.empty() || grey.type() != CV_8UC1) return;
    int rects[4 * kMaxFaces];
    const int count = calls_->detect(cascade_, grey.data, grey.cols, grey.rows, grey.step, scaleFactor, minNeighbours,
                                     minSize.width, minSize.height, rects, kMaxFaces);
    for (int i = 0; i < count; ++i) faces.emplace_back(rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]);
}

void CFaceFinder::Close() {
    if (cascade_) calls_->close(cascade_);
    cascade_ = nullptr;
}
