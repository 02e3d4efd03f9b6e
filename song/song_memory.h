// A loaded Song's memory: what player/ frees once a Song is in no player.
#pragma once

#include "records/records.h"

namespace reel {

// Frees `song`, in no player and without an end watch, and everything it owns: patterns,
// instruments, samples.
void delete_song(Song* song);

}  // namespace reel
