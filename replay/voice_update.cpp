// Sends one channel's tick to its Voice: start, volume, panning, frequency, stop.
//
// Voice volume = (volume + offset) × envelope (0..64) × fadeout (0..65536) × global volume (0..64)
// × 255 / 2^35, exact in 64-bit integers and truncated toward zero: full volume is 127. Panning
// moves around the channel's value in whole steps of (envelope - 32), at most 4 at the centre.
#include <cstdlib>

#include "replay/channel_tick.h"
#include "sound/voice.h"

namespace reel {

namespace {

int32_t voice_volume(const MusicChannel* channel, const Song* song) {
    const int64_t product = static_cast<int64_t>(channel->volume + channel->volume_offset) *
                            channel->volume_env_output * channel->fadeout_volume * song->global_volume * 255;
    return static_cast<int32_t>(product / (int64_t{1} << 35));
}

// Wide, because the volume column can slide `panning` arbitrarily far.
int32_t voice_pan(const MusicChannel* channel) {
    const int64_t steps = (128 - std::abs(int64_t{channel->panning} - 128)) / 32;
    return saturating_add(channel->panning, steps * (channel->panning_env_output - 32));
}

}  // namespace

void update_voice(MusicChannel* channel, Sample* sample, Song* song) {
    if (int64_t{channel->period} + channel->period_offset == 0) {
        channel->update_flags &= static_cast<uint8_t>(~UPDATE_FREQUENCY);
    }
    const uint8_t flags = channel->update_flags;
    Voice* voice = channel->voice;
    // Without a started voice there is nothing to address this tick.
    if ((flags & TRIGGER) && !voice_start(voice, sample)) return;
    if (flags & UPDATE_VOLUME) voice_set_volume(voice, voice_volume(channel, song));
    if (flags & UPDATE_PAN) voice_set_pan(voice, voice_pan(channel));
    if (flags & UPDATE_FREQUENCY) {
        if (!channel->frequency_known || channel->frequency_period != channel->period ||
            channel->frequency_period_offset != channel->period_offset) {
            channel->frequency = period_frequency(song, channel->period, channel->period_offset);
            channel->frequency_period = channel->period;
            channel->frequency_period_offset = channel->period_offset;
            channel->frequency_known = true;
        }
        voice_set_frequency(voice, channel->frequency, song->rate);
    }
    if (flags & STOP) {
        voice_stop(voice);
        voice->start_offset = 0;
    }
}

}  // namespace reel
