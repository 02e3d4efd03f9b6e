// Song control: start a Song in a player, stop, hold, move, seek and retime it, end it by its
// rule, measure and time it, and free it. Each call on a started Song takes its player's hold for
// the whole change.
#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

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

// Puts a started Song at its start for a new play: its channels and the voices they drive as new
// (shared ones too: a play that starts alone sounds the same wherever it starts), the module's
// speed, tempo and global volume, time 0 and a new watch of its end by its rule. False, with the Song as it was, when
// there is no memory for the watch.
bool restart_play(Player& player, Song* song) {
    song->rate = player.rate;  // the watch's limit of an hour is in frames
    if (!watch_song_end(song, song->has_end_rule ? &song->end_rule : nullptr)) return false;
    // The player's end was before this play: the next time every Song has ended sets it anew,
    // even if that is inside the first block from here.
    player.end_frame = -1;
    for (int32_t i = 0; i < song->channel_count; ++i) {
        MusicChannel& channel = song->channels[i];
        Voice* voice = channel.voice;
        channel = MusicChannel{};
        channel.voice = voice;
        *voice = Voice{};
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
    set_tempo(song, song->default_bpm);
    song->time_frames = 0;
    song->jump_time = -1;
    song->mark_count = 0;
    song->playing = 1;
    return true;
}

// Goes to `row` of `order` at the next tick, as a jump by a pattern break does.
void jump(Song* song, int32_t order, int32_t row) {
    song->next_order = order;
    song->next_row = row;
    song->loop_target_row = -1;
    song->tick = 0;
    song->pattern_delay = 0;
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

// A play of a Song's module of its own, in a pulled player of its own, for running its replay
// without mixing and without touching the Song, which may be playing meanwhile.
class SidePlay {
public:
    SidePlay(const Song& song, int32_t rate, const reel_end_rule& rule) : song_(new (std::nothrow) Song{}) {
        const reel_player_options options = reel_player_default_options(rate);
        player_ = reel_player_open(&options, &error_);
        if (!song_) error_ = REEL_ERROR_OUT_OF_MEMORY;
        if (error_ != REEL_OK) return;
        share_module(song_, song);
        song_->has_end_rule = true;
        song_->end_rule = rule;
        error_ = reel_player_play(player_, handle_of(song_));
    }
    ~SidePlay() {
        reel_player_close(player_);
        if (song_) watch_song_end(song_, nullptr);
        delete song_;  // it shares the module: not delete_song
    }
    SidePlay(const SidePlay&) = delete;
    SidePlay& operator=(const SidePlay&) = delete;

    reel_error error() const { return error_; }
    // Starts the play at row 0 of `order` instead of at its start.
    void start_at(int32_t order) { jump(song_, order, 0); }
    // Runs ticks until the play ends or `stop(song, row_tick, tick_start)`, told after each tick
    // whether it read a row and at which frame of the play it began, returns true. The watch's
    // state at the end.
    template <typename Stop>
    const reel_end_state& run(Stop stop) {
        const SongEndWatch& watch = *song_->end_watch;
        while (!watch.state.ended) {
            const int64_t tick_start = watch.state.frames;
            const bool row_tick = song_->tick == 0;
            run_tick(song_);
            if (stop(*song_, row_tick, tick_start)) break;
        }
        return watch.state;
    }

private:
    Song* song_;
    reel_player* player_ = nullptr;
    reel_error error_ = REEL_OK;
};

// The frame at which a play of `song` from its start at `rate` first reaches `row` of `order`:
// -1 when it ends without reaching it; nothing when there is no memory to play it.
std::optional<int64_t> first_reached(const Song& song, int32_t rate, int32_t order, int32_t row) {
    SidePlay play(song, rate, reel_end_rule{sizeof(reel_end_rule), 1, 0});
    if (play.error() != REEL_OK) return std::nullopt;
    int64_t reached = -1;
    const reel_end_state& state = play.run([&](const Song& played, bool row_tick, int64_t tick_start) {
        if (!row_tick || played.order != order || played.row != row) return false;
        reached = tick_start;
        return true;
    });
    if (state.failed) return std::nullopt;
    return reached;
}

// A seek runs the replay and the voices through every block up to its frame, holding the
// player: one further than a day's play is refused rather than left to run that long.
constexpr int64_t MAX_SEEK_SECONDS = 24 * 3600;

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
    if (!bind_voices(&player, song) || !restart_play(player, song)) {
        delete[] song->voices;
        song->voices = nullptr;
        delete[] channels;
        song->channels = nullptr;
        song->playing = 0;
        return REEL_ERROR_OUT_OF_MEMORY;
    }
    list_insert_before(song, &player.songs);
    song->player = &player;
    return REEL_OK;
}

reel_player* reel_song_player(const reel_song* song) {
    return song ? handle_of(song_of(song)->player.load()) : nullptr;
}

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

reel_error reel_song_set_bpm(reel_song* song, int32_t bpm) {
    return change_started(
        song, [bpm](Player&, Song* started) { return set_tempo(started, bpm) ? REEL_OK : REEL_ERROR_RANGE; });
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

reel_error reel_song_set_end_rule(reel_song* handle, const reel_end_rule* rule) {
    if (!handle) return REEL_ERROR_NULL;
    const reel_error checked = check_rule(rule);
    if (checked != REEL_OK) return checked;
    Song* song = song_of(handle);
    const auto hold = hold_song(song);
    // A Song that has ended goes on under the new rule.
    const bool ended = song_ended(song);
    if (song->player && !watch_song_end(song, rule)) return REEL_ERROR_OUT_OF_MEMORY;
    if (ended && song->player) {
        song->playing = 1;
        song->player.load()->end_frame = -1;  // as after a new start
    }
    song->has_end_rule = rule != nullptr;
    if (rule) song->end_rule = reel_end_rule{sizeof(reel_end_rule), rule->plays, rule->frame_limit};
    return REEL_OK;
}

reel_error reel_song_get_end_state(const reel_song* handle, reel_end_state* state) {
    if (!handle || !state) return REEL_ERROR_NULL;
    const Song* song = song_of(handle);
    const auto hold = hold_song(song);
    *state = song->end_watch ? song->end_watch->state : SongEndWatch{}.state;
    return REEL_OK;
}

reel_error reel_song_measure(const reel_song* handle, int32_t rate, int32_t start_order, const reel_end_rule* rule,
                             reel_song_length* length) {
    if (!handle || !rule || !length) return REEL_ERROR_NULL;
    const reel_error checked = check_rule(rule);
    if (checked != REEL_OK) return checked;
    const Song& song = *song_of(handle);
    if (start_order < 0 || start_order >= song.song_length) return REEL_ERROR_RANGE;
    SidePlay play(song, rate, *rule);
    if (play.error() != REEL_OK) return play.error();
    if (start_order > 0) play.start_at(start_order);
    const reel_end_state& state = play.run([](const Song&, bool, int64_t) { return false; });
    if (state.failed) return REEL_ERROR_OUT_OF_MEMORY;
    *length = reel_song_length{state.end_frame, state.endless, state.loop_order, state.loop_row};
    return REEL_OK;
}

reel_error reel_song_get_time(const reel_song* handle, reel_song_time* time) {
    if (!handle || !time) return REEL_ERROR_NULL;
    if (time->size < sizeof(reel_song_time)) return REEL_ERROR_RECORD;
    const Song* song = song_of(handle);
    const auto hold = hold_song(song);
    time->frames = song->time_frames;
    time->heard_frames = song->player ? 0 : song->time_frames;
    time->heard_order = -1;
    time->heard_row = -1;
    if (!song->player) return REEL_OK;
    // The last block the output has begun to play.
    const int64_t heard = heard_frame(song->player);
    for (int32_t back = 1; back <= std::min(song->mark_count, BLOCK_MARKS); ++back) {
        const BlockMark& mark = song->marks[(song->mark_count - back) % BLOCK_MARKS];
        if (mark.output_frame > heard) continue;
        time->heard_frames = mark.song_frame + std::clamp<int64_t>(heard - mark.output_frame, 0, mark.frames);
        time->heard_order = mark.order;
        time->heard_row = mark.row;
        break;
    }
    return REEL_OK;
}

namespace {

// Runs `change` on pattern channel `channel` of `song`, under its player's hold when it is started.
template <typename Change>
reel_error change_channel(reel_song* handle, int32_t channel, Change change) {
    if (!handle) return REEL_ERROR_NULL;
    Song* song = song_of(handle);
    if (channel < 0 || channel >= song->channel_count) return REEL_ERROR_RANGE;
    const auto hold = hold_song(song);
    change(*song, channel);
    return REEL_OK;
}

}  // namespace

reel_error reel_song_mute_channel(reel_song* song, int32_t channel, bool muted) {
    return change_channel(song, channel, [muted](Song& changed, int32_t c) { changed.channel_muted[c] = muted; });
}

reel_error reel_song_solo_channel(reel_song* song, int32_t channel, bool solo) {
    return change_channel(song, channel, [solo](Song& changed, int32_t c) {
        changed.soloed_count += int32_t(solo) - int32_t(changed.channel_soloed[c]);
        changed.channel_soloed[c] = solo;
    });
}

reel_error reel_song_get_channel_state(const reel_song* handle, int32_t channel, reel_channel_state* state) {
    if (!handle || !state) return REEL_ERROR_NULL;
    if (state->size < sizeof(reel_channel_state)) return REEL_ERROR_RECORD;
    const Song* song = song_of(handle);
    if (channel < 0 || channel >= song->channel_count) return REEL_ERROR_RANGE;
    const auto hold = hold_song(song);
    *state = reel_channel_state{sizeof(reel_channel_state), 0, 0, 0, 0, 0.0f, channel_heard(song, channel)};
    if (!song->channels) return REEL_OK;
    const MusicChannel& played = song->channels[channel];
    state->note = played.shown_note;
    state->instrument = played.shown_instrument;
    // As the voice takes them: a slide can leave the channel's own values past their ends.
    state->volume = std::clamp(played.volume, 0, 64);
    state->panning = std::clamp(played.panning, 0, 255);
    state->level = played.level;
    return REEL_OK;
}

reel_error reel_song_set_row_callback(reel_song* handle, reel_row_callback callback, void* user) {
    if (!handle) return REEL_ERROR_NULL;
    Song* song = song_of(handle);
    const auto hold = hold_song(song);
    song->row_callback = callback;
    song->row_user = user;
    return REEL_OK;
}

reel_error reel_song_set_position(reel_song* handle, int32_t order, int32_t row) {
    if (!handle) return REEL_ERROR_NULL;
    const Song* song = song_of(handle);
    if (order < 0 || order >= song->song_length) return REEL_ERROR_RANGE;
    if (row < 0 || row >= reel_song_pattern_rows(handle, reel_song_order_pattern(handle, order)))
        return REEL_ERROR_RANGE;
    int32_t rate = 0;
    {
        const auto hold = hold_song(song);
        if (!song->player) return REEL_ERROR_NOT_STARTED;
        rate = song->rate;
    }
    // Played on the side, without the hold: the player goes on mixing meanwhile.
    const std::optional<int64_t> reached = first_reached(*song, rate, order, row);
    if (!reached) return REEL_ERROR_OUT_OF_MEMORY;
    return change_started(handle, [order, row, rate, reached](Player&, Song* started) {
        jump(started, order, row);
        forget_played_rows(started);
        // The time moves with the jump, at the next tick. At another rate since the side play,
        // it goes on rather than turn wrong.
        started->jump_time = *reached >= 0 && started->rate == rate ? *reached : -1;
        return REEL_OK;
    });
}

reel_error reel_song_seek(reel_song* handle, int64_t frame) {
    if (!handle) return REEL_ERROR_NULL;
    if (frame < 0) return REEL_ERROR_RANGE;
    return change_started(handle, [frame](Player& player, Song* song) {
        if (frame > MAX_SEEK_SECONDS * player.rate) return REEL_ERROR_RANGE;
        if (!restart_play(player, song)) return REEL_ERROR_OUT_OF_MEMORY;
        const int64_t blocks = frame / player.block_frames + (frame % player.block_frames != 0);
        for (int64_t block = 0; block < blocks && !song_ended(song); ++block) advance_block(&player, song);
        return REEL_OK;
    });
}
