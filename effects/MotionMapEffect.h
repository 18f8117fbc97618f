#pragma once
// The common part of the fire and water effects: a motion history of the picture, and a map
// of 8-bit values the frame's size, kept from frame to frame, that the motion seeds and the
// derived effect spreads and draws. The generator is seeded with the wall clock's seconds at
// every frame. The map follows the frame size by itself, going on where it was; the motion
// history starts again from the frame at a new size.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the state is also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/Guarded.h"
#include "platform/Rand.h"
#include "effects/BuiltInFilterEffect.h"
#include "effects/EffectClock.h"
#include "effects/MotionHistory.h"

class CMotionMapEffect : public CBuiltInFilterEffect {
public:
    ~CMotionMapEffect() override;

    // Forgets the history and the map; 1.
    int Start() override;
    // Releases the history and the map; 1.
    int Stop() override;
    // A frame before Start, or of another size than the effect's, is left as it is. 1.
    // The base operation only: the maps follow the frame size by themselves.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;

protected:
    struct Maps {
        explicit Maps(std::function<double()> steadySeconds) : history(std::move(steadySeconds)) {}
        bool started = false;
        CMotionHistory history;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> map;      // row × width + column
        std::vector<uint8_t> scratch;  // the same size
        std::vector<uint8_t> work;     // a work buffer of the derived effect
        Rand rand;
    };

    // `threshold` is the grey difference above which a pixel counts as moved.
    CMotionMapEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                     int64_t creationTime, int threshold, const std::string& thumbnailPath, EffectClock clock);

    // Seeds the map where the mask is 255, spreads it and draws it into the frame.
    virtual void Animate(const FrameView& frame, const cv::Mat& mask, Maps& maps) = 0;

    // Averaging passes: `passes` times, `row(below, here, above, out, width)` writes columns
    // 2 .. width − 2 of one inner row (rows 2 .. height − 2) of the scratch map from the map
    // around it; the border becomes 0; then the two maps swap.
    template <typename Row>
    static void Spread(Maps& maps, int passes, Row row);

    // The first cell from `x` on, below `end`, that is not 0 (or `end`); runs of zeros are
    // passed eight cells at a time.
    static int SkipZeros(const uint8_t* cells, int x, int end);

private:
    static void FollowSize(Maps& maps, int width, int height);
    static void ClearBorder(std::vector<uint8_t>& map, int width, int height);

    const int threshold_;
    const EffectClock clock_;
    Guarded<Maps> maps_;
};

template <typename Row>
void CMotionMapEffect::Spread(Maps& maps, int passes, Row row) {
    const int w = maps.width, h = maps.height;
    for (int pass = 0; pass < passes; ++pass) {
        ClearBorder(maps.scratch, w, h);
        for (int r = 2; r <= h - 2; ++r) {
            const uint8_t* here = maps.map.data() + size_t(r) * size_t(w);
            row(here - w, here, here + w, maps.scratch.data() + size_t(r) * size_t(w), w);
        }
        maps.map.swap(maps.scratch);
    }
}
