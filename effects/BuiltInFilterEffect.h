#pragma once
// The common part of the built-in filters: a still thumbnail from the data tree, no settings,
// and buffers that follow the frame size (a new size that is not empty stops and restarts
// the effect).
//
// Threads: DrawThumbnail on the GUI thread, touching only the thumbnail; SetFrameSize as
// CBaseVideoEffect says.
#include <string>

#include "effects/BuiltInThumbnail.h"
#include "pipeline/BaseVideoEffect.h"

class CBuiltInFilterEffect : public CBaseVideoEffect {
public:
    ~CBuiltInFilterEffect() override;

    // 1: one still picture.
    int HasThumbnail() override;
    // The thumbnail fitted into `target`; 0 when `still` is 0 or the picture cannot be loaded.
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    // Nothing to read or write; 1.
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // The base operation, then Stop and Start when the new size is not empty; the base result.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;

protected:
    // Built-in, shown in the browser, z-order 2; `thumbnailPath` is the picture's full path
    // (empty: no picture).
    CBuiltInFilterEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime, std::string thumbnailPath);

private:
    CBuiltInThumbnail thumbnail_;
};
