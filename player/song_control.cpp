// Song control: start a Song in a player, stop, hold, move and retime it, watch for its end, and
// free it. Each call on a started Song takes its player's hold for the whole change.
#include <algorithm>
#include <cstdint>
#include <new>

#include "player/player.h"
#include "records/records.h"
#include "replay/music_channel.h"
#include "replay/replay.h"
#include "replay/song_end.h"
#include "song/song_memory.h"
#include "sound/voice.h"

namespace reel {
namespace {

// Stops `song`, started in `player` whose hold is held: unlinks it and silences its voices.
void stop_song(Player& player, Song* song) {
    list_remove(song);
    song->playing = 0;
    if (player.shared_voices) {
        for (int32_t i = 0; i < song->channel_count; ++i) voice_stop(&player.voices[i]);
    }
    delete[] song->voices;
    song->voices = nullptr;
    delete[] song->channels;
    song->channels = nullptr;
    song->player = nullptr;
}

// Runs `change` on `song` under its player's hold; REEL_ERROR_NOT_STARTED for a Song in no player.
template <typename Change>
reel_error change_started(const reel_song* handle, Change change) {
    if (!handle) return REEL_ERROR_NULL;
    Song* song = const_cast<Song*>(song_of(handle));
    Player* player = song->player;
    if (!player) return REEL_ERROR_NOT_STARTED;
    const auto hold = hold_player(player);
    // Stopped meanwhile by another thread.
    if (song->player != player) return REEL_ERROR_NOT_STARTED;
    return change(*player, song);
}

// The hold of the player `song` is started in, or none for a Song in no player.
std::unique_lock<std::recursive_mutex> hold_song(const Song* song) {
    const Player* player = song->player;
    return player ? hold_player(player) : std::unique_lock<std::recursive_mutex>{};
}

reel_error check_rule(const reel_end_rule* rule) {
    return rule && rule->size < sizeof(reel_end_rule) ? REEL_ERROR_RECORD : REEL_OK;
}

}  // namespace

}  // namespace reel

using namespace reel;

reel_error reel_player_play(reel_player* handle, reel_song* song_handle) {
    if (!handle || !song_handle) return REEL_ERROR_NULL;
    Player& player = *player_of(handle);
    Song* song = song_of(song_handle);
    const auto hold = hold_player(&player);
    Player* current = song->player;
    if (current && current != &player) return REEL_ERROR_OTHER_PLAYER;
    if (player.output == Output::none) return REEL_ERROR_NO_OUTPUT;
    auto* channels = new (std::nothrow) MusicChannel[size_t(song->channel_count)]{};
    if (!channels) return REEL_ERROR_OUT_OF_MEMORY;
    if (current) stop_song(player, song);
    song->channels = channels;
    if (!bind_voices(&player, song)) {
        delete[] channels;
        song->channels = nullptr;
        return REEL_ERROR_OUT_OF_MEMORY;
    }
    song->global_volume = song->default_global_volume;
    song->next_row = -1;
    song->next_order = -1;
    song->loop_target_row = -1;
    song->speed = song->default_speed;
    song->row = 0;
    song->order = 0;
    song->tick_samples_left = 0;
    song->tick = 0;
    song->pattern_delay = 0;
    song->rate = player.rate;
    set_tempo(song, song->default_bpm);
    // A new play: an earlier watch saw another one.
    watch_song_end(song, nullptr);
    list_insert_before(song, &player.songs);
    song->playing = 1;
    song->player = &player;
    return REEL_OK;
}

reel_player* reel_song_player(const reel_song* song) { return song ? handle_of(song_of(song)->player.load()) : nullptr; }

reel_error reel_song_stop(reel_song* song) {
    const reel_error error = change_started(song, [](Player& player, Song* started) {
        stop_song(player, started);
        return REEL_OK;
    });
    return error == REEL_ERROR_NOT_STARTED ? REEL_OK : error;
}

void reel_song_free(reel_song* song) {
    if (!song) return;
    reel_song_stop(song);
    watch_song_end(song_of(song), nullptr);
    delete_song(song_of(song));
}

reel_error reel_song_pause(reel_song* song, bool paused) {
    return change_started(song, [paused](Player&, Song* started) {
        started->playing = paused ? 0 : 1;
        return REEL_OK;
    });
}

reel_error reel_song_set_order(reel_song* song, int32_t order) {
    return change_started(song, [order](Player&, Song* started) {
        if (order < 0 || order >= started->song_length) return REEL_ERROR_RANGE;
        started->next_order = order;
        started->next_row = 0;
        started->loop_target_row = -1;
        started->tick = 0;
        started->pattern_delay = 0;
        return REEL_OK;
    });
}

reel_error reel_song_set_bpm(reel_song* song, int32_t bpm) {
    return change_started(song, [bpm](Player&, Song* started) { return set_tempo(started, bpm) ? REEL_OK : REEL_ERROR_RANGE; });
}

reel_error reel_song_get_position(const reel_song* handle, reel_position* position) {
    if (!handle || !position) return REEL_ERROR_NULL;
    const Song* song = song_of(handle);
    const auto hold = hold_song(song);
    // A Song gets its tempo when it is first started.
    const bool never_started = song->bpm == 0;
    const int32_t order = never_started ? 0 : song->order;
    *position = reel_position{order, song->order_table[std::clamp<int32_t>(order, 0, ORDER_TABLE_SIZE - 1)],
                              never_started ? 0 : song->row, never_started ? song->default_speed : song->speed,
                              never_started ? song->default_bpm : song->bpm};
    return REEL_OK;
}

reel_error reel_song_watch_end(reel_song* song, const reel_end_rule* rule) {
    const reel_error checked = check_rule(rule);
    if (checked != REEL_OK) return checked;
    return change_started(song, [rule](Player&, Song* started) {
        return watch_song_end(started, rule) ? REEL_OK : REEL_ERROR_OUT_OF_MEMORY;
    });
}

reel_error reel_song_get_end_state(const reel_song* handle, reel_end_state* state) {
    if (!handle || !state) return REEL_ERROR_NULL;
    const Song* song = song_of(handle);
    const auto hold = hold_song(song);
    *state = song->end_watch ? song->end_watch->state : SongEndWatch{}.state;
    return REEL_OK;
}

reel_error reel_song_forget_played_rows(reel_song* song) {
    return change_started(song, [](Player&, Song* started) {
        forget_played_rows(started);
        return REEL_OK;
    });
}

reel_error reel_song_measure(reel_song* handle, int32_t rate, int32_t start_order, const reel_end_rule* rule,
                             reel_song_length* length) {
    if (!handle || !rule || !length) return REEL_ERROR_NULL;
    const reel_error checked = check_rule(rule);
    if (checked != REEL_OK) return checked;
    Song* song = song_of(handle);
    if (song->player) return REEL_ERROR_OTHER_PLAYER;
    if (start_order < 0 || start_order >= song->song_length) return REEL_ERROR_RANGE;
    const reel_player_options options = reel_player_default_options(rate);
    reel_error error;
    reel_player* player = reel_player_open(&options, &error);
    if (!player) return error;
    error = reel_player_play(player, handle);
    if (error == REEL_OK && start_order > 0) error = reel_song_set_order(handle, start_order);
    if (error == REEL_OK) error = reel_song_watch_end(handle, rule);
    if (error == REEL_OK) {
        // The replay alone, without mixing: the watch adds up the ticks' lengths.
        const auto hold = hold_player(player_of(player));
        while (!song->end_watch->state.ended) run_tick(song);
        const reel_end_state& state = song->end_watch->state;
        if (state.failed) {
            error = REEL_ERROR_OUT_OF_MEMORY;
        } else {
            *length = reel_song_length{state.end_frame, state.endless, state.loop_order, state.loop_row};
        }
    }
    reel_song_watch_end(handle, nullptr);
    reel_player_close(player);
    return error;
}
