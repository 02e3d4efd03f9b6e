// The pool of 256 software voices and the five voice operations.
//
// A Voice plays one Sample at a 32.32 fixed-point position and step, with 8-bit left/right gain
// targets that the mixer ramps toward. Channel i of every started Song drives Voice i. The
// operations run on the mixing thread (replay engine) or on the main thread while the mixing
// thread is held off (song control).
#pragma once

#include <cstdint>

#include <reel/records.h>

constexpr int VOICE_COUNT = 256;
constexpr int32_t DIRECTION_FORWARD = 1;
constexpr int32_t DIRECTION_BACKWARD = 2;
constexpr int32_t FREQUENCY_MIN = 100;
constexpr int32_t FREQUENCY_MAX = 705600;

struct Voice : ListHead {
    int32_t index;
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
    uint8_t ramp_target_left;
    uint8_t ramp_target_right;
    uint8_t current_gain_left;
    uint8_t current_gain_right;
    float ramp_step_left;
    float ramp_step_right;
    int32_t ramp_frames_left;
};

// The pool: VOICE_COUNT Voices, idle and zero-filled whenever a Sound system opens; they play
// only while one is open.
extern Voice voice_pool[VOICE_COUNT];

// Starts Voice `number` on `sample` at its start_offset (or 0 past the loop end). Returns the
// voice number, or -1 when no Sound system is open or there is no sample.
int32_t voice_start(int32_t number, Sample* sample);
bool voice_stop(int32_t number);
bool voice_set_frequency(Voice* voice, int32_t frequency);
bool voice_set_volume(Voice* voice, int32_t volume);
bool voice_set_pan(Voice* voice, int32_t pan);
