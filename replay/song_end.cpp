#include "tools/song_end/song_end.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace {

constexpr int64_t PLAY_LIMIT_SECONDS = 3600;

struct SongEndWatch {
    TickHandler engine_tick = nullptr;
    SongEndRule rule;
    int64_t play_limit_frames = 0;
    std::set<std::pair<int32_t, int32_t>> played;  // (order, row)
    std::pair<int32_t, int32_t> start{-1, -1};     // the first row played
    int32_t plays_ended = 0;
    int64_t play_start_frame = 0;
    bool forget_rows = false;
    SongEndState state;
};

// The mixing thread ticks while the control thread looks; the Sound system's hold is not ours to
// take, so the watch has a lock of its own, never held while calling into the library.
std::mutex watch_lock;
SongEndWatch watch;
std::atomic<bool> ended{false};

// Notes the end; true when the song is to be held.
bool end_at(int64_t tick_start) {
    watch.state.ended = true;
    watch.state.end_frame = tick_start;
    ended = true;
    return true;
}

// A row tick has entered (order, row); true when the song ends there.
bool row_entered(Song* song, int64_t tick_start) {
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
            if (++watch.plays_ended >= watch.rule.plays) return end_at(tick_start);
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

void watching_tick(Song* song) {
    TickHandler engine_tick;
    {
        const std::lock_guard lock(watch_lock);
        engine_tick = watch.engine_tick;
    }
    // The engine reads a row when a tick starts at 0; afterwards `order` and `row` name that row.
    const bool row_tick = song->tick == 0;
    engine_tick(song);
    bool hold = false;
    {
        const std::lock_guard lock(watch_lock);
        const int64_t tick_start = watch.state.frames;
        watch.state.frames += song->samples_per_tick;
        if (watch.state.ended) {
            hold = true;  // resumed after its end by someone else: held again
        } else if (watch.rule.frame_limit > 0) {
            hold = tick_start >= watch.rule.frame_limit && end_at(tick_start);
        } else if (tick_start - watch.play_start_frame >= watch.play_limit_frames) {
            watch.state.endless = true;
            hold = end_at(tick_start);
        } else if (row_tick) {
            // The tick runs inside the library's C calls (snd_render): nothing may be thrown
            // through them. Without the memory to note a row the watch cannot tell the end: the
            // song is held, and the failure noted.
            try {
                hold = row_entered(song, tick_start);
            } catch (const std::bad_alloc&) {
                watch.state.failed = true;
                ended = true;
                hold = true;
            }
        }
    }
    if (hold) song_pause(song, true);
}

}  // namespace

void song_end_watch(Song* song, SongEndRule rule) {
    const std::lock_guard lock(watch_lock);
    watch = SongEndWatch{};
    watch.engine_tick = song->tick_handler;
    watch.rule = rule;
    watch.play_limit_frames = PLAY_LIMIT_SECONDS * snd_mixing_rate();
    ended = false;
    song->tick_handler = watching_tick;
}

bool song_end_reached() { return ended; }

SongEndState song_end_state() {
    const std::lock_guard lock(watch_lock);
    return watch.state;
}

void song_end_forget_rows() {
    const std::lock_guard lock(watch_lock);
    watch.forget_rows = true;
    watch.play_start_frame = watch.state.frames;
}

void song_end_unwatch(Song* song) {
    const std::lock_guard lock(watch_lock);
    if (song->tick_handler == watching_tick) song->tick_handler = watch.engine_tick;
}

bool start_song_pull(Song* song, int32_t rate, int32_t start_order, std::optional<SongEndRule> rule) {
    if (!snd_open_pull(rate)) return false;
    if (!song_play(song) || (start_order > 0 && !song_set_order(song, start_order))) {
        song_stop(song);
        snd_close();
        return false;
    }
    if (rule) song_end_watch(song, *rule);
    return true;
}

std::string start_order_error(const Song* song, int32_t start_order) {
    if (start_order < song_order_count(song)) return "";
    return "no order " + std::to_string(start_order) + ": the song has " + std::to_string(song_order_count(song));
}

std::optional<SongLength> measure_song(Song* song, int32_t rate, int32_t start_order, SongEndRule rule) {
    if (start_order < 0 || start_order >= song_order_count(song) || !start_song_pull(song, rate, start_order, rule))
        return std::nullopt;
    while (!song_end_reached()) song->tick_handler(song);
    song_end_unwatch(song);
    song_stop(song);
    snd_close();
    const SongEndState state = song_end_state();
    if (state.failed) return std::nullopt;
    return SongLength{state.end_frame, state.endless, state.loop_order, state.loop_row};
}
