#include "effects/FaceFinder.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

#include "app/LogFile.h"
#include "app/Utilities.h"

namespace {

template <typename Function>
bool Resolve(void* module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}

// The module's calls, opened at the first request for its path; the module stays loaded for
// the process's life (OpenCV's libraries are not made to be unloaded), so the calls a finder
// copies stay good. All null when it cannot be opened. The table only remembers which paths
// were tried; it is destroyed at exit like any static, and no finder reads it after Load.
CFaceFinder::Calls OpenModule(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, CFaceFinder::Calls> opened;
    std::lock_guard held(lock);
    if (auto found = opened.find(path); found != opened.end()) return found->second;
    CFaceFinder::Calls& calls = opened[path];
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    CFaceFinder::Calls resolved;
    if (!module || !Resolve(module, "PzFaceFinderOpen", resolved.open) ||
        !Resolve(module, "PzFaceFinderDetect", resolved.detect) || !Resolve(module, "PzFaceFinderClose", resolved.close)) {
        const char* reason = dlerror();
        g_LogFile.PrintLevel(0, "The face finder %s could not be opened: %s\n", path.c_str(),
                             reason ? reason : "an entry point is missing");
        return {};  // remembered as failed: `calls` keeps no entry points
    }
    calls = resolved;
    return calls;
}

}  // namespace

std::string CFaceFinder::DefaultModulePath() {
    return GetParentFolder(GetAppFolderNoBackslash()) + "bin/" + kModuleFileName;
}

CFaceFinder::CFaceFinder(std::string modulePath) : modulePath_(std::move(modulePath)) {}

CFaceFinder::~CFaceFinder() { Close(); }

bool CFaceFinder::Load(const std::string& cascadePath) {
    Close();
    if (!calls_.open) calls_ = OpenModule(modulePath_);
    if (!calls_.open) return false;
    cascade_ = calls_.open(cascadePath.c_str());
    return cascade_ != nullptr;
}

void CFaceFinder::Detect(const cv::Mat& grey, double scaleFactor, int minNeighbours, cv::Size minSize,
                         std::vector<cv::Rect>& faces, cv::Size maxSize) {
    faces.clear();
    if (!cascade_ || grey.empty() || grey.type() != CV_8UC1) return;
    int rects[4 * kMaxFaces];
    const int count = calls_.detect(cascade_, grey.data, grey.cols, grey.rows, grey.step, scaleFactor, minNeighbours,
                                     minSize.width, minSize.height, maxSize.width, maxSize.height, rects, kMaxFaces);
    for (int i = 0; i < count; ++i) faces.emplace_back(rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]);
}

void CFaceFinder::Close() {
    if (cascade_) calls_.close(cascade_);
    cascade_ = nullptr;
}
