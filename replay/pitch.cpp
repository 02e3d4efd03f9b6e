// Periods and frequencies in the two tables, and the vibrato and auto-vibrato offsets.
//
// Linear table: period 7680 - 64 × note - finetune / 2, 64 units per semitone, frequency
// 8363 × 2^((4608 - period + offset) × s) with s the single-precision 1/768. Amiga table: periods
// from 13.375 × 2^((132 - note) / 12), frequency 14317056 / (period + offset). Powers and sines
// in double precision (the portable ones, so that every machine derives the same integers),
// truncated toward zero; everything else signed 32-bit integers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "portable_math/portable_math.h"
#include "replay/channel_tick.h"

namespace reel {

namespace {

// The single-precision value nearest 1/768, as the frequency formula uses it.
constexpr double LINEAR_PITCH_STEP = static_cast<double>(1.0f / 768);
constexpr double VIBRATO_PHASE_ANGLE = 0.049087375;         // about pi/64
constexpr double AUTO_VIBRATO_PHASE_ANGLE = 0.01227184375;  // about pi/256

int32_t amiga_note_period(int32_t note) { return static_cast<int32_t>(13.375 * portable::exp2((132 - note) / 12.0)); }

int32_t saturate_frequency(double frequency) {
    constexpr double top = std::numeric_limits<int32_t>::max();
    return frequency >= top ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(frequency);
}

int32_t vibrato_magnitude(uint8_t waveform, int32_t phase) {
    switch (waveform) {
        case 0: return static_cast<int32_t>(256.0 * std::fabs(portable::sin(2 * phase * VIBRATO_PHASE_ANGLE)));
        case 1: return phase >= 0 ? 8 * phase : -1 - 8 * phase;
        default: return 255;
    }
}

// Types above 3 are not waveforms: they contribute nothing.
int32_t auto_vibrato_wave(uint8_t type, int32_t phase) {
    switch (type) {
        case 0: return static_cast<int32_t>(64.0 * portable::sin(2 * phase * AUTO_VIBRATO_PHASE_ANGLE));
        case 1: return phase < 128 ? 64 : -64;
        case 2: return (128 - (phase + 128) % 256) >> 1;
        case 3: return (128 - (384 - phase) % 256) >> 1;
        default: return 0;
    }
}

}  // namespace

// A finetune interpolates toward the neighbouring note: -128 reaches the note below, +127 almost
// the note above. Note 0 has no note below and extrapolates with the interval above it.
int32_t amiga_period(int32_t note, int32_t finetune) {
    const int32_t period = amiga_note_period(note);
    if (finetune < 0 && note != 0) {
        return period + ((period - amiga_note_period(note - 1)) * -finetune) / -128;
    }
    return period + ((period - amiga_note_period(note + 1)) * finetune) / -128;
}

int32_t note_period(const Song* song, uint8_t real_note, int8_t finetune) {
    if (song->flags & SONG_LINEAR_FREQUENCIES) return 7680 - 64 * real_note - finetune / 2;
    return amiga_period(real_note, finetune);
}

// Unlimited slides can take a linear frequency past 32 bits: it is computed wide and saturated,
// and the voice clamps it to its range.
int32_t period_frequency(const Song* song, int32_t period, int32_t period_offset) {
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        const int64_t pitch = 4608 - static_cast<int64_t>(period) + period_offset;
        return saturate_frequency(8363.0 * portable::exp2(static_cast<double>(pitch) * LINEAR_PITCH_STEP));
    }
    return static_cast<int32_t>(14317056 / (static_cast<int64_t>(period) + period_offset));
}

void vibrato(MusicChannel* channel) {
    const int32_t phase = channel->vibrato_phase;
    const int32_t magnitude = vibrato_magnitude(channel->wave_control & 3, phase);
    const int32_t depth = ((magnitude * channel->vibrato_depth) >> 5) & ~3;
    channel->period_offset = phase >= 0 ? -depth : depth;
    channel->update_flags |= UPDATE_FREQUENCY;
}

void advance_vibrato_phase(MusicChannel* channel) {
    int8_t phase = static_cast<int8_t>(channel->vibrato_phase + channel->vibrato_speed);
    if (phase > 31) phase = static_cast<int8_t>(phase - 64);
    channel->vibrato_phase = phase;
}

// Fades in over `vibrato_sweep` ticks from the last reset when the sweep is set.
void auto_vibrato(MusicChannel* channel, const Instrument* instrument) {
    const int32_t wave = auto_vibrato_wave(instrument->vibrato_type, channel->auto_vibrato_phase);
    int32_t offset = wave * instrument->vibrato_depth;
    const int32_t sweep = instrument->vibrato_sweep;
    if (sweep != 0) offset = offset * channel->auto_vibrato_ticks / sweep;
    channel->period_offset += offset >> 6;
    channel->auto_vibrato_ticks = std::min(channel->auto_vibrato_ticks + 1, sweep);
    channel->auto_vibrato_phase += instrument->vibrato_rate;
    if (channel->auto_vibrato_phase > 255) channel->auto_vibrato_phase -= 256;
    channel->update_flags |= UPDATE_FREQUENCY;
}

}  // namespace reel
