// The row-tick side of every effect, as one table indexed by effect number and one by the
// extended command's high nibble. Periods, volumes and rows are signed 32-bit; the parameter
// memories are 8-bit.
#include <algorithm>
#include <iterator>

#include "replay/channel_tick.h"
#include "sound/voice.h"

namespace reel {

namespace {

using RowHandler = void (*)(RowTick* tick);

uint8_t param_of(const RowTick* tick) { return tick->cell->param; }

void keep_if_nonzero(uint8_t* memory, uint8_t value) {
    if (value != 0) *memory = value;
}

void clear_flags(MusicChannel* channel, uint8_t flags) { channel->update_flags &= static_cast<uint8_t>(~flags); }

void nothing(RowTick*) {}

void portamento_up(RowTick* tick) { keep_if_nonzero(&tick->channel->porta_up_speed, param_of(tick)); }

void portamento_down(RowTick* tick) { keep_if_nonzero(&tick->channel->porta_down_speed, param_of(tick)); }

// The note of a tone portamento row only sets the target; the voice keeps playing.
void aim_tone_portamento(MusicChannel* channel) {
    channel->porta_target = channel->note_period;
    clear_flags(channel, UPDATE_FREQUENCY | TRIGGER);
}

void tone_portamento_row(RowTick* tick) {
    keep_if_nonzero(&tick->channel->porta_speed, param_of(tick));
    aim_tone_portamento(tick->channel);
}

void vibrato_row(RowTick* tick) {
    keep_if_nonzero(&tick->channel->vibrato_speed, tick->x);
    keep_if_nonzero(&tick->channel->vibrato_depth, tick->y);
    vibrato(tick->channel);
}

void tone_portamento_volume_slide(RowTick* tick) {
    aim_tone_portamento(tick->channel);
    keep_if_nonzero(&tick->channel->volume_slide, param_of(tick));
}

void vibrato_volume_slide(RowTick* tick) {
    keep_if_nonzero(&tick->channel->volume_slide, param_of(tick));
    vibrato(tick->channel);
}

void set_panning(RowTick* tick) {
    tick->channel->panning = param_of(tick);
    tick->channel->update_flags |= UPDATE_PAN;
}

// Applies to the next voice start even without a note on this row. An offset at or past the
// sample's end stops the voice instead.
void sample_offset(RowTick* tick) {
    MusicChannel* channel = tick->channel;
    if (param_of(tick) != 0) channel->sample_offset = param_of(tick);
    const uint32_t offset = static_cast<uint32_t>(channel->sample_offset) * 256;
    if (offset < tick->sample->loop_start + tick->sample->loop_length) {
        channel->voice->start_offset = offset;
    } else {
        clear_flags(channel, TRIGGER);
        channel->update_flags |= STOP;
    }
}

void volume_slide(RowTick* tick) { keep_if_nonzero(&tick->channel->volume_slide, param_of(tick)); }

void position_jump(RowTick* tick) {
    Song* song = tick->song;
    song->next_row = 0;
    song->next_order = param_of(tick) < song->song_length ? param_of(tick) : 0;
    tick->position_jump_seen = true;
}

void set_volume(RowTick* tick) {
    tick->channel->volume = param_of(tick);
    tick->channel->update_flags |= UPDATE_VOLUME;
}

void pattern_break(RowTick* tick) {
    Song* song = tick->song;
    const int32_t row = 10 * tick->x + tick->y;
    song->next_row = row > 63 ? 0 : row;
    if (!tick->position_jump_seen) song->next_order = song->order + 1;
    if (song->next_order >= song->song_length) song->next_order = 0;
}

void set_speed_or_tempo(RowTick* tick) {
    if (param_of(tick) < 32) {
        tick->song->speed = param_of(tick);
    } else {
        set_tempo(tick->song, param_of(tick));
    }
}

void set_global_volume(RowTick* tick) {
    tick->song->global_volume = std::min<int32_t>(param_of(tick), 64);
    tick->channel->update_flags |= UPDATE_VOLUME;
}

void global_volume_slide(RowTick* tick) { keep_if_nonzero(&tick->song->global_volume_slide, param_of(tick)); }

void set_envelope_position(RowTick* tick) {
    if (tick->instrument->volume_envelope_flags & ENVELOPE_ON) {
        envelope_set_position(tick->channel, tick->instrument, param_of(tick));
    }
}

void panning_slide(RowTick* tick) {
    if (param_of(tick) == 0) return;
    tick->channel->panning_slide = param_of(tick);
    tick->channel->update_flags |= UPDATE_PAN;
}

void multi_retrigger(RowTick* tick) {
    if (param_of(tick) == 0) return;
    tick->channel->retrig_volume_change = tick->x;
    tick->channel->retrig_interval = tick->y;
}

void tremor_row(RowTick* tick) {
    if (param_of(tick) != 0) {
        tick->channel->tremor_on = static_cast<uint8_t>(tick->x + 1);
        tick->channel->tremor_off = static_cast<uint8_t>(tick->y + 1);
    }
    tremor(tick->channel);
}

void extra_fine_portamento(RowTick* tick) {
    MusicChannel* channel = tick->channel;
    if (tick->x == 1) {
        keep_if_nonzero(&channel->extra_fine_up_speed, tick->y);
        channel->period = saturating_add(channel->period, -channel->extra_fine_up_speed);
    } else if (tick->x == 2) {
        keep_if_nonzero(&channel->extra_fine_down_speed, tick->y);
        channel->period = saturating_add(channel->period, channel->extra_fine_down_speed);
    }
}

void fine_portamento_up(RowTick* tick) { tick->channel->period = saturating_add(tick->channel->period, -4 * tick->y); }

void fine_portamento_down(RowTick* tick) { tick->channel->period = saturating_add(tick->channel->period, 4 * tick->y); }

void vibrato_control(RowTick* tick) {
    tick->channel->wave_control = static_cast<uint8_t>((tick->channel->wave_control & 0xF0) | tick->y);
}

// Written into the shared Sample: every channel playing it hears the change, also after a restart.
void set_finetune(RowTick* tick) { tick->sample->finetune = static_cast<int8_t>(tick->y); }

// The loop goes back by naming the advance's next row; `row` itself stays, so the later ticks of
// this row still read its cells.
void pattern_loop(RowTick* tick) {
    MusicChannel* channel = tick->channel;
    if (tick->y == 0) {
        channel->loop_row = tick->song->row;
        return;
    }
    channel->loop_count = channel->loop_count != 0 ? channel->loop_count - 1 : tick->y;
    if (channel->loop_count != 0) tick->song->loop_target_row = channel->loop_row;
}

void set_panning_coarse(RowTick* tick) {
    tick->channel->panning = 16 * tick->y;
    tick->channel->update_flags |= UPDATE_PAN;
}

void fine_volume_slide_up(RowTick* tick) {
    keep_if_nonzero(&tick->channel->fine_volume_slide, tick->y);
    volume_up(tick->channel, tick->channel->fine_volume_slide);
}

void fine_volume_slide_down(RowTick* tick) {
    keep_if_nonzero(&tick->channel->fine_volume_slide, tick->y);
    volume_down(tick->channel, tick->channel->fine_volume_slide);
}

// The delayed note starts on a later tick; until then the voice hears nothing of this row.
void note_delay(RowTick* tick) {
    MusicChannel* channel = tick->channel;
    channel->volume = tick->remembered_volume;
    channel->period = tick->remembered_period;
    channel->panning = tick->remembered_panning;
    clear_flags(channel, UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PAN | TRIGGER);
}

void pattern_delay(RowTick* tick) { tick->song->pattern_delay = tick->y * tick->song->speed; }

constexpr RowHandler extended_row_effects[16] = {
    nothing,                 // E0
    fine_portamento_up,      // E1
    fine_portamento_down,    // E2
    nothing,                 // E3
    vibrato_control,         // E4
    set_finetune,            // E5
    pattern_loop,            // E6
    nothing,                 // E7 (no tremolo)
    set_panning_coarse,      // E8
    nothing,                 // E9 retrigger: later ticks only
    fine_volume_slide_up,    // EA
    fine_volume_slide_down,  // EB
    nothing,                 // EC note cut: later ticks only
    note_delay,              // ED
    pattern_delay,           // EE
    nothing,                 // EF
};

void extended(RowTick* tick) { extended_row_effects[tick->x](tick); }

constexpr RowHandler row_effects[] = {
    nothing,                       // 0 arpeggio: later ticks only
    portamento_up,                 // 1
    portamento_down,               // 2
    tone_portamento_row,           // 3
    vibrato_row,                   // 4
    tone_portamento_volume_slide,  // 5
    vibrato_volume_slide,          // 6
    nothing,                       // 7 (no tremolo)
    set_panning,                   // 8
    sample_offset,                 // 9
    volume_slide,                  // A
    position_jump,                 // B
    set_volume,                    // C
    pattern_break,                 // D
    extended,                      // E
    set_speed_or_tempo,            // F
    set_global_volume,             // G
    global_volume_slide,           // H
    nothing,                       // I
    nothing,                       // J
    nothing,                       // K key off: taken before the envelopes
    set_envelope_position,         // L
    nothing,                       // M
    nothing,                       // N
    nothing,                       // O
    panning_slide,                 // P
    nothing,                       // Q
    multi_retrigger,               // R
    nothing,                       // S
    tremor_row,                    // T
    nothing,                       // U
    nothing,                       // V
    nothing,                       // W
    extra_fine_portamento,         // X
};

}  // namespace

void row_effect(RowTick* tick) {
    if (tick->cell->effect < std::size(row_effects)) row_effects[tick->cell->effect](tick);
}

}  // namespace reel
