#pragma once
// The font the self-painted controls write their rows in: Tahoma of the given height and
// weight, character set 204, output precision 3, clip precision 2, not antialiased.
#include "platform/paint/LogFont.h"

LogFont ControlFont(int height, int weight);
