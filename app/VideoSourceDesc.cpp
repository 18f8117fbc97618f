#include "app/VideoSourceDesc.h"

#include <type_traits>

// The description travels by value between the panes and the layers.
static_assert(std::is_copy_assignable_v<VideoSourceDesc> && std::is_copy_constructible_v<VideoSourceDesc>);
