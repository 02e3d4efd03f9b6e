// The XM loader, called by the song_load family in song control.
#pragma once

#include "records/records.h"

namespace reel {

struct StreamFile;

// Reads one XM module from `file` into the zero-filled `song` and fills `report` (not null): its
// error and reason when the load fails, its warning when data missing at the end was treated as
// absent. False when the data is not a module the engine can play; the Song may then be partly
// filled, in a state that delete_song releases.
bool xm_load(Song* song, StreamFile* file, reel_load_report* report);

// Records in `report` why a load failed, the reason given as by printf; false, for the caller to
// return.
bool fail_load(reel_load_report* report, reel_load_error error, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace reel
