// The Sound system's state and its start and stop: the voice pool, the mix buffer and output
// ring, the output device and the mixing thread.
//
// The mixing thread fills the ring one block at a time with snd_fill_block; the offline renderer
// and the tests call the same function with no thread and no device (snd_open_mixer).
// Main-thread operations that change shared sound data hold the mixing thread off with
// snd_hold_mixing() for the duration of the change.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "song/song.h"

extern int32_t mixing_rate;   // Hz
extern int32_t block_frames;  // frames per block: 884 at 44,100 Hz
extern int32_t ring_frames;   // 20 blocks
extern int32_t ramp_length;   // frames of a gain ramp: 128 at 44,100 Hz
extern ListHead voice_list;   // every Voice of the pool, in index order
extern std::atomic<bool> mixing_busy;

// Held by the mixing thread for each block and by every main-thread change of shared sound data.
// Recursive, because song control operations call one another (song_free stops the Song).
std::unique_lock<std::recursive_mutex> snd_hold_mixing();

// Starts the Sound system at `rate` Hz: device, pool, buffers and the mixing thread.
// False when a stream callback is missing, the device cannot be opened or the pool cannot be had.
bool snd_init(int32_t rate, int32_t unused);
// Stops the thread, closes the device and frees the buffers; harmless when nothing is open.
void snd_close();

// Builds the pool, the mix buffer and the ring for `rate` Hz without device or thread, for
// callers that fill blocks themselves (the renderer, the tests). Closed again by snd_close.
bool snd_open_mixer(int32_t rate);
// Fills block `block` of the ring: for every playing Song, tick handlers at the tick boundaries
// and mix_voices between them, then write_pcm16. Takes the mixing hold itself.
void snd_fill_block(int32_t block);
// The ring's `block_frames` interleaved stereo frames of block `block`.
const int16_t* snd_ring_block(int32_t block);

// Waits until the mixing thread has filled every block that is due at the device's present play
// position, so that the ring holds what the device will play next. Meant for a device whose
// position moves only when its owner moves it (the headless one): the owner moves it, waits here,
// then reads the ring. Returns at once when no mixing thread runs. Main thread.
void snd_wait_for_mixing();

// The block of the ring that the device plays after `bytes_played` bytes.
int32_t snd_playing_block(uint64_t bytes_played);
// True when block `next` is to be filled while the device plays block `playing`: the device has
// left it and not yet come back to it (a ring of `block_count` blocks).
bool snd_block_due(int32_t next, int32_t playing, int32_t block_count);
