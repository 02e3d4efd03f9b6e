#include "player/player.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <malloc.h>
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "portable_math/portable_math.h"
#include "replay/music_channel.h"
#include "replay/replay.h"
#include "replay/song_end.h"
#include "sound/mixer.h"
#include "sound/voice.h"

namespace reel {
namespace {

constexpr int32_t BLOCK_MS = 20;
constexpr int32_t RING_MS = 200;
constexpr int32_t BYTES_PER_FRAME = 4;
constexpr float FULL_SCALE = 32768.0f;  // the float mix's value of a full-scale 16-bit sample
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(2);

// The web build has no threads (see the README's web section): a player there is pulled.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAS_THREADS = false;
#else
constexpr bool HAS_THREADS = true;
#endif

bool rate_supported(int32_t rate) { return rate >= REEL_MIN_RATE && rate <= REEL_MAX_RATE; }

float* mix_block(Player& player, int32_t block) { return player.mix_buffer + 2 * block * player.block_frames; }

Song* song_at(ListHead* node) { return static_cast<Song*>(node); }

// The device's own way first; else real-time up to the limit the system grants this user
// without special rights (RLIMIT_RTPRIO, 0 on a plain system, where the thread keeps the default
// priority). Windows grants every process its class's time-critical priority.
void raise_priority(const reel_output_device& device) {
    if (device.raise_thread_priority && device.raise_thread_priority(device.context)) return;
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#else
    if constexpr (HAS_THREADS) {
        rlimit limit{};
        if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) {
            return;
        }
        sched_param param{};
        param.sched_priority = int(std::min<rlim_t>(limit.rlim_cur, rlim_t(sched_get_priority_max(SCHED_FIFO))));
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
#endif
}

bool block_due_now(const Player& player) {
    return block_due(player.next_block, playing_block(&player, player.device.position(player.device_handle)),
                     player.ring_frames / player.block_frames);
}

// Counts the blocks of the ring the device has begun, by `bytes_played`, since the last look that
// were not refilled since it last played them (the silent ring counts as filled for the first
// round): it plays them again as they were. `fresh` has a bit per block.
void count_late_blocks(Player& player, uint64_t bytes_played, uint64_t& blocks_begun, uint32_t& fresh,
                       int32_t block_count) {
    const uint64_t playing = bytes_played / (uint64_t(player.block_frames) * BYTES_PER_FRAME);
    for (; blocks_begun <= playing; ++blocks_begun) {
        const uint32_t bit = uint32_t(1) << (blocks_begun % uint64_t(block_count));
        if (!(fresh & bit)) ++player.late_blocks;
        fresh &= ~bit;
    }
}

void run_mixing_thread(Player* player) {
    raise_priority(player->device);
    const int32_t block_count = player->ring_frames / player->block_frames;
    static_assert(2 * (RING_MS / BLOCK_MS) <= 32, "a bit per block of the ring");
    uint64_t blocks_begun = 0;
    uint32_t fresh = ~uint32_t(0);
    while (!player->stop_requested) {
        bool filled = false;
        {
            // The position is read under the hold: after waiting for song control the device
            // may have come round to the block that was due before the wait.
            const auto hold = hold_player(player);
            const uint64_t bytes_played = player->device.position(player->device_handle);
            count_late_blocks(*player, bytes_played, blocks_begun, fresh, block_count);
            const int32_t playing = playing_block(player, bytes_played);
            if (block_due(player->next_block, playing, block_count)) {
                // The device plays the block next when it comes round to it.
                const int64_t playing_start = int64_t(bytes_played / BYTES_PER_FRAME) / player->block_frames;
                const int32_t ahead = (player->next_block - playing + block_count) % block_count;
                const int64_t output_frame = (playing_start + ahead) * player->block_frames;
                fill_block(player, player->next_block, output_frame,
                           player->ring + 2 * player->next_block * player->block_frames);
                player->rendered = output_frame + player->block_frames;
                fresh |= uint32_t(1) << player->next_block;
                const std::lock_guard lock(player->progress_mutex);
                player->next_block = (player->next_block + 1) % block_count;
                filled = true;
            }
        }
        if (filled) player->block_filled.notify_all();
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

// 16-byte aligned for the mixer's vector loads. Windows' C library has no aligned_alloc, and
// frees its aligned blocks with a call of their own.
float* allocate_floats(size_t count) {
#ifdef _WIN32
    return static_cast<float*>(_aligned_malloc(count * sizeof(float), 16));
#else
    return static_cast<float*>(std::aligned_alloc(16, count * sizeof(float)));
#endif
}

void free_floats(float* floats) {
#ifdef _WIN32
    _aligned_free(floats);
#else
    std::free(floats);
#endif
}

void free_buffers(Player& player) {
    free_floats(player.mix_buffer);
    player.mix_buffer = nullptr;
    free_floats(player.level_buffer);
    player.level_buffer = nullptr;
    delete[] player.ring;
    player.ring = nullptr;
}

// Sizes and buffers for `rate`, the voices silenced, and the started Songs' tick lengths at the
// new rate. Under the hold.
bool open_buffers(Player& player, int32_t rate) {
    player.rate = rate;
    player.block_frames = reel_block_frames(rate);
    player.ring_frames = 2 * (RING_MS / BLOCK_MS) * player.block_frames;
    player.ramp_length = rate * 128 / 44100;

    const size_t mix_bytes = size_t(player.ring_frames) * 2 * sizeof(float);
    player.mix_buffer = allocate_floats(size_t(player.ring_frames) * 2);
    player.level_buffer = allocate_floats(size_t(player.block_frames) * 2);
    player.ring = new (std::nothrow) int16_t[size_t(player.ring_frames) * 2]{};
    if (!player.mix_buffer || !player.level_buffer || !player.ring) {
        free_buffers(player);
        return false;
    }
    std::memset(player.mix_buffer, 0, mix_bytes);

    if (player.voices) std::fill(player.voices, player.voices + SHARED_VOICE_COUNT, Voice{});
    for (ListHead* node = player.songs.next; node != &player.songs; node = node->next) {
        Song* song = song_at(node);
        if (song->voices) std::fill(song->voices, song->voices + song->channel_count, Voice{});
        // The time goes on at the new rate; the marks were of the old output.
        song->time_frames = song->time_frames * rate / song->rate;
        if (song->jump_time >= 0) song->jump_time = song->jump_time * rate / song->rate;
        song->mark_count = 0;
        song->rate = rate;
        set_tempo(song, song->bpm);
    }
    player.pulled_frames = player.block_frames;
    player.sounding_frames = player.block_frames;
    player.rendered = 0;
    // Songs that ended before end the new output at its start.
    player.end_frame = every_song_ended(player) ? 0 : -1;
    return true;
}

// Under the hold. reel_player_wait_for_mixing cannot take the hold (the thread it waits for needs
// it), so the output changes under `progress_mutex` too, and the wait reads the device and the
// block sizes only while the output is threaded; a change wakes it.
void set_output(Player& player, Output output) {
    {
        const std::lock_guard lock(player.progress_mutex);
        player.output = output;
    }
    player.block_filled.notify_all();
}

// Stops the mixing thread (which takes the hold for every block, so not under it), closes the
// device and frees the buffers.
void stop_output(Player& player) {
    {
        const auto hold = hold_player(&player);
        set_output(player, Output::none);
    }
    player.stop_requested = true;
    if (player.thread.joinable()) player.thread.join();
    const auto hold = hold_player(&player);
    if (player.device_handle) {
        player.device.close(player.device_handle);
        player.device_handle = nullptr;
    }
    free_buffers(player);
    player.rate = 0;
    player.rendered = 0;
    player.end_frame = -1;
}

// Why `options` cannot give a player output, or REEL_OK.
reel_error check_options(const reel_player_options* options) {
    if (!options) return REEL_ERROR_NULL;
    if (options->size < sizeof(reel_player_options)) return REEL_ERROR_RECORD;
    if (!rate_supported(options->rate)) return REEL_ERROR_RANGE;
    const int32_t format = options->format;
    if (format < REEL_FORMAT_S16_STEREO || format > REEL_FORMAT_S16_MONO) return REEL_ERROR_RANGE;
    const reel_output_device* device = options->device;
    if (device && format != REEL_FORMAT_S16_STEREO) return REEL_ERROR_RANGE;
    if (device && (device->size < sizeof(reel_output_device) || !device->open || !device->position || !device->close))
        return REEL_ERROR_RECORD;
    return REEL_OK;
}

// Gives a player without output the output `options` (checked) asks for.
reel_error start_output(Player& player, const reel_player_options& options) {
    if (options.device && !HAS_THREADS) return REEL_ERROR_THREAD;
    {
        const auto hold = hold_player(&player);
        if (!open_buffers(player, options.rate)) return REEL_ERROR_OUT_OF_MEMORY;
        player.format = options.format;
        if (!options.device) {
            set_output(player, Output::pull);
            return REEL_OK;
        }
        player.device = *options.device;
        // The ring is allocated before the device opens because the device plays it from the
        // start; it is silent until the thread mixes into it.
        player.device_handle = player.device.open(player.device.context, options.rate, player.ring,
                                                  uint32_t(player.ring_frames) * BYTES_PER_FRAME);
        if (player.device_handle) set_output(player, Output::threaded);
    }
    if (!player.device_handle) {
        stop_output(player);
        return REEL_ERROR_DEVICE;
    }
    player.stop_requested = false;
    player.late_blocks = 0;
    try {
        player.thread = std::thread(run_mixing_thread, &player);
    } catch (const std::system_error&) {
        stop_output(player);
        return REEL_ERROR_THREAD;
    }
    return REEL_OK;
}

// A Song that has ended is not mixed from the first frame of the tick at which it ended. Voices
// the player shares stop, as when it is stopped; voices of its own are just no longer mixed.
void end_in_block(Player& player, Song* song) {
    song->in_block = 0;
    if (player.shared_voices) {
        for (int32_t i = 0; i < song->channel_count; ++i) voice_stop(&player.voices[i]);
    }
}

// Each voice the Songs from `first` up to `end` drive is muted as its channel is, and their
// levels start the block at 0.
void start_channels(ListHead* first, ListHead* end) {
    for (ListHead* node = first; node != end; node = node->next) {
        Song* song = song_at(node);
        for (int32_t i = 0; i < song->channel_count; ++i) {
            song->channels[i].voice->muted = !channel_heard(song, i);
            song->channels[i].level = 0.0f;
        }
    }
}

// Raises each channel's level to the peak of its voice's next `frames` frames, mixed alone from
// a copy, so that the voice itself is mixed as it would be without.
void measure_levels(Player& player, ListHead* first, ListHead* end, int32_t frames) {
    for (ListHead* node = first; node != end; node = node->next) {
        Song* song = song_at(node);
        for (int32_t i = 0; i < song->channel_count; ++i) {
            MusicChannel& channel = song->channels[i];
            Voice copy = *channel.voice;
            if (copy.sample == nullptr || copy.muted) continue;
            std::fill(player.level_buffer, player.level_buffer + 2 * frames, 0.0f);
            mix_voices(player.level_buffer, &copy, 1, frames, player.ramp_length);
            float peak = 0.0f;
            for (int32_t k = 0; k < 2 * frames; ++k) peak = std::max(peak, std::fabs(player.level_buffer[k]));
            channel.level = std::max(channel.level, peak / FULL_SCALE);
        }
    }
}

// Mixes `voices` over the block (without `mix`: moves them on without a sound), cut at the tick
// boundaries of the Songs from `first` up to `end` in the player's list that play at the block's
// start, whose ticks run there, until every one of them has ended. Tells the row callbacks of the
// rows begun, the block beginning at the output's frame `output_frame`.
void mix_group(Player& player, float* mix, int64_t output_frame, ListHead* first, ListHead* end, Voice* voices,
               int32_t voice_count) {
    bool any_playing = false;
    for (ListHead* node = first; node != end; node = node->next) {
        Song* song = song_at(node);
        song->in_block = song->playing;
        any_playing = any_playing || song->playing;
    }
    if (!any_playing) return;
    start_channels(first, end);
    for (int32_t done = 0; done < player.block_frames;) {
        int32_t frames = player.block_frames - done;
        bool any_in_block = false;
        for (ListHead* node = first; node != end; node = node->next) {
            Song* song = song_at(node);
            if (!song->in_block) continue;
            if (song->tick_samples_left == 0) {
                const bool row_tick = song->tick == 0;
                run_tick(song);
                if (!song->playing) {
                    end_in_block(player, song);
                    continue;
                }
                song->tick_samples_left = song->samples_per_tick;
                if (row_tick && mix && song->row_callback)
                    song->row_callback(song->row_user, handle_of(song), song->order, song->row, output_frame + done);
            }
            any_in_block = true;
            frames = std::min(frames, song->tick_samples_left);
        }
        if (!any_in_block) return;
        if (mix && player.measure_levels) measure_levels(player, first, end, frames);
        mix_voices(mix ? mix + 2 * done : nullptr, voices, voice_count, frames, player.ramp_length);
        done += frames;
        for (ListHead* node = first; node != end; node = node->next) {
            Song* song = song_at(node);
            if (!song->in_block) continue;
            song->tick_samples_left -= frames;
            song->time_frames += frames;
        }
    }
}

Voice* voices_of(Player& player, Song* song) { return player.shared_voices ? player.voices : song->voices; }

// The master gain, then the stereo separation, on a block's finished mix; neither touches it at
// its default.
void finish_mix(const Player& player, float* mix) {
    const int32_t values = 2 * player.block_frames;
    if (player.gain != 1.0) {
        for (int32_t i = 0; i < values; ++i) mix[i] = float(double(mix[i]) * player.gain);
    }
    if (player.separation != 100) {
        const double s = player.separation / 100.0;
        for (int32_t i = 0; i < values; i += 2) {
            const double left = mix[i];
            const double right = mix[i + 1];
            const double middle = (left + right) / 2;
            mix[i] = float(middle + s * (left - middle));
            mix[i + 1] = float(middle + s * (right - middle));
        }
    }
}

// A block's mix in the player's format at `output`: 16-bit stereo or mono, or floats of full
// scale 1.0 (which may go back into the mix itself).
void write_output(const Player& player, float* mix, void* output) {
    const int32_t frames = player.block_frames;
    switch (player.format) {
        case REEL_FORMAT_S16_STEREO: write_pcm16(static_cast<int16_t*>(output), mix, 2 * frames); break;
        case REEL_FORMAT_F32_STEREO: {
            float* floats = static_cast<float*>(output);
            for (int32_t i = 0; i < 2 * frames; ++i) floats[i] = mix[i] / FULL_SCALE;
            break;
        }
        case REEL_FORMAT_S16_MONO:
            // In place: frame i's middle goes where its left was, or before.
            for (int32_t i = 0; i < frames; ++i) mix[i] = (mix[2 * i] + mix[2 * i + 1]) / 2;
            write_pcm16(static_cast<int16_t*>(output), mix, frames);
            break;
    }
}

// Where a pulled player keeps a block that the caller takes in parts: the ring's first block,
// or for floats the mix's.
unsigned char* pulled_block(Player& player) {
    return player.format == REEL_FORMAT_F32_STEREO ? reinterpret_cast<unsigned char*>(player.mix_buffer)
                                                   : reinterpret_cast<unsigned char*>(player.ring);
}

// Whether a block may end short: a Song of the player can end (it has an end rule). Such a
// block goes through the player's own, so that a caller's memory past the frames it is given
// stays as it was.
bool some_song_may_end(const Player& player) {
    for (const ListHead* node = player.songs.next; node != &player.songs; node = node->next) {
        if (static_cast<const Song*>(node)->has_end_rule) return true;
    }
    return false;
}

}  // namespace

std::unique_lock<std::recursive_mutex> hold_player(const Player* player) {
    return std::unique_lock<std::recursive_mutex>(player->hold);
}

void run_tick(Song* song) {
    // The engine reads a row when a tick starts at 0; afterwards `order` and `row` name that row.
    const bool row_tick = song->tick == 0;
    if (song->jump_time >= 0) {
        song->time_frames = song->jump_time;
        song->jump_time = -1;
    }
    song_tick(song);
    if (song->end_watch && song_end_after_tick(song, row_tick)) song->playing = 0;
}

bool song_ended(const Song* song) { return song->end_watch && song->end_watch->state.ended; }

bool every_song_ended(const Player& player) {
    bool any = false;
    for (const ListHead* node = player.songs.next; node != &player.songs; node = node->next) {
        if (!song_ended(static_cast<const Song*>(node))) return false;
        any = true;
    }
    return any;
}

int32_t fill_block(Player* player, int32_t block, int64_t output_frame, void* output) {
    for (ListHead* node = player->songs.next; node != &player->songs; node = node->next) {
        Song* song = song_at(node);
        song->marks[song->mark_count % BLOCK_MARKS] = {output_frame, song->time_frames, 0, song->order, song->row};
    }
    float* mix = mix_block(*player, block);
    std::fill(mix, mix + 2 * player->block_frames, 0.0f);
    if (player->shared_voices) {
        mix_group(*player, mix, output_frame, player->songs.next, &player->songs, player->voices, SHARED_VOICE_COUNT);
    } else {
        for (ListHead* node = player->songs.next; node != &player->songs; node = node->next) {
            mix_group(*player, mix, output_frame, node, node->next, song_at(node)->voices,
                      song_at(node)->channel_count);
        }
    }
    finish_mix(*player, mix);
    write_output(*player, mix, output);

    int32_t sounding = 0;
    for (ListHead* node = player->songs.next; node != &player->songs; node = node->next) {
        Song* song = song_at(node);
        BlockMark& mark = song->marks[song->mark_count++ % BLOCK_MARKS];
        mark.frames = int32_t(song->time_frames - mark.song_frame);
        sounding = std::max(sounding, mark.frames);
    }
    if (!every_song_ended(*player)) {
        player->end_frame = -1;
        return player->block_frames;
    }
    if (player->end_frame < 0) player->end_frame = output_frame + sounding;
    return sounding;
}

void advance_block(Player* player, Song* song) {
    mix_group(*player, nullptr, 0, song, song->next, voices_of(*player, song), song->channel_count);
}

bool bind_voices(Player* player, Song* song) {
    if (!player->shared_voices) {
        song->voices = new (std::nothrow) Voice[size_t(song->channel_count)]{};
        if (!song->voices) return false;
    }
    Voice* voices = voices_of(*player, song);
    for (int32_t i = 0; i < song->channel_count; ++i) song->channels[i].voice = &voices[i];
    return true;
}

int64_t heard_frame(const Player* player) {
    if (player->output != Output::threaded) return player->rendered;
    return int64_t(player->device.position(player->device_handle) / BYTES_PER_FRAME);
}

int32_t playing_block(const Player* player, uint64_t bytes_played) {
    const uint64_t frames_played = bytes_played / BYTES_PER_FRAME;
    return int32_t(frames_played % uint64_t(player->ring_frames)) / player->block_frames;
}

bool block_due(int32_t next, int32_t playing, int32_t block_count) {
    const int32_t previous = playing == 0 ? block_count - 1 : playing - 1;
    return next != playing && (next <= previous || (previous == 0 && next != 1));
}

}  // namespace reel

using namespace reel;

const char* reel_version() { return REEL_VERSION_STRING; }

uint32_t reel_version_number() { return REEL_VERSION_NUMBER; }

const char* reel_error_text(reel_error error) {
    switch (error) {
        case REEL_OK: return "no error";
        case REEL_ERROR_NULL: return "a required argument is null";
        case REEL_ERROR_RANGE: return "a number is out of range";
        case REEL_ERROR_RECORD: return "a record is too small or lacks a callback";
        case REEL_ERROR_DEVICE: return "the output device cannot be opened";
        case REEL_ERROR_THREAD: return "the mixing thread cannot be started";
        case REEL_ERROR_OUT_OF_MEMORY: return "out of memory";
        case REEL_ERROR_OTHER_PLAYER: return "the song plays in another player";
        case REEL_ERROR_NOT_STARTED: return "the song is not started";
        case REEL_ERROR_NOT_PULLED: return "the player has a mixing thread of its own";
        case REEL_ERROR_NO_OUTPUT: return "the player has no output";
        case REEL_ERROR_SHARING: return "a player cannot change whether it shares its voices";
    }
    return "unknown error";
}

reel_player_options reel_player_default_options(int32_t rate) {
    return reel_player_options{sizeof(reel_player_options), rate, nullptr, 0, REEL_FORMAT_S16_STEREO};
}

reel_player* reel_player_open(const reel_player_options* options, reel_error* error) {
    reel_error scratch;
    error = error ? error : &scratch;
    *error = check_options(options);
    if (*error != REEL_OK) return nullptr;
    auto* player = new (std::nothrow) Player{};
    if (player && (options->flags & REEL_PLAYER_SHARED_VOICES)) {
        player->shared_voices = true;
        player->voices = new (std::nothrow) Voice[SHARED_VOICE_COUNT]{};
    }
    if (!player || (player->shared_voices && !player->voices)) {
        delete player;
        *error = REEL_ERROR_OUT_OF_MEMORY;
        return nullptr;
    }
    *error = start_output(*player, *options);
    if (*error != REEL_OK) {
        delete[] player->voices;
        delete player;
        return nullptr;
    }
    return handle_of(player);
}

reel_error reel_player_reopen(reel_player* handle, const reel_player_options* options) {
    if (!handle) return REEL_ERROR_NULL;
    Player& player = *player_of(handle);
    if (options) {
        const reel_error checked = check_options(options);
        if (checked != REEL_OK) return checked;
        if (((options->flags & REEL_PLAYER_SHARED_VOICES) != 0) != player.shared_voices) return REEL_ERROR_SHARING;
    }
    stop_output(player);
    return options ? start_output(player, *options) : REEL_OK;
}

void reel_player_close(reel_player* handle) {
    if (!handle) return;
    Player* player = player_of(handle);
    stop_output(*player);
    {
        const auto hold = hold_player(player);
        while (player->songs.next != &player->songs) reel_song_stop(handle_of(song_at(player->songs.next)));
    }
    delete[] player->voices;
    delete player;
}

int32_t reel_player_rate(const reel_player* handle) {
    if (!handle) return 0;
    const auto hold = hold_player(player_of(handle));
    return player_of(handle)->rate;
}

int32_t reel_player_format(const reel_player* handle) {
    if (!handle) return -1;
    const auto hold = hold_player(player_of(handle));
    return player_of(handle)->output == Output::none ? -1 : player_of(handle)->format;
}

int32_t reel_block_frames(int32_t rate) { return rate_supported(rate) ? (rate * BLOCK_MS / 1000 + 3) & ~3 : 0; }

int32_t reel_player_render(reel_player* handle, void* frames, int32_t frame_count) {
    if (!handle || !frames) return -REEL_ERROR_NULL;
    Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    if (player.output == Output::threaded) return -REEL_ERROR_NOT_PULLED;
    if (player.output == Output::none) return -REEL_ERROR_NO_OUTPUT;
    // Whole blocks only: the mixer rounds a running ramp's gain at the end of every call, so
    // mixing at the caller's boundaries would change the sound.
    const size_t frame_bytes = player.format == REEL_FORMAT_F32_STEREO ? 2 * sizeof(float)
                               : player.format == REEL_FORMAT_S16_MONO ? sizeof(int16_t)
                                                                       : 2 * sizeof(int16_t);
    const unsigned char* block = pulled_block(player);
    auto* out = static_cast<unsigned char*>(frames);
    int32_t done = 0;
    while (done < frame_count) {
        if (player.pulled_frames == player.sounding_frames) {
            // Past the end of every Song there is nothing to hand out. Otherwise a new block,
            // also after an end that a Song started since has undone: the rest of that block
            // was silence.
            if (every_song_ended(player)) {
                // They may have ended outside a block, as when a seek runs past the end.
                if (player.end_frame < 0) player.end_frame = player.rendered;
                break;
            }
            if (frame_count - done >= player.block_frames && !some_song_may_end(player)) {
                // A whole block that the caller takes goes straight into its memory, handed out.
                const int32_t sounding = fill_block(&player, 0, player.rendered, out + size_t(done) * frame_bytes);
                player.sounding_frames = player.pulled_frames = sounding;
                player.rendered += sounding;
                done += sounding;
            } else {
                player.sounding_frames = fill_block(&player, 0, player.rendered, pulled_block(player));
                player.pulled_frames = 0;
            }
            continue;
        }
        const int32_t count = std::min(player.sounding_frames - player.pulled_frames, frame_count - done);
        std::memcpy(out + size_t(done) * frame_bytes, block + size_t(player.pulled_frames) * frame_bytes,
                    size_t(count) * frame_bytes);
        player.pulled_frames += count;
        player.rendered += count;
        done += count;
    }
    return done;
}

reel_error reel_player_set_gain(reel_player* handle, double decibels) {
    if (!handle) return REEL_ERROR_NULL;
    // Written so that a NaN fails it too.
    if (!(decibels >= REEL_MIN_GAIN_DB && decibels <= REEL_MAX_GAIN_DB)) return REEL_ERROR_RANGE;
    Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    player.gain = decibels == 0.0 ? 1.0 : portable::exp10(decibels / 20.0);
    return REEL_OK;
}

reel_error reel_player_set_separation(reel_player* handle, int32_t percent) {
    if (!handle) return REEL_ERROR_NULL;
    if (percent < 0 || percent > 100) return REEL_ERROR_RANGE;
    Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    player.separation = percent;
    return REEL_OK;
}

reel_error reel_player_measure_levels(reel_player* handle, bool on) {
    if (!handle) return REEL_ERROR_NULL;
    Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    player.measure_levels = on;
    return REEL_OK;
}

reel_error reel_player_get_time(const reel_player* handle, reel_player_time* time) {
    if (!handle || !time) return REEL_ERROR_NULL;
    if (time->size < sizeof(reel_player_time)) return REEL_ERROR_RECORD;
    const Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    time->rendered = player.rendered;
    time->heard = heard_frame(&player);
    time->end = player.end_frame;
    return REEL_OK;
}

reel_error reel_player_wait_for_mixing(reel_player* handle) {
    if (!handle) return REEL_ERROR_NULL;
    Player& player = *player_of(handle);
    std::unique_lock lock(player.progress_mutex);
    player.block_filled.wait(lock, [&player] { return player.output != Output::threaded || !block_due_now(player); });
    return REEL_OK;
}

uint64_t reel_player_late_blocks(const reel_player* handle) {
    return handle ? player_of(handle)->late_blocks.load() : 0;
}

int32_t reel_player_voices_playing(const reel_player* handle) {
    if (!handle) return 0;
    const Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    if (player.output == Output::none) return 0;
    const auto playing = [](const Voice* voices, int32_t count) {
        return int32_t(
            std::count_if(voices, voices + count, [](const Voice& voice) { return voice.sample != nullptr; }));
    };
    if (player.shared_voices) return playing(player.voices, SHARED_VOICE_COUNT);
    int32_t count = 0;
    for (const ListHead* node = player.songs.next; node != &player.songs; node = node->next) {
        const Song* song = static_cast<const Song*>(node);
        count += playing(song->voices, song->channel_count);
    }
    return count;
}
