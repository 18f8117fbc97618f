#pragma once
// Guarded<T> lives in the Linux layer, where the recorder can use it too.
#include "platform/Guarded.h"
