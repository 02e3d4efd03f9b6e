// The later ticks of a row (tick >= 1, pattern-delay ticks included): envelopes, fadeout, the
// volume column's running commands and the running side of every effect, dispatched by effect
// number. Also the steps that the row tick shares: tone portamento, tremor, volume slide.
// Periods and volumes are signed 32-bit; the memories, the tremor counter and the vibrato phase
// are 8-bit and wrap.
#include <algorithm>
#include <iterator>

#include "replay/channel_tick.h"

namespace reel {

void tone_portamento(MusicChannel* channel) {
    const int32_t step = 4 * channel->porta_speed;
    if (channel->period < channel->porta_target) {
        channel->period = std::min(channel->period + step, channel->porta_target);
    } else if (channel->period > channel->porta_target) {
        channel->period = std::max(channel->period - step, channel->porta_target);
    }
    channel->update_flags |= UPDATE_FREQUENCY;
}

void tremor(MusicChannel* channel) {
    if (channel->tremor_count >= channel->tremor_on) channel->volume_offset = -channel->volume;
    channel->tremor_count += 1;
    if (channel->tremor_count >= channel->tremor_on + channel->tremor_off) channel->tremor_count = 0;
    channel->update_flags |= UPDATE_VOLUME;
}

void volume_slide_step(MusicChannel* channel) {
    const int32_t x = channel->volume_slide >> 4;
    const int32_t y = channel->volume_slide & 15;
    if (x != 0) {
        volume_up(channel, x);
    } else if (y != 0) {
        volume_down(channel, y);
    }
    // Asked for even when the memory holds no slide.
    channel->update_flags |= UPDATE_VOLUME;
}

namespace {

using LaterTickHandler = void (*)(ChannelTick* tick);

void nothing(ChannelTick*) {}

void arpeggio(ChannelTick* tick) {
    if (tick->cell->param == 0) return;
    MusicChannel* channel = tick->channel;
    // On every third tick the base note plays: the offset is left as it is.
    const int32_t phase = tick->song->tick % 3;
    if (phase != 0) {
        const int32_t semitones = phase == 1 ? tick->x : tick->y;
        if (tick->song->flags & SONG_LINEAR_FREQUENCIES) {
            channel->period_offset = 64 * semitones;
        } else {
            const int32_t finetune = tick->sample->finetune;
            channel->period_offset =
                amiga_period(channel->real_note + semitones, finetune) - amiga_period(channel->real_note, finetune);
        }
    }
    channel->update_flags |= UPDATE_FREQUENCY;
}

void portamento_up(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    channel->period = std::max(saturating_add(channel->period, -4 * channel->porta_up_speed), 56);
    channel->period_offset = 0;
    channel->update_flags |= UPDATE_FREQUENCY;
}

void portamento_down(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    channel->period = saturating_add(channel->period, 4 * channel->porta_down_speed);
    channel->period_offset = 0;
    channel->update_flags |= UPDATE_FREQUENCY;
}

void tone_portamento_tick(ChannelTick* tick) {
    tick->channel->period_offset = 0;
    tone_portamento(tick->channel);
}

void vibrato_tick(ChannelTick* tick) {
    vibrato(tick->channel);
    advance_vibrato_phase(tick->channel);
}

void tone_portamento_volume_slide(ChannelTick* tick) {
    tone_portamento_tick(tick);
    volume_slide_step(tick->channel);
}

void vibrato_volume_slide(ChannelTick* tick) {
    vibrato_tick(tick);
    volume_slide_step(tick->channel);
}

void volume_slide(ChannelTick* tick) { volume_slide_step(tick->channel); }

void global_volume_slide(ChannelTick* tick) {
    Song* song = tick->song;
    const int32_t x = song->global_volume_slide >> 4;
    const int32_t y = song->global_volume_slide & 15;
    // No update flag: channels take the new global volume at their next volume update.
    if (x != 0) {
        song->global_volume = std::min(song->global_volume + x, 64);
    } else if (y != 0) {
        song->global_volume = std::max(song->global_volume - y, 0);
    }
}

void panning_slide(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    const int32_t x = channel->panning_slide >> 4;
    const int32_t y = channel->panning_slide & 15;
    if (x != 0) {
        channel->panning = std::min(saturating_add(channel->panning, x), 255);
    } else if (y != 0) {
        channel->panning = std::max(saturating_add(channel->panning, -y), 0);
    }
    channel->update_flags |= UPDATE_PAN;
}

int32_t retriggered_volume(int32_t volume, uint8_t change) {
    switch (change) {
        case 1: return volume - 1;
        case 2: return volume - 2;
        case 3: return volume - 4;
        case 4: return volume - 8;
        case 5: return volume - 16;
        case 6: return 2 * volume / 3;
        case 7: return volume >> 1;
        case 9: return volume + 1;
        case 10: return volume + 2;
        case 11: return volume + 4;
        case 12: return volume + 8;
        case 13: return volume + 16;
        case 14: return 3 * volume / 2;
        case 15: return 2 * volume;
        default: return volume;
    }
}

void multi_retrigger(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    if (channel->retrig_interval == 0 || tick->song->tick % channel->retrig_interval != 0) return;
    if (channel->retrig_volume_change != 0) {
        const int32_t volume = retriggered_volume(channel->volume, channel->retrig_volume_change);
        channel->volume = std::clamp(volume, 0, 64);
        channel->update_flags |= UPDATE_VOLUME;
    }
    channel->update_flags |= TRIGGER;
}

void tremor_tick(ChannelTick* tick) { tremor(tick->channel); }

void retrigger(ChannelTick* tick) {
    if (tick->y != 0 && tick->song->tick % tick->y == 0) {
        tick->channel->update_flags |= UPDATE_FREQUENCY | UPDATE_VOLUME | TRIGGER;
    }
}

void note_cut(ChannelTick* tick) {
    if (tick->song->tick != tick->y) return;
    tick->channel->volume = 0;
    tick->channel->update_flags |= UPDATE_VOLUME;
}

// Starts the delayed note with the instrument's defaults, with or without an instrument number in
// the cell; before that tick nothing of the row reaches the voice.
void note_delay(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    if (tick->song->tick != tick->y) {
        constexpr uint8_t heard = UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PAN | TRIGGER;
        channel->update_flags &= static_cast<uint8_t>(~heard);
        return;
    }
    reset_channel(channel, tick->sample);
    channel->period = channel->note_period;
    channel->update_flags |= UPDATE_FREQUENCY;
    if (tick->cell->volume != 0) volume_column(channel, tick->cell->volume);
    channel->update_flags |= TRIGGER;
}

constexpr LaterTickHandler extended_tick_effects[16] = {
    nothing,     // E0
    nothing,     // E1
    nothing,     // E2
    nothing,     // E3
    nothing,     // E4
    nothing,     // E5
    nothing,     // E6
    nothing,     // E7
    nothing,     // E8
    retrigger,   // E9
    nothing,     // EA
    nothing,     // EB
    note_cut,    // EC
    note_delay,  // ED
    nothing,     // EE
    nothing,     // EF
};

void extended(ChannelTick* tick) { extended_tick_effects[tick->x](tick); }

constexpr LaterTickHandler tick_effects[] = {
    arpeggio,                      // 0
    portamento_up,                 // 1
    portamento_down,               // 2
    tone_portamento_tick,          // 3
    vibrato_tick,                  // 4
    tone_portamento_volume_slide,  // 5
    vibrato_volume_slide,          // 6
    nothing,                       // 7 (no tremolo)
    nothing,                       // 8
    nothing,                       // 9
    volume_slide,                  // A
    nothing,                       // B
    nothing,                       // C
    nothing,                       // D
    extended,                      // E
    nothing,                       // F
    nothing,                       // G
    global_volume_slide,           // H
    nothing,                       // I
    nothing,                       // J
    nothing,                       // K
    nothing,                       // L
    nothing,                       // M
    nothing,                       // N
    nothing,                       // O
    panning_slide,                 // P
    nothing,                       // Q
    multi_retrigger,               // R
    nothing,                       // S
    tremor_tick,                   // T
};

// The volume column's running commands; the others act on the row tick only.
void volume_column_tick(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    const uint8_t volume_byte = tick->cell->volume;
    switch (volume_byte >> 4) {
        case 0xB:
            channel->vibrato_depth = static_cast<uint8_t>(volume_byte & 15);
            vibrato_tick(tick);
            break;
        case 0xF: tone_portamento(channel); break;
        default: volume_column_slide(channel, volume_byte); break;
    }
}

void process_channel_tick(ChannelTick* tick) {
    MusicChannel* channel = tick->channel;
    look_up_instrument(tick);
    channel->volume_offset = 0;
    channel->period_offset = 0;
    channel->update_flags = 0;
    step_envelopes(channel, tick->instrument);
    fade_out(channel, tick->instrument);
    volume_column_tick(tick);
    if (tick->cell->effect < std::size(tick_effects)) tick_effects[tick->cell->effect](tick);
    auto_vibrato(channel, tick->instrument);
    update_voice(channel, tick->sample, tick->song);
}

}  // namespace

void process_tick(Song* song) {
    const NoteCell* row = current_row(song);
    if (row == nullptr) return;
    ChannelTick tick{};
    tick.song = song;
    for (int32_t i = 0; i < song->channel_count; ++i) {
        take_channel(&tick, row, i);
        process_channel_tick(&tick);
    }
}

}  // namespace reel
