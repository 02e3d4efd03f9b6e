// The sound output device: 16-bit stereo PCM at a given rate, playing ONE looping buffer that
// the caller owns, with the play position in bytes.
//
// The device reads the buffer from another thread (SDL2) while the caller writes blocks the
// device has left; audio_position may be called from any thread.
#pragma once

#include <cstdint>

namespace platform {

struct AudioDevice;

// Opens the default output device for 16-bit signed native-endian interleaved stereo at `rate`
// Hz and starts playing `buffer` (`buffer_bytes`, a multiple of 4) from its start, over and over.
// The buffer must stay valid until audio_close. Null when the device cannot be opened.
AudioDevice* audio_open(int rate, const void* buffer, uint32_t buffer_bytes);
// Bytes played since the device was opened or reset: a count that only grows (take it modulo
// the buffer's length for the place in the buffer).
uint64_t audio_position(AudioDevice* device);
// Stops playing; the position starts again at 0 and nothing plays until audio_close.
void audio_reset(AudioDevice* device);
// Stops and closes the device; null is accepted.
void audio_close(AudioDevice* device);

}  // namespace platform
