#pragma once
// The type of a window message number. The numbers themselves belong to each program.
#include <cstdint>

using MessageId = uint32_t;
