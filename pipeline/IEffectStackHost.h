#pragma once
// What an effect stack needs of the program around it: the video processor's effect catalogue
// (group limits, and the effects that saved selections name), the main window that hears about
// every selection change, and the mouse capture of the preview window. The object that embeds
// the stack (the video processor, a video layer) hands it one; the stack keeps the pointer and
// does not own it.
//
// Threads: GUI thread only, like everything of the stack that reaches it.
#include "platform/ui/MessageTarget.h"

class CEffectLibrary;

class IEffectStackHost {
public:
    // The processor's catalogue; null while there is none (no limits, nothing to load).
    virtual CEffectLibrary* GetEffectLibrary() = 0;
    // The model's main window; 0 when there is none.
    virtual WindowHandle GetMainWindow() = 0;
    // Sends every mouse message to `window` until ReleaseMouseCapture.
    virtual void CaptureMouse(WindowHandle window) = 0;
    virtual void ReleaseMouseCapture() = 0;

protected:
    ~IEffectStackHost() = default;
};
