// Channel set-up from a cell: the sample defaults that an instrument number applies, and the
// row-tick meaning of the volume-column byte. Volumes 0..64 (effect C may go above), panning
// 0..255 with 128 the centre, both in signed 32-bit.
#include <algorithm>

#include "replay/channel_tick.h"

namespace reel {

const Instrument empty_instrument{};

void volume_down(MusicChannel* channel, int32_t amount) {
    channel->volume = std::max(channel->volume - amount, 0);
    channel->update_flags |= UPDATE_VOLUME;
}

void volume_up(MusicChannel* channel, int32_t amount) {
    channel->volume = std::min(channel->volume + amount, 64);
    channel->update_flags |= UPDATE_VOLUME;
}

void reset_channel(MusicChannel* channel, const Sample* sample) {
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    channel->volume_env_output = 64;
    channel->volume_env_point = 0;
    channel->volume_env_tick = 0;
    channel->volume_env_delta = 0;
    channel->panning_env_output = 32;
    channel->panning_env_point = 0;
    channel->panning_env_tick = 0;
    channel->panning_env_delta = 0;
    channel->key_off = 0;
    channel->fadeout_volume = 65536;
    channel->volume_env_done = 0;
    channel->panning_env_done = 0;
    channel->auto_vibrato_ticks = 0;
    channel->auto_vibrato_phase = 0;
    // A waveform control of 4 or more asks for a vibrato that runs on across notes.
    if ((channel->wave_control & 0x0F) < 4) channel->vibrato_phase = 0;
    channel->update_flags |= UPDATE_VOLUME | UPDATE_PAN;
    channel->tremor_count = 0;
}

void volume_column_slide(MusicChannel* channel, uint8_t volume_byte) {
    const int32_t x = volume_byte & 15;
    switch (volume_byte >> 4) {
        case 0x6: volume_down(channel, x); break;
        case 0x7: volume_up(channel, x); break;
        // The panning slides of the volume column have no limit of their own.
        case 0xD:
            channel->panning = saturating_add(channel->panning, -x);
            channel->update_flags |= UPDATE_PAN;
            break;
        case 0xE:
            channel->panning = saturating_add(channel->panning, x);
            channel->update_flags |= UPDATE_PAN;
            break;
        default: break;
    }
}

void volume_column(MusicChannel* channel, uint8_t volume_byte) {
    const int32_t x = volume_byte & 15;
    if (volume_byte >= 0x10 && volume_byte <= 0x50) {
        channel->volume = volume_byte - 16;
        channel->update_flags |= UPDATE_VOLUME;
        return;
    }
    switch (volume_byte >> 4) {
        case 0x8: volume_down(channel, x); break;
        case 0x9: volume_up(channel, x); break;
        case 0xA: channel->vibrato_speed = static_cast<uint8_t>(x); break;
        case 0xB: channel->vibrato_depth = static_cast<uint8_t>(x); break;
        case 0xC:
            channel->panning = 16 * x;
            channel->update_flags |= UPDATE_PAN;
            break;
        case 0xF:
            if (x != 0) channel->porta_speed = static_cast<uint8_t>(16 * x);
            channel->porta_target = channel->note_period;
            channel->update_flags &= static_cast<uint8_t>(~TRIGGER);
            break;
        default:
            // The slides run on the row tick as well as on the later ticks.
            volume_column_slide(channel, volume_byte);
            break;
    }
}

}  // namespace reel
