#include "effects/MotionMapEffect.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "app/CoverScale.h"

CMotionMapEffect::CMotionMapEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                   std::string creator, int64_t creationTime, int threshold,
                                   const std::string& thumbnailPath, EffectClock clock)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           thumbnailPath),
      threshold_(threshold),
      clock_(std::move(clock)),
      maps_(clock_.steadySeconds) {}

CMotionMapEffect::~CMotionMapEffect() = default;

int CMotionMapEffect::Start() {
    Stop();
    maps_.lock()->started = true;
    return 1;
}

int CMotionMapEffect::Stop() {
    auto maps = maps_.lock();
    maps->started = false;
    maps->history.Reset();
    maps->width = maps->height = 0;
    maps->map = {};
    maps->scratch = {};
    maps->work = {};
    return 1;
}

int CMotionMapEffect::SkipZeros(const uint8_t* cells, int x, int end) {
    for (uint64_t eight = 0; x + 8 <= end; x += 8) {
        std::memcpy(&eight, cells + x, sizeof eight);
        if (eight != 0) break;
    }
    while (x < end && cells[x] == 0) ++x;
    return x;
}

void CMotionMapEffect::ClearBorder(std::vector<uint8_t>& map, int width, int height) {
    if (width <= 0) return;
    for (int row = 0; row < height; ++row) {
        uint8_t* line = map.data() + size_t(row) * size_t(width);
        if (row < 2 || row > height - 2) {
            std::fill(line, line + width, uint8_t(0));
            continue;
        }
        for (int x : {0, 1, width - 1})
            if (x >= 0 && x < width) line[x] = 0;
    }
}

// The map goes on at the new size where it was (cut and scaled as the picture is); a new map
// starts cold.
void CMotionMapEffect::FollowSize(Maps& maps, int width, int height) {
    std::vector<uint8_t> map(size_t(width) * size_t(height), 0);
    if (maps.width > 0 && maps.height > 0 && maps.map.size() == size_t(maps.width) * size_t(maps.height)) {
        const cv::Mat old(maps.height, maps.width, CV_8U, maps.map.data());
        ScaleToCover(old, cv::Size(width, height), cv::INTER_LINEAR_EXACT).copyTo(cv::Mat(height, width, CV_8U, map.data()));
    }
    maps.map = std::move(map);
    maps.scratch.assign(size_t(width) * size_t(height), 0);
    maps.width = width;
    maps.height = height;
}

int CMotionMapEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    return CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
}

int CMotionMapEffect::ProcessFrame(const FrameView& frame) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    auto maps = maps_.lock();
    if (!maps->started || frame.empty() || frame.width() != width || frame.height() != height) return 1;
    const cv::Mat& mask = maps->history.Update(frame, threshold_);
    if (maps->width != width || maps->height != height) FollowSize(*maps, width, height);
    maps->rand.seed(uint32_t(clock_.wallSeconds()));
    Animate(frame, mask, *maps);
    return 1;
}
