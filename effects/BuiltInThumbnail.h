#pragma once
// The still thumbnail of a built-in effect: a picture of the data tree, loaded on the first
// draw (and again at every draw while it cannot be loaded), fitted into the target with its
// aspect kept and drawn without smoothing.
//
// Threads: the GUI thread only; the effects that hold one touch it from DrawThumbnail alone.
#include <string>

#include "pipeline/BaseVideoEffect.h"
#include "platform/image/CxImage.h"

class CBuiltInThumbnail {
public:
    // `path` is the picture's full path; an empty path names no picture (nothing is drawn).
    explicit CBuiltInThumbnail(std::string path);

    // The DrawThumbnail of the effects: 0 when `still` is 0 or the picture cannot be loaded;
    // otherwise draws it fitted into `target` and returns 1.
    int Draw(int still, QPainter* painter, EffectRect target);

private:
    std::string path_;
    CxImage image_;
};
