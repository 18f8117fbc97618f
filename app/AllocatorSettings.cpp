#include "app/AllocatorSettings.h"

#include <malloc.h>

bool AllocatorSettings::Apply() { return mallopt(M_ARENA_MAX, 1) == 1; }

void AllocatorSettings::GiveBackFreePages() { malloc_trim(0); }
