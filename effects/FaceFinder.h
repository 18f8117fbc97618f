#pragma once
// Haar-cascade face detection (OpenCV's CascadeClassifier) through a module of its own,
// "libpelzora-facefinder.so" in the program's folder, opened at the first Load. OpenCV's object
// detection brings its neural-network module, protobuf and more libraries with it, which a
// start of the program does not need: only the effects that look for faces load them.
//
// Threads: one object is used by one thread at a time; any thread may make one. The module is
// opened once per process and stays; each finder keeps its own copy of the module's entry
// points, so a finder that lives until the process's end (a static one, or one in an effect
// destroyed at exit) never reads the table of opened modules, which exit destroys.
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
    // The faces in an 8-bit grey picture (detectMultiScale without flags), at most kMaxFaces,
    // from minSize up to maxSize (0 x 0: up to the picture's size); none when nothing is loaded
    // or the picture is not 8-bit grey. The picture may be a part of a larger one.
    void Detect(const cv::Mat& grey, double scaleFactor, int minNeighbours, cv::Size minSize,
                std::vector<cv::Rect>& faces, cv::Size maxSize = {});

    // The module's entry points; all null when it is not open.
    struct Calls {
        void* (*open)(const char* cascadePath) = nullptr;
        int (*detect)(void* finder, const unsigned char* grey, int width, int height, size_t step,
                      double scaleFactor, int minNeighbours, int minWidth, int minHeight, int maxWidth,
                      int maxHeight, int* rects, int capacity) = nullptr;
        void (*close)(void* finder) = nullptr;
    };

private:
    void Close();

    std::string modulePath_;
    Calls calls_;
    void* cascade_ = nullptr;
};
