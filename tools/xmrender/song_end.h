// Finds where a song ends while it plays. A module has no end marker: it ends at the first row
// tick that goes to an (order, row) already played, other than through a pattern loop (E6y),
// that is where the song starts over (running off its last order, a position jump back).
//
// The watch stands in for the Song's tick handler and calls the real one (the replay engine), so
// it sees every row tick as the engine plays it without repeating any of its rules. One Song at a
// time: a tick handler has no room for a context.
#pragma once

#include <reel/records.h>

// Puts the watch in front of `song`'s tick handler and forgets any earlier song. Call after
// song_play and before the first block is filled.
void song_end_watch(Song* song);
// True from the row tick on at which the song ended.
bool song_end_reached();
// Gives `song` its own tick handler back.
void song_end_unwatch(Song* song);
