// Software voices and the five voice operations.
//
// A Voice plays one Sample at a 32.32 fixed-point position and step, with 8-bit left/right gain
// targets that the mixer ramps toward. Channel i of a started Song drives its Voice i (its own, or
// the player's shared pool's). The operations run under the player's hold.
#pragma once

#include <cstdint>

#include "records/records.h"

namespace reel {

constexpr int32_t DIRECTION_FORWARD = 1;
constexpr int32_t DIRECTION_BACKWARD = 2;
constexpr int32_t FREQUENCY_MIN = 100;
constexpr int32_t FREQUENCY_MAX = 705600;

struct Voice {
    int32_t volume;
    int32_t pan;
    uint32_t start_offset;
    Sample* sample;  // null when idle
    uint8_t gain_left;
    uint8_t gain_right;
    uint32_t position_int;
    uint32_t position_frac;
    uint32_t step_frac;
    int32_t step_int;
    int32_t direction;
    // The clamped frequency and the rate that the step was last computed for (0 before).
    int32_t step_frequency;
    int32_t step_rate;
    uint8_t ramp_target_left;
    uint8_t ramp_target_right;
    uint8_t current_gain_left;
    uint8_t current_gain_right;
    float ramp_step_left;
    float ramp_step_right;
    int32_t ramp_frames_left;
    bool muted;  // moves on without being mixed
};

// Starts `voice` on `sample` at its start_offset (or 0 past the loop end). False, and nothing
// changes, when there is no sample.
bool voice_start(Voice* voice, Sample* sample);
void voice_stop(Voice* voice);
// Steps through the sample at `frequency` Hz (clamped to FREQUENCY_MIN..FREQUENCY_MAX) for
// output at `rate` Hz.
void voice_set_frequency(Voice* voice, int32_t frequency, int32_t rate);
void voice_set_volume(Voice* voice, int32_t volume);
void voice_set_pan(Voice* voice, int32_t pan);

}  // namespace reel
