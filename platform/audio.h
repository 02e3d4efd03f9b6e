// The headless backend's sound output device: it stands for a device that plays ONE looping
// buffer of 16-bit stereo PCM that the caller owns, but its play position moves only when the
// owner moves it (headless_audio_advance), so tests and tools decide what has been played. The
// intro on the SDL2 backend plays through reel's SDL2 device instead, and on the web backend
// through the page's output (platform/web.h).
//
// audio_position may be called from any thread.
#pragma once

#include <cstdint>

namespace platform {

struct AudioDevice;

// Opens the device for 16-bit signed native-endian interleaved stereo at `rate` Hz playing
// `buffer` (`buffer_bytes`, a multiple of 4) from its start, over and over. Null when the
// arguments are not such a buffer, one device is open already, or a failure is injected.
AudioDevice* audio_open(int rate, const void* buffer, uint32_t buffer_bytes);
// Bytes played since the device was opened or reset: a count that only grows (take it modulo
// the buffer's length for the place in the buffer).
uint64_t audio_position(AudioDevice* device);
// Stops playing; the position starts again at 0 and nothing plays until audio_close.
void audio_reset(AudioDevice* device);
// Stops and closes the device; null is accepted.
void audio_close(AudioDevice* device);

}  // namespace platform
