// The voice mixer and the 16-bit output conversion, under the hold of the player whose voices
// they are.
#pragma once

#include <cstdint>

#include "records/records.h"

namespace reel {

struct Voice;

// Adds `frames` output frames of every playing one of the `count` Voices at `voices`, in order,
// into `out` (interleaved float32 stereo), resampling, ramping over `ramp_length` frames and
// looping as each Voice says. With `out` null, and for a muted Voice, the Voices move on exactly
// as mixing would move them, without a sample read or made.
void mix_voices(float* out, Voice* voices, int32_t count, int32_t frames, int32_t ramp_length);
// Rounds (ties to even) and clips `values` values of `mix` into `pcm`.
void write_pcm16(int16_t* pcm, const float* mix, int32_t values);

}  // namespace reel
