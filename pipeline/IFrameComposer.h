#pragma once
// What the frame pump needs of the compositor (the video processor implements it): the
// output size, one composition per tick, whether the output is paused, and whether a
// composition is quick.
#include <map>
#include <string>

#include "app/Frame.h"
#include "pipeline/OutputSizeRule.h"
#include "pipeline/YuvPlanes.h"

class IMySampleGrabber;

// The newest frame of one running source (or a movie's planes), locked in its grabber for
// the duration of the composition, and that grabber (null when the frame has none), which
// the composition asks for pictures of the size it draws them at.
struct InputFrame {
    InputFrame(Frame* frame = nullptr, IMySampleGrabber* source = nullptr) : frame(frame), source(source) {}
    // The size of what it holds.
    int width() const { return frame ? frame->width() : planes ? planes->width : 0; }
    int height() const { return frame ? frame->height() : planes ? planes->height : 0; }
    bool empty() const { return (!frame || frame->empty()) && (!planes || planes->empty()); }

    Frame* frame;
    IMySampleGrabber* source;
    // A movie's newest picture as decoded, not converted yet; then `frame` is null.
    const YuvPlanes* planes = nullptr;
};

// The newest frame of every running source, by graph key (a camera's name or "FILE%d").
using InputFrames = std::map<std::string, InputFrame>;

class IFrameComposer {
public:
    virtual ~IFrameComposer() = default;
    // The size the output frame must have. Frame-pump thread.
    virtual OutputSize GetFrameSize() = 0;
    // Composes `output` (of GetFrameSize's size, holding the previous composition) from the
    // inputs. Frame-pump thread, under the pool's output lock, and also under the channel's
    // locks when ComposesQuickly said so.
    virtual void Multiplex(const FrameView& output, const InputFrames& frames) = 0;
    // While paused the output is composed over the pictures the sources gave last and handed
    // to the channel only as the first composition at a new size. Frame-pump thread.
    virtual bool IsVideoPaused() = 0;
    // Whether a composition now only draws and copies pictures (no effect changes a frame):
    // quick enough to be made straight in the channel, whose readers wait meanwhile.
    // Frame-pump thread.
    virtual bool ComposesQuickly() = 0;
};
