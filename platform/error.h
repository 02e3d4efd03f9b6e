// Why a platform operation failed, in words, for the one line a program prints when it cannot go
// on. Main thread.
#pragma once

namespace platform {

// Forgets the reason kept, so that last_error speaks only of failures after this call.
void clear_error();
// The reason of the latest failure since clear_error: the window system's or the media library's
// own words, or the platform's; "no reason given" when nothing recorded one.
const char* last_error();

}  // namespace platform
