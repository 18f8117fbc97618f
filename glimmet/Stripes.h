#pragma once
// Splits a pass over a frame into stripes run on OpenCV's worker threads, the way OpenCV's
// own filters run; the calling thread waits until every stripe is done. Any thread.
#include <algorithm>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/utility.hpp>

namespace glimmet {

// Pixels per stripe of a per-pixel pass: enough that handing a stripe to a worker costs
// little beside its work.
constexpr int kStripePixels = 16384;

// Calls work(begin, end) for consecutive stripes of [0, count), each of at least `grain`
// items (one stripe when the count is small).
template <typename Work>
void ForEachStripe(int count, int grain, const Work& work) {
    if (count <= 0) return;
    const int stripes = std::max(1, count / std::max(1, grain));
    if (stripes == 1) {
        work(0, count);
        return;
    }
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) { work(range.start, range.end); }, stripes);
}

// Runs filter(sourceBand, destinationBand) over horizontal bands of `source` on OpenCV's
// worker threads, `destination` taking the source's size and type. A band is a view into
// the whole image, and OpenCV's filters read the rows beyond a view's edge where the image
// has them (a border is made only at the image's own edges), so for an integer filter such
// as the box filter the bands together give exactly what one pass over the whole image
// gives. (OpenCV's fixed-point Gaussian does not: it may differ in the last bit.)
template <typename Filter>
void FilterInBands(const cv::Mat& source, cv::Mat& destination, const Filter& filter) {
    constexpr int kBandPixels = 4 * kStripePixels;
    constexpr int kMinBandRows = 48;  // the rows read beyond a band stay a small share
    destination.create(source.size(), source.type());
    const int bandRows = std::max(kMinBandRows, kBandPixels / std::max(1, source.cols));
    ForEachStripe(source.rows, bandRows, [&](int begin, int end) {
        cv::Mat band = destination.rowRange(begin, end);
        filter(source.rowRange(begin, end), band);
    });
}

}  // namespace glimmet
