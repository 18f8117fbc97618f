#pragma once
// The picture pelzora-vcam shows while the program is not serving frames: black with a short
// line of text, as a channel frame (B,G,R, bottom-up) of the given size.
#include "app/Frame.h"

Frame MakeNoSignalPicture(int width, int height);
