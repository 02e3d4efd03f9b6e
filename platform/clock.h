// The millisecond tick count.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (compare two counts by their unsigned
// difference). The headless backend returns its own clock (platform/headless.h).
uint32_t tick_count();

}  // namespace platform
