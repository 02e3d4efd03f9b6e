#include "replay/song_end.h"

#include <algorithm>
#include <new>

namespace reel {
namespace {

constexpr int64_t PLAY_LIMIT_SECONDS = 3600;

// Notes the end; true, as the song ends there.
bool end_at(SongEndWatch& watch, int64_t tick_start) {
    watch.state.ended = true;
    watch.state.end_frame = tick_start;
    return true;
}

// A row tick has entered (order, row); true when the song ends there.
bool row_entered(SongEndWatch& watch, const Song* song, int64_t tick_start) {
    const std::pair<int32_t, int32_t> row{song->order, song->row};
    if (watch.forget_rows) {
        watch.played.clear();
        watch.forget_rows = false;
    }
    if (watch.start.first < 0) watch.start = row;
    if (!watch.played.insert(row).second) {
        if (watch.plays_ended == 0 && row != watch.start) {
            watch.state.loop_order = row.first;
            watch.state.loop_row = row.second;
        }
        if (watch.rule.plays > 0) {
            if (++watch.plays_ended >= watch.rule.plays) return end_at(watch, tick_start);
            watch.play_start_frame = tick_start;
        }
        // Another play of the loop's part: from here, rows count as new again.
        watch.played = {row};
        return false;
    }
    // A pattern loop that is taken stays in its order (`next_order` -1) and goes to its target
    // row: the rows it goes back over are played again on purpose, so they count as unplayed.
    if (song->loop_target_row >= 0 && song->next_order == -1) {
        const int32_t last = std::max(song->row, song->loop_target_row);
        for (int32_t r = song->loop_target_row; r <= last; ++r) watch.played.erase({song->order, r});
    }
    return false;
}

}  // namespace

bool watch_song_end(Song* song, const reel_end_rule* rule) {
    if (!rule) {
        delete song->end_watch;
        song->end_watch = nullptr;
        return true;
    }
    auto* watch = new (std::nothrow) SongEndWatch{};
    if (!watch) return false;
    watch->rule = *rule;
    watch->play_limit_frames = PLAY_LIMIT_SECONDS * song->rate;
    delete song->end_watch;
    song->end_watch = watch;
    return true;
}

bool song_end_after_tick(Song* song, bool row_tick) {
    SongEndWatch& watch = *song->end_watch;
    const int64_t tick_start = watch.state.frames;
    watch.state.frames += song->samples_per_tick;
    if (watch.state.ended) return true;  // resumed after its end by someone else: it ends again
    if (watch.rule.frame_limit > 0) return tick_start >= watch.rule.frame_limit && end_at(watch, tick_start);
    if (tick_start - watch.play_start_frame >= watch.play_limit_frames) {
        watch.state.endless = true;
        return end_at(watch, tick_start);
    }
    if (!row_tick) return false;
    // The tick runs inside the library's C calls: nothing may be thrown through them. Without
    // the memory to note a row the watch cannot tell the end: the song ends, and the failure
    // noted.
    try {
        return row_entered(watch, song, tick_start);
    } catch (const std::bad_alloc&) {
        watch.state.failed = true;
        watch.state.ended = true;
        return true;
    }
}

void forget_played_rows(Song* song) {
    if (!song->end_watch) return;
    song->end_watch->forget_rows = true;
    song->end_watch->play_start_frame = song->end_watch->state.frames;
}

}  // namespace reel
