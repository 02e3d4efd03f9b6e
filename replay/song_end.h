// Finds where a song ends while it plays (the rule of reel_end_rule in <reel/reel.h>). The watch
// sees every tick as the replay engine plays it, after the engine, without repeating any of its
// rules, and tells the player when the Song ends: nothing of it is mixed from the first frame of
// that tick. Under the hold of the Song's player, like the engine.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "records/records.h"

namespace reel {

struct SongEndWatch {
    reel_end_rule rule;
    int64_t play_limit_frames;
    std::set<std::pair<int32_t, int32_t>> played;  // (order, row)
    std::pair<int32_t, int32_t> start{-1, -1};     // the first row played
    int32_t plays_ended = 0;
    int64_t play_start_frame = 0;
    bool forget_rows = false;
    reel_end_state state{false, false, false, 0, -1, -1, -1};
};

// Watches `song` by `rule` from its next tick on (rule null: stops watching). False, with the
// watch as it was, when there is no memory for it.
bool watch_song_end(Song* song, const reel_end_rule* rule);
// Called after each of the engine's ticks of `song`; `row_tick` when the tick read a row. True
// when the song is to end there: it has ended, or the watch has no memory to go on.
bool song_end_after_tick(Song* song, bool row_tick);
// For a jump by hand: the rows played so far are no end when played again.
void forget_played_rows(Song* song);

}  // namespace reel
