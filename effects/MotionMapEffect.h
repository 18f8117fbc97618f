#pragma once
// The common part of the fire and water effects: a motion history of the picture, and a map
// of 8-bit values the frame's size, kept from frame to frame, that the motion seeds and the
// derived effect spreads and draws. The generator is seeded with the wall clock's seconds at
// every frame. The maps follow the frame size by themselves.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the state is also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/Guarded.h"
#include "app/Rand.h"
#include "effects/BuiltInThumbnail.h"
#include "effects/EffectClock.h"
#include "effects/MotionHistory.h"
#include "pipeline/BaseVideoEffect.h"

class CMotionMapEffect : public CBaseVideoEffect {
public:
    ~CMotionMapEffect() override;

    int HasThumbnail() override;
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // Forgets the history and the map; 1.
    int Start() override;
    // Releases the history and the map; 1.
    int Stop() override;
    // A frame before Start, or of another size than the effect's, is left as it is. 1.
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

    // Averaging passes: `passes` times, every inner cell (rows and columns 2 .. size − 2) of
    // the scratch map becomes average(map around it), less 1 from 4 up; the border becomes 0;
    // then the two maps swap.
    template <typename Average>
    static void Spread(Maps& maps, int passes, Average average);

private:
    static void ClearBorder(std::vector<uint8_t>& map, int width, int height);

    const int threshold_;
    const EffectClock clock_;
    CBuiltInThumbnail thumbnail_;
    Guarded<Maps> maps_;
};

template <typename Average>
void CMotionMapEffect::Spread(Maps& maps, int passes, Average average) {
    const int w = maps.width, h = maps.height;
    for (int pass = 0; pass < passes; ++pass) {
        ClearBorder(maps.scratch, w, h);
        for (int row = 2; row <= h - 2; ++row) {
            const uint8_t* below = maps.map.data() + size_t(row - 1) * size_t(w);
            const uint8_t* here = below + w;
            const uint8_t* above = here + w;
            uint8_t* out = maps.scratch.data() + size_t(row) * size_t(w);
            for (int x = 2; x <= w - 2; ++x) {
                const int v = average(below, here, above, x);
                out[x] = uint8_t(v >= 4 ? v - 1 : v);
            }
        }
        maps.map.swap(maps.scratch);
    }
}
