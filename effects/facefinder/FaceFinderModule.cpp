// OpenCV's Haar-cascade detection behind three C calls, built as a module of its own so that
// its libraries are loaded only when an effect looks for faces (CFaceFinder opens it).
#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <numeric>
#include <tuple>
#include <vector>

#include <opencv2/objdetect.hpp>

#define PZ_EXPORT extern "C" __attribute__((visibility("default")))

// A classifier read from `cascadePath`; null when the file cannot be read as a cascade (the
// classifier is freed also when reading it throws).
PZ_EXPORT void* PzFaceFinderOpen(const char* cascadePath) {
    try {
        auto cascade = std::make_unique<cv::CascadeClassifier>();
        if (cascadePath && cascade->load(cascadePath)) return cascade.release();
    } catch (const std::exception&) {  // cv::Exception or std::bad_alloc
    }
    return nullptr;
}

// detectMultiScale (no flags) on the 8-bit grey picture, for faces from minWidth x minHeight
// up to maxWidth x maxHeight (0 x 0: up to the picture's size); writes at most
// `capacity` rectangles as x, y, width, height into `rects` and returns how many, or -1 when
// the call fails. The rectangles come strongest first (the most raw detections merged into
// one), then from the top and from the left: detectMultiScale's own order changes from call
// to call with the threads it runs on, so that "the first face" of the same picture could be
// the face one time and a face-like patch beside it the next.
PZ_EXPORT int PzFaceFinderDetect(void* finder, const unsigned char* grey, int width, int height, size_t step,
                                 double scaleFactor, int minNeighbours, int minWidth, int minHeight, int maxWidth,
                                 int maxHeight, int* rects, int capacity) {
    if (!finder || !grey || width <= 0 || height <= 0 || !rects || capacity < 0) return -1;
    try {
        const cv::Mat picture(height, width, CV_8UC1, const_cast<unsigned char*>(grey), step);
        std::vector<cv::Rect> found;
        std::vector<int> merged;
        static_cast<cv::CascadeClassifier*>(finder)->detectMultiScale(picture, found, merged, scaleFactor,
                                                                      minNeighbours, 0, cv::Size(minWidth, minHeight),
                                                                      cv::Size(maxWidth, maxHeight));
        std::vector<size_t> order(found.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const cv::Rect &ra = found[a], &rb = found[b];
            const int ma = a < merged.size() ? merged[a] : 0, mb = b < merged.size() ? merged[b] : 0;
            return std::tie(mb, ra.y, ra.x, ra.width, ra.height) < std::tie(ma, rb.y, rb.x, rb.width, rb.height);
        });
        int count = 0;
        for (; count < capacity && count < static_cast<int>(found.size()); ++count) {
            const cv::Rect& r = found[order[static_cast<size_t>(count)]];
            rects[4 * count] = r.x;
            rects[4 * count + 1] = r.y;
            rects[4 * count + 2] = r.width;
            rects[4 * count + 3] = r.height;
        }
        return count;
    } catch (const std::exception&) {
        return -1;
    }
}

PZ_EXPORT void PzFaceFinderClose(void* finder) { delete static_cast<cv::CascadeClassifier*>(finder); }
