// The replay state of one pattern channel of a started Song, the shared empty instrument, and
// the two operations that set a channel up from a cell. Mixing thread only.
#pragma once

#include <cstdint>

#include "records/records.h"

namespace reel {

struct Voice;

constexpr uint8_t UPDATE_FREQUENCY = 0x01;
constexpr uint8_t UPDATE_VOLUME = 0x02;
constexpr uint8_t UPDATE_PAN = 0x04;
constexpr uint8_t TRIGGER = 0x08;
constexpr uint8_t STOP = 0x20;

struct MusicChannel {
    uint8_t note_index;
    uint8_t update_flags;
    Voice* voice;  // the Voice this channel drives
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t volume_offset;
    int32_t period_offset;
    int32_t volume_env_tick;
    int32_t volume_env_point;
    int32_t volume_env_value;   // 16.16
    int32_t volume_env_output;  // 0..64
    int32_t volume_env_delta;   // 16.16
    uint8_t volume_env_done;
    int32_t panning_env_tick;
    int32_t panning_env_point;
    int32_t panning_env_value;
    int32_t panning_env_output;  // 0..64, 32 the centre
    int32_t panning_env_delta;
    uint8_t panning_env_done;
    int32_t fadeout_volume;
    int32_t auto_vibrato_phase;
    int32_t auto_vibrato_ticks;
    uint8_t key_off;
    uint8_t instrument_index;
    uint8_t real_note;
    int32_t note_period;
    int32_t sample_offset;
    uint8_t porta_down_speed;
    uint8_t porta_up_speed;
    uint8_t extra_fine_down_speed;
    uint8_t extra_fine_up_speed;
    uint8_t volume_slide;
    uint8_t panning_slide;
    uint8_t retrig_volume_change;
    uint8_t retrig_interval;
    int32_t porta_target;
    uint8_t porta_speed;
    int8_t vibrato_phase;
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;
    uint8_t tremor_off;
    int32_t loop_row;
    int32_t loop_count;
    uint8_t wave_control;
    uint8_t fine_volume_slide;
    uint8_t shown_note;        // the last note written, 1..96; 0 none yet
    uint8_t shown_instrument;  // the last instrument written, 1..128; 0 none yet
    float level;               // the peak of its voice in the last block, when the player measures it
    // The frequency of `frequency_period` + `frequency_period_offset`, when `frequency_known`:
    // most ticks ask for the frequency of the period they asked for before.
    bool frequency_known;
    int32_t frequency_period;
    int32_t frequency_period_offset;
    int32_t frequency;
};

extern const Instrument empty_instrument;

// Applies the sample's defaults (volume, panning, envelopes, fadeout, vibrato and tremor state).
void reset_channel(MusicChannel* channel, const Sample* sample);
// The row-tick meaning of a nonzero volume-column byte.
void volume_column(MusicChannel* channel, uint8_t volume_byte);

}  // namespace reel
