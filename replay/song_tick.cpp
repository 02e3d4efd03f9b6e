// The tick driver and the row tick: which row is due, and what each channel takes from its cell
// (note, instrument, volume column, the row-tick side of its effect). Rows, orders and ticks are
// signed 32-bit; `real_note` wraps in 8 bits.
#include "records/records.h"
#include "replay/channel_tick.h"

namespace reel {

// The pattern that order index `order` names, or null when the order index is outside the song or
// the pattern number outside `patterns`.
static const Pattern* order_pattern(const Song* song, int32_t order) {
    if (order < 0 || order >= song->song_length) return nullptr;
    const int32_t pattern = song->order_table[order];
    if (song->patterns == nullptr || pattern >= song->pattern_count) return nullptr;
    return &song->patterns[pattern];
}

const NoteCell* current_row(const Song* song) {
    const Pattern* pattern = order_pattern(song, song->order);
    if (pattern == nullptr || pattern->cells == nullptr || song->channel_count <= 0) return nullptr;
    if (song->row < 0 || song->row >= pattern->row_count) return nullptr;
    return pattern->cells + song->row * song->channel_count;
}

void take_channel(ChannelTick* tick, const NoteCell* row, int32_t index) {
    tick->channel = &tick->song->channels[index];
    tick->cell = &row[index];
    tick->x = row[index].param >> 4;
    tick->y = row[index].param & 15;
}

void look_up_instrument(ChannelTick* tick) {
    const Song* song = tick->song;
    const MusicChannel* channel = tick->channel;
    if (channel->instrument_index >= song->instrument_count) {
        tick->instrument = &empty_instrument;
        tick->sample = &silent_sample;
        return;
    }
    tick->instrument = &song->instruments[channel->instrument_index];
    // Notes above 96 have no map entry: they play the silent sample.
    const int32_t slot =
        channel->note_index < 96 ? tick->instrument->sample_map[channel->note_index] : INSTRUMENT_SAMPLE_SLOTS;
    tick->sample = slot < INSTRUMENT_SAMPLE_SLOTS ? tick->instrument->samples[slot] : &silent_sample;
}

static int32_t pattern_rows(const Song* song, int32_t order) {
    const Pattern* pattern = order_pattern(song, order);
    return pattern != nullptr ? pattern->row_count : 0;
}

// Moves to the row that is due. An order outside the song (a restart position beyond it) starts
// the song again; a row that the pattern does not have (a break into a shorter pattern) plays
// the pattern's first row.
static void enter_due_row(Song* song) {
    if (song->next_order >= 0) song->order = song->next_order;
    if (song->next_row >= 0) song->row = song->next_row;
    if (song->order >= song->song_length) song->order = 0;
    if (song->row >= pattern_rows(song, song->order)) song->row = 0;
}

static void advance_row(Song* song) {
    if (song->next_row != -1) return;
    song->next_row = song->loop_target_row >= 0 ? song->loop_target_row : song->row + 1;
    if (song->next_row >= pattern_rows(song, song->order)) {
        song->next_order = song->order + 1;
        if (song->next_order >= song->song_length) song->next_order = song->restart_position;
        song->next_row = 0;
    }
}

bool set_tempo(Song* song, int32_t bpm) {
    // Outside this range a tick would last hours (0 makes one of INT32_MAX frames that no later
    // tempo shortens) or a frame (a negative or huge BPM), multiplying the engine's work.
    if (bpm < REEL_MIN_BPM || bpm > REEL_MAX_BPM) return false;
    static_assert(REEL_MIN_RATE * 5 / (2 * REEL_MAX_BPM) >= 1, "the shortest tick lasts at least one frame");
    song->bpm = bpm;
    song->samples_per_tick =
        static_cast<int32_t>((1000.0 / (bpm * static_cast<double>(0.4f))) * song->rate * static_cast<double>(0.001f));
    return true;
}

void song_tick(Song* song) {
    if (song->tick != 0) {
        process_tick(song);
    } else {
        enter_due_row(song);
        process_row(song);
        advance_row(song);
    }
    song->tick += 1;
    if (song->tick >= song->speed + song->pattern_delay) {
        song->pattern_delay = 0;
        song->tick = 0;
    }
}

static bool is_note(uint8_t note) { return note != 0 && note != KEY_OFF; }

static void process_channel_row(RowTick* tick) {
    MusicChannel* channel = tick->channel;
    const NoteCell& cell = *tick->cell;
    // Only effects 3 and 5 keep the playing note; the volume column's portamento does not.
    const bool tone_portamento_row = cell.effect == 3 || cell.effect == 5;

    if (!tone_portamento_row) {
        if (cell.instrument != 0) channel->instrument_index = static_cast<uint8_t>(cell.instrument - 1);
        if (is_note(cell.note)) channel->note_index = static_cast<uint8_t>(cell.note - 1);
    }
    // What a visualiser shows: the last note and instrument written, whatever they do.
    if (is_note(cell.note)) channel->shown_note = cell.note;
    if (cell.instrument != 0) channel->shown_instrument = cell.instrument;
    look_up_instrument(tick);

    tick->remembered_volume = channel->volume;
    tick->remembered_period = channel->period;
    tick->remembered_panning = channel->panning;

    channel->volume_offset = 0;
    channel->update_flags = 0;
    if (is_note(cell.note)) {
        channel->real_note = static_cast<uint8_t>(cell.note - 1 + tick->sample->relative_note);
        channel->note_period = note_period(tick->song, channel->real_note, tick->sample->finetune);
        if (!tone_portamento_row) channel->period = channel->note_period;
        channel->update_flags = TRIGGER;
    }
    channel->period_offset = 0;
    channel->update_flags |= UPDATE_FREQUENCY | UPDATE_VOLUME;

    if (cell.instrument != 0) reset_channel(channel, tick->sample);
    if (cell.volume != 0) volume_column(channel, cell.volume);
    if (cell.note == KEY_OFF || cell.effect == 20) channel->key_off = 1;

    step_envelopes(channel, tick->instrument);
    // Without a volume envelope a release silences the note at once.
    const bool volume_envelope_on = tick->instrument->volume_envelope_flags & ENVELOPE_ON;
    if (!volume_envelope_on && channel->key_off) channel->volume_env_output = 0;
    fade_out(channel, tick->instrument);

    row_effect(tick);

    auto_vibrato(channel, tick->instrument);
    update_voice(channel, tick->sample, tick->song);
}

void process_row(Song* song) {
    song->next_order = -1;
    song->next_row = -1;
    song->loop_target_row = -1;
    const NoteCell* row = current_row(song);
    if (row == nullptr) return;

    RowTick tick{};
    tick.song = song;
    tick.position_jump_seen = false;
    for (int32_t i = 0; i < song->channel_count; ++i) {
        take_channel(&tick, row, i);
        process_channel_row(&tick);
    }
}

}  // namespace reel
