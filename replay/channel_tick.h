// What one channel's tick works on, and the engine's internal steps that the row tick, the later
// ticks and the voice update share. Used inside replay/ only.
//
// All arithmetic is signed 32-bit unless a field is 8-bit (then it wraps); periods and envelopes
// are in the units of replay.h.
#pragma once

#include <algorithm>
#include <cstdint>

#include "records/records.h"
#include "replay/music_channel.h"
#include "replay/replay.h"

namespace reel {

// The slides without a limit of their own (the portamentos' open ends, the volume column's panning
// slides) stop at the ends of int32 instead of overflowing: only hours of unbroken sliding get
// there, and short of that this is the plain sum.
inline int32_t saturating_add(int32_t value, int64_t amount) {
    return static_cast<int32_t>(std::clamp<int64_t>(value + amount, INT32_MIN, INT32_MAX));
}

// One channel's share of a tick: its cell in the current row, and the instrument and sample that
// its instrument and note numbers select.
struct ChannelTick {
    Song* song;
    MusicChannel* channel;
    const NoteCell* cell;
    const Instrument* instrument;
    Sample* sample;
    uint8_t x;  // high nibble of the effect parameter
    uint8_t y;  // low nibble
};

// The row tick's extra state: what a note delay puts back, and whether a position jump came
// earlier in this row (a later pattern break then keeps the jump's order).
struct RowTick : ChannelTick {
    int32_t remembered_volume;
    int32_t remembered_period;
    int32_t remembered_panning;
    bool position_jump_seen;
};

// The first cell of the current row, or null when the row cannot be read.
const NoteCell* current_row(const Song* song);
// Points `tick` (whose song is set) at channel `index` and its cell in `row`.
void take_channel(ChannelTick* tick, const NoteCell* row, int32_t index);
// Fills in the instrument and sample from the channel's `instrument_index` and `note_index`.
void look_up_instrument(ChannelTick* tick);

// The row-tick action of the cell's effect (command table).
void row_effect(RowTick* tick);

// Volume steps shared by the volume column, the slides and the fine slides; both ask for a
// volume update.
void volume_down(MusicChannel* channel, int32_t amount);  // not below 0
void volume_up(MusicChannel* channel, int32_t amount);    // not above 64
// The volume column's slides (6x, 7x, Dx, Ex), which run on every tick of their row; any other
// byte does nothing here.
void volume_column_slide(MusicChannel* channel, uint8_t volume_byte);

// The period of `real_note` with `finetune` in the song's table.
int32_t note_period(const Song* song, uint8_t real_note, int8_t finetune);
// Hz of `period` + `period_offset` in the song's table, saturated into int32.
int32_t period_frequency(const Song* song, int32_t period, int32_t period_offset);
void advance_vibrato_phase(MusicChannel* channel);
// The vibrato's magnitude, 0 .. 255, for the 4xy waveform (wave control bits 0 and 1) at `phase`
// from -32 to 31.
int32_t vibrato_magnitude(uint8_t waveform, int32_t phase);
// The auto-vibrato's wave, -64 .. 64, for an instrument's vibrato type at `phase` from 0 to 255.
int32_t auto_vibrato_wave(uint8_t type, int32_t phase);

// One envelope of an instrument, and the six channel fields that follow it.
struct Envelope {
    const EnvelopePoint* points;
    int32_t count;  // never above MAX_ENVELOPE_POINTS
    uint8_t flags;
    uint8_t sustain;
    uint8_t loop_start;
    uint8_t loop_end;
};

struct EnvelopeCursor {
    int32_t& tick;
    int32_t& point;
    int32_t& value;   // 16.16
    int32_t& output;  // 0..64
    int32_t& delta;   // 16.16
    uint8_t& done;
};

Envelope volume_envelope(const Instrument* instrument);
Envelope panning_envelope(const Instrument* instrument);
EnvelopeCursor volume_cursor(MusicChannel* channel);
EnvelopeCursor panning_cursor(MusicChannel* channel);

void envelope_step(MusicChannel* channel, const Envelope& envelope, EnvelopeCursor cursor, uint8_t update_bit);
// Steps both envelopes where they are on and not done.
void step_envelopes(MusicChannel* channel, const Instrument* instrument);
// After a release: one fadeout step, not below 0.
void fade_out(MusicChannel* channel, const Instrument* instrument);

}  // namespace reel
