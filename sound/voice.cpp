#include "sound/voice.h"

#include <algorithm>

#include "sound/sound_system.h"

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

int32_t voice_start(int32_t number, Sample* sample) {
    if (!snd_is_open() || sample == nullptr) {
        return -1;
    }
    Voice& voice = voice_pool[number];
    voice.sample = sample;
    if (voice.start_offset >= sample->loop_start + sample->loop_length) {
        voice.start_offset = 0;
    }
    voice.position_int = voice.start_offset;
    voice.position_frac = 0;
    voice.start_offset = 0;
    voice.direction = DIRECTION_FORWARD;
    return voice.index;
}

bool voice_stop(int32_t number) {
    Voice& voice = voice_pool[number];
    voice.position_int = 0;
    voice.position_frac = 0;
    voice.sample = nullptr;
    return true;
}

bool voice_set_frequency(Voice* voice, int32_t frequency) {
    const int32_t clamped = std::clamp(frequency, FREQUENCY_MIN, FREQUENCY_MAX);
    voice->step_int = clamped / mixing_rate;
    voice->step_frac = uint32_t((uint64_t(clamped % mixing_rate) << 32) / uint64_t(mixing_rate));
    return true;
}

bool voice_set_volume(Voice* voice, int32_t volume) {
    voice->volume = volume;
    update_gains(voice);
    return true;
}

bool voice_set_pan(Voice* voice, int32_t pan) {
    voice->pan = pan;
    update_gains(voice);
    return true;
}
