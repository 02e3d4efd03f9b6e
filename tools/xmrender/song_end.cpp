#include "tools/xmrender/song_end.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

struct SongEndWatch {
    TickHandler engine_tick = nullptr;
    std::set<std::pair<int32_t, int32_t>> played;  // (order, row)
    bool ended = false;
};

SongEndWatch watch;

void watching_tick(Song* song) {
    // The engine reads a row when a tick starts at 0; afterwards `order` and `row` name that row.
    const bool row_tick = song->tick == 0;
    watch.engine_tick(song);
    if (!row_tick || watch.ended) return;
    if (!watch.played.insert({song->order, song->row}).second) {
        watch.ended = true;
        return;
    }
    // A pattern loop that is taken stays in its order (`next_order` -1) and goes to its target
    // row: the rows it goes back over are played again on purpose, so they count as unplayed.
    if (song->loop_target_row >= 0 && song->next_order == -1) {
        const int32_t last = std::max(song->row, song->loop_target_row);
        for (int32_t row = song->loop_target_row; row <= last; ++row) watch.played.erase({song->order, row});
    }
}

}  // namespace

void song_end_watch(Song* song) {
    watch = SongEndWatch{song->tick_handler, {}, false};
    song->tick_handler = watching_tick;
}

bool song_end_reached() { return watch.ended; }

void song_end_unwatch(Song* song) {
    if (song->tick_handler == watching_tick) song->tick_handler = watch.engine_tick;
}
