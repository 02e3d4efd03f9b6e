// The Sound system's state and its start and stop: the voice pool, the mix buffer and output
// ring, the output device and the mixing thread, or, for pulling, the same buffers without them.
//
// The mixing thread fills the ring one block at a time with snd_fill_block; snd_render and the
// tests call the same function with no thread and no device. Control operations that change
// shared sound data hold the mixing thread (or snd_render) off with snd_hold_mixing() for the
// duration of the change.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <reel/records.h>

extern int32_t mixing_rate;   // Hz
extern int32_t block_frames;  // frames per block: 884 at 44,100 Hz
extern int32_t ring_frames;   // 20 blocks
extern int32_t ramp_length;   // frames of a gain ramp: 128 at 44,100 Hz
extern ListHead voice_list;   // every Voice of the pool, in index order
extern std::atomic<bool> mixing_busy;

// Held by the mixing thread for each block, by snd_render for each call and by every control
// thread change of shared sound data. Recursive, because song control operations call one
// another (song_free stops the Song).
std::unique_lock<std::recursive_mutex> snd_hold_mixing();

// True while a Sound system is open, threaded or for pulling: the pool has Voices to play.
bool snd_is_open();

// Fills block `block` of the ring: for every playing Song, tick handlers at the tick boundaries
// and mix_voices between them, then write_pcm16. Takes the mixing hold itself.
void snd_fill_block(int32_t block);
// The ring's `block_frames` interleaved stereo frames of block `block`.
const int16_t* snd_ring_block(int32_t block);

// The block of the ring that the device plays after `bytes_played` bytes.
int32_t snd_playing_block(uint64_t bytes_played);
// True when block `next` is to be filled while the device plays block `playing`: the device has
// left it and not yet come back to it (a ring of `block_count` blocks).
bool snd_block_due(int32_t next, int32_t playing, int32_t block_count);
