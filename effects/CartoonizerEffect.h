#pragma once
// The cartoon filter of the "Color" group: every frame becomes a flat, posterised colour
// picture with black outlines. The outlines come from comparing each pixel's lightness,
// lightly blurred, with a wider blur of its surround; the colours from a YUV 4:2:0 copy of
// the frame whose luma goes through a posterising curve. No settings.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the buffers are also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail. The blur and the per-pixel
// steps spread over OpenCV's worker threads.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/Guarded.h"
#include "effects/BuiltInFilterEffect.h"

class CCartoonizerEffect : public CBuiltInFilterEffect {
public:
    CCartoonizerEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                       int64_t creationTime);
    ~CCartoonizerEffect() override;

    // The two curves, by their rules (x = 0..255).
    static uint8_t LumaCurve(int x);
    static uint8_t OutlineCurve(int x);

    // Allocates the buffers for a frame size that is not empty; always 1.
    int Start() override;
    // Frees the buffers; always 1.
    int Stop() override;
    // A frame of another size than the buffers', or with no buffers, is left as it is. 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct Buffers {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> lightness;  // the detail image, then the outline value
        std::vector<uint8_t> mask;       // the surround image
        std::vector<uint8_t> yuv;
        cv::Mat turned;     // an image turned on its side for the row blurs
        cv::Mat planes[3];  // the blue, green and red of the frame, then of the result
    };

    static void Allocate(Buffers& buffers, int width, int height);
    static void Analyse(const FrameView& frame, Buffers& buffers);
    static void Outline(Buffers& buffers);
    static void Colour(const FrameView& frame, Buffers& buffers);

    Guarded<Buffers> buffers_;
};
