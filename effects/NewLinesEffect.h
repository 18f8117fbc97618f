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
#include "effects/BuiltInThumbnail.h"
#include "pipeline/BaseVideoEffect.h"

class CNewLinesEffect : public CBaseVideoEffect {
public:
    CNewLinesEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                    int64_t creationTime);
    ~CNewLinesEffect() override;

    int HasThumbnail() override;
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // Allocates the buffers for a frame size that is not empty; always 1.
    int Start() override;
    int Stop() override;
    // The base operation, then Stop and Start for a size that is not empty.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // A frame of another size than the buffers', or with no buffers, is left as it is. 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct Buffers {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> luma;  // the frame's Y plane
        std::vector<uint8_t> lines; // the darkened Y of the output
    };

    CBuiltInThumbnail thumbnail_;
    Guarded<Buffers> buffers_;
};
