#pragma once
// "Gray Lines": dark lines on a mid-grey ground, drawn wherever a pixel's luma differs by
// more than 10 from its eight neighbours; each such difference darkens the pixel by its size.
// Untouched pixels and the border rows and columns are grey 129. No settings.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the buffers are also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <string>
#include <vector>

#include "app/Guarded.h"
#include "effects/BuiltInFilterEffect.h"

class CNewLinesEffect : public CBuiltInFilterEffect {
public:
    CNewLinesEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                    int64_t creationTime);
    ~CNewLinesEffect() override;

    // Allocates the buffers for a frame size that is not empty; always 1.
    int Start() override;
    int Stop() override;
    // A frame of another size than the buffers', or with no buffers, is left as it is. 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct Buffers {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> luma;  // the frame's Y plane
        std::vector<uint8_t> lines; // the darkened Y of the output
    };

    Guarded<Buffers> buffers_;
};
