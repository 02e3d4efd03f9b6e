// A loaded Song's memory: what player/ frees once a Song is in no player.
#pragma once

#include "records/records.h"

namespace reel {

// Frees `song`, in no player and without an end watch, and everything it owns: patterns,
// instruments, samples.
void delete_song(Song* song);

// Gives `copy`, a Song in no player, `song`'s module: the header's fields and the patterns and
// instruments themselves, which the replay only reads. The copy owns none of it: free it with
// delete, never delete_song, and before `song`.
void share_module(Song* copy, const Song& song);

}  // namespace reel
