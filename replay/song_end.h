// Finds where a song ends while it plays. A module has no end marker: it ends at the first row
// tick that goes to an (order, row) already played, other than through a pattern loop (E6y),
// that is where the song starts over (running off its last order, a position jump back). The
// (order, row) it goes back to is its loop point; a song whose loop point is its first row does
// not loop, it starts over. A play that has not ended within an hour never will (pattern loops on
// several channels can go round for ever): the watch then ends it there.
//
// The watch stands in for the Song's tick handler and calls the real one (the replay engine), so
// it sees every tick as the engine plays it without repeating any of its rules. It only ever
// holds the Song at its end (song_pause from inside the tick: the rest of the block being mixed
// still plays, nothing after it), so a mixing thread stops at the end of the block in which the
// song ended, as a pull render does. One Song at a time: a tick handler has no room for a
// context. The watch runs on whichever thread ticks the Song; the functions below may be called
// from any other meanwhile.
#pragma once

#include <reel/records.h>

#include <cstdint>
#include <optional>
#include <string>

struct SongEndRule {
    // The song ends the plays-th time it goes back to a row already played: after playing once,
    // then its loop point's part plays-1 times more. 0: never by its rows.
    int32_t plays = 1;
    // When above 0, the song also ends at its first tick that starts this many frames or more
    // after its start (a length in time, which wins over `plays`).
    int64_t frame_limit = 0;
};

// What the watch has seen so far.
struct SongEndState {
    bool ended = false;
    int64_t frames = 0;      // frames of the ticks run so far (their samples_per_tick added up)
    int64_t end_frame = -1;  // where the tick at which the song ended starts
    bool endless = false;    // a play did not end within an hour
    bool failed = false;     // the watch ran out of memory: the song was held where it was, not at its end
    // Where the song first went back to; order -1 before that, or when it went back to the start
    // of its first order played (then it does not loop).
    int32_t loop_order = -1;
    int32_t loop_row = -1;
};

// Puts the watch in front of `song`'s tick handler (the Song started, the Sound system open at
// its rate) and forgets any earlier song. Call after song_play and before the first block is
// mixed.
void song_end_watch(Song* song, SongEndRule rule = {});
// True from the tick on at which the song ended, or at which the watch failed (see
// SongEndState::failed).
bool song_end_reached();
SongEndState song_end_state();
// Forgets the rows played so far: for a jump to another order by hand, after which going back
// over them is no end.
void song_end_forget_rows();
// Gives `song` its own tick handler back.
void song_end_unwatch(Song* song);

// Opens a pull Sound system at `rate` and starts `song` (song_play, then song_set_order for
// another start order), watched by `rule` when one is given. False, with nothing started and the
// Sound system closed, when the Sound system cannot be opened (a mixing thread runs, or there is
// no memory for it) or the song cannot start (no memory for its channels, or no such order).
bool start_song_pull(Song* song, int32_t rate, int32_t start_order, std::optional<SongEndRule> rule);
// Why `song` cannot start at order `start_order` ("no order 9: the song has 4"), or empty when it can.
std::string start_order_error(const Song* song, int32_t start_order);

// How long a song plays by `rule`, found by running its replay engine without mixing. In frames
// at `rate` (the Sound system's rate, which sets the length of a tick).
struct SongLength {
    int64_t frames = 0;  // up to the start of the tick at which it ends; meaningless when endless
    bool endless = false;
    int32_t loop_order = -1;  // as in SongEndState
    int32_t loop_row = -1;
};

// Opens a pull Sound system at `rate`, starts `song` at order `start_order` and calls its tick
// handler, watched by `rule`, until the song ends; then stops it and closes the Sound system.
// Nothing when the song cannot start (see start_song_pull), the order is not in the song, or the
// watch ran out of memory. A Song once started keeps a few memories of it: measure a Song of its own.
std::optional<SongLength> measure_song(Song* song, int32_t rate, int32_t start_order, SongEndRule rule);
