#pragma once
// What the frame pump needs of the compositor (the video processor implements it): the
// output size, one composition per tick, and whether the output is paused.
#include <map>
#include <string>

#include "app/Frame.h"

// The newest frame of every running source, by graph key (a camera's name or "FILE%d").
// Each frame is locked in its grabber for the duration of the composition.
using InputFrames = std::map<std::string, Frame*>;

struct OutputSize {
    int width = 0;
    int height = 0;
};

class IFrameComposer {
public:
    virtual ~IFrameComposer() = default;
    // The size the output frame must have. Frame-pump thread.
    virtual OutputSize GetFrameSize() = 0;
    // Composes `output` (already of GetFrameSize's size) from the inputs. Frame-pump thread,
    // under the pool's output lock.
    virtual void Multiplex(Frame& output, const InputFrames& frames) = 0;
    // While paused the output is composed but not handed to the channel. Frame-pump thread.
    virtual bool IsVideoPaused() = 0;
};
