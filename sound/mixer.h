// The voice mixer and the 16-bit output conversion. Mixing thread only (or a caller that owns
// the Sound system's state, such as the renderer and the tests).
#pragma once

#include <cstdint>

#include <reel/records.h>

// Adds `frames` output frames of every playing Voice in `list` into `out` (interleaved float32
// stereo), resampling, ramping and looping as each Voice says.
void mix_voices(float* out, ListHead* list, int32_t frames);
// Rounds (ties to even) and clips `frames` stereo frames of `mix` into `pcm`.
void write_pcm16(int16_t* pcm, const float* mix, int32_t frames);
