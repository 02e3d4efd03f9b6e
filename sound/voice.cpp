#include "sound/voice.h"

#include <algorithm>

namespace reel {
namespace {

// Linear pan law. Clamped rather than cut to 8 bits: a panning slid past 255 would otherwise
// come out at full volume on the wrong side.
void update_gains(Voice* voice) {
    const int64_t pan = std::clamp(voice->pan, 0, 255);
    const int64_t left = (255 - pan) * voice->volume / 255;
    const int64_t right = pan * voice->volume / 255;
    voice->gain_left = uint8_t(std::clamp<int64_t>(left, 0, 255));
    voice->gain_right = uint8_t(std::clamp<int64_t>(right, 0, 255));
}

}  // namespace

bool voice_start(Voice* voice_to_start, Sample* sample) {
    if (sample == nullptr) return false;
    Voice& voice = *voice_to_start;
    voice.sample = sample;
    if (voice.start_offset >= sample->loop_start + sample->loop_length) {
        voice.start_offset = 0;
    }
    voice.position_int = voice.start_offset;
    voice.position_frac = 0;
    voice.start_offset = 0;
    voice.direction = DIRECTION_FORWARD;
    return true;
}

void voice_stop(Voice* voice) {
    voice->position_int = 0;
    voice->position_frac = 0;
    voice->sample = nullptr;
}

void voice_set_frequency(Voice* voice, int32_t frequency, int32_t rate) {
    const int32_t clamped = std::clamp(frequency, FREQUENCY_MIN, FREQUENCY_MAX);
    // Most ticks ask again for the step they asked for before: a division saved.
    if (clamped == voice->step_frequency && rate == voice->step_rate) return;
    // One division for both halves: floor(f × 2^32 / rate) is floor(f / rate) × 2^32 plus
    // floor((f mod rate) × 2^32 / rate), and f < 2^20 keeps it within 64 bits.
    const uint64_t step = (uint64_t(clamped) << 32) / uint64_t(rate);
    voice->step_int = int32_t(step >> 32);
    voice->step_frac = uint32_t(step);
    voice->step_frequency = clamped;
    voice->step_rate = rate;
}

void voice_set_volume(Voice* voice, int32_t volume) {
    voice->volume = volume;
    update_gains(voice);
}

void voice_set_pan(Voice* voice, int32_t pan) {
    voice->pan = pan;
    update_gains(voice);
}

}  // namespace reel
