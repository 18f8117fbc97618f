#pragma once
// Haar-cascade face detection (OpenCV's CascadeClassifier) through a module of its own,
// "libpelzora-facefinder.so" in the program's folder, opened at the first Load. OpenCV's object
// detection brings its neural-network module, protobuf and more libraries with it, which a
// start of the program does not need: only the effects that look for faces load them.
//
// Threads: one object is used by one thread at a time; any thread may make one. The module is
// opened once per process and stays.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

class CFaceFinder {
public:
    static constexpr const char* kModuleFileName = "libpelzora-facefinder.so";
    static constexpr int kMaxFaces = 256;

    // The module in the program folder "bin/" beside "data/" (the benchmarks' and tests'
    // programs find the one of the build tree).
    static std::string DefaultModulePath();

    explicit CFaceFinder(std::string modulePath = DefaultModulePath());
    ~CFaceFinder();
    CFaceFinder(const CFaceFinder&) = delete;
    CFaceFinder& operator=(const CFaceFinder&) = delete;

    // Reads a cascade file, replacing the one read before. False, with nothing read, when the
    // module cannot be opened (one log line) or the file is no cascade.
    bool Load(const std::string& cascadePath);
    bool IsLoaded() const { return cascade_ != nullptr; }
    // The faces in an 8-bit grey picture (detectMultiScale without flags), at most kMaxFaces;
    // none when nothing is loaded or the picture is not 8-bit grey.
    void Detect(const cv::Mat& grey, double scaleFactor, int minNeighbours, cv::Size minSize,
                std::vector<cv::Rect>& faces);

    struct Calls;  // the module's entry points

private:
    void Close();

    std::string modulePath_;
    const Calls* calls_ = nullptr;
    void* cascade_ = nullptr;
};
