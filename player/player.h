// A player: the rate, voices, buffers, started Songs, output device and mixing thread that mix
// Songs into frames, all its own.
//
// The mixing thread fills the ring one block at a time with fill_block; reel_player_render calls
// the same function with no thread and no device. Every call on a player, or on a Song started in
// it, takes the player's hold for its whole length, so they run one at a time whichever threads
// they come from, and a call waits at most for the block being mixed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "records/records.h"

namespace reel {

// The voices of a player that shares them among its Songs: channel i of every Song on voice i.
constexpr int32_t SHARED_VOICE_COUNT = MAX_CHANNELS;

enum class Output { none, pull, threaded };

struct Player {
    // Recursive: song control calls one another (freeing a Song stops it first).
    mutable std::recursive_mutex hold;
    Output output = Output::none;
    bool shared_voices = false;
    int32_t rate = 0;
    int32_t block_frames = 0;                 // 884 at 44,100 Hz
    int32_t ring_frames = 0;                  // 20 blocks
    int32_t ramp_length = 0;                  // frames of a gain ramp: 128 at 44,100 Hz
    int32_t format = REEL_FORMAT_S16_STEREO;  // what a pulled player hands out
    double gain = 1.0;                        // the master gain's factor
    int32_t separation = 100;                 // percent
    bool measure_levels = false;
    Voice* voices = nullptr;         // SHARED_VOICE_COUNT of them when shared, else none
    ListHead songs{&songs, &songs};  // the started Songs, in the order they were started
    float* mix_buffer = nullptr;     // ring_frames stereo frames, 16-byte aligned
    int16_t* ring = nullptr;         // ring_frames stereo frames, played in a loop
    float* level_buffer = nullptr;   // a block of one voice's stereo frames, for its level
    // Frames of the last block that reel_player_render has handed out, and of those it hands
    // out: the whole block, unless every started Song ended in it. It needs another block when
    // it has handed them all out.
    int32_t pulled_frames = 0;
    int32_t sounding_frames = 0;
    // Output frames since the output opened: handed out, or mixed into the ring.
    int64_t rendered = 0;
    // The output frame at which the last of its started Songs ended, once every one has; else -1.
    int64_t end_frame = -1;

    reel_output_device device{};
    void* device_handle = nullptr;
    std::thread thread;
    std::atomic<bool> stop_requested{false};
    // Only the mixing thread changes it, under `progress_mutex`, and signals `block_filled` each
    // time, for reel_player_wait_for_mixing.
    int32_t next_block = 0;
    std::mutex progress_mutex;
    std::condition_variable block_filled;
    // Blocks the device began to play before the thread had refilled them since it last played
    // them.
    std::atomic<uint64_t> late_blocks{0};
};

inline Player* player_of(reel_player* player) { return reinterpret_cast<Player*>(player); }
inline const Player* player_of(const reel_player* player) { return reinterpret_cast<const Player*>(player); }
inline reel_player* handle_of(Player* player) { return reinterpret_cast<reel_player*>(player); }

// The player's hold. Const, because reading a player's state waits for it as well.
std::unique_lock<std::recursive_mutex> hold_player(const Player* player);

// Mixes block `block` of the ring, which the output plays from its frame `output_frame`: each
// group of voices (the shared pool with every playing Song, or each playing Song with its own)
// is mixed between the tick boundaries of its Songs, where their ticks run; then writes the
// block's frames to `output` in the player's format: the ring's block, a pulled player's own
// block, or a caller's memory that takes a whole block. Marks the block in every started Song. Returns the
// frames of the block before every started Song had ended: all of them unless they all have.
// Under the hold.
int32_t fill_block(Player* player, int32_t block, int64_t output_frame, void* output);
// Moves `song`, started in `player`, on by one block as fill_block mixes it when it plays alone,
// without making a sound. Under the hold.
void advance_block(Player* player, Song* song);
// Runs one tick of `song` as fill_block does: the replay engine, then the end watch, which may
// end the Song. Under the hold.
void run_tick(Song* song);
// Whether pattern channel `channel` of `song` is heard: not muted, and no channel is soloed or it is.
inline bool channel_heard(const Song* song, int32_t channel) {
    return !song->channel_muted[channel] && (song->soloed_count == 0 || song->channel_soloed[channel]);
}
// Whether `song`'s present play has ended by its end rule.
bool song_ended(const Song* song);
// Whether `player` has started Songs and every one of them has ended.
bool every_song_ended(const Player& player);
// Binds a Song's channels to its voices: the player's shared pool, or voices of its own. False
// when there is no memory for them. Under the hold.
bool bind_voices(Player* player, Song* song);

// The output frame the player's listener hears now: the device's position, or for a pulled
// player the frames handed out. Under the hold.
int64_t heard_frame(const Player* player);

// The block of the ring that the device plays after `bytes_played` bytes.
int32_t playing_block(const Player* player, uint64_t bytes_played);
// True when block `next` is to be filled while the device plays block `playing`: the device has
// left it and not yet come back to it (a ring of `block_count` blocks).
bool block_due(int32_t next, int32_t playing, int32_t block_count);

}  // namespace reel
