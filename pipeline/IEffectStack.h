#pragma once
// What the effect catalogue needs of the video processor's effect stack: whether it holds an
// effect, and taking an effect out of it before the catalogue destroys that effect. The stack
// implements it; the catalogue keeps a pointer and does not own the stack.
//
// Threads: GUI thread only, like the catalogue.
#include "app/Result.h"
#include "platform/ui/MessageTarget.h"

class CBaseVideoEffect;

class IEffectStack {
public:
    // The effect's index in the stack, -1 when the stack does not hold it.
    virtual int GetEffectIndex(CBaseVideoEffect* effect) = 0;
    // select != 0 adds the effect under its group limit, 0 removes it: kOk when the stack
    // changed, kFalse when there was nothing to do, kFail for a null effect or a failed insertion.
    virtual HResult SelectEffect(CBaseVideoEffect* effect, int select) = 0;
    // The main window of the stack's host, which effects tell about their state; 0 when none.
    virtual WindowHandle GetMainWindow() { return 0; }
    // The number of effects held.
    virtual int GetEffectCount() = 0;
    // Moves an effect within its own z-order run: the index it ends at, -1 when `oldIndex`
    // is outside the list.
    virtual int SetEffectIndexInStack(int oldIndex, int newIndex) = 0;

protected:
    ~IEffectStack() = default;
};
