// The replay engine: one call of song_tick per tick of a started Song, on the mixing thread.
//
// Periods are integers (linear table: 64 units per semitone; Amiga table: 14317056 / Hz),
// envelopes run in 16.16 fixed point with outputs 0..64, and update_voice is the one place where
// channel state reaches a Voice.
#pragma once

#include <cstdint>

#include "records/records.h"
#include "replay/music_channel.h"

namespace reel {

void song_tick(Song* song);
// Sets the tempo of a started Song: a tick lasts 2.5 / bpm seconds at its player's rate from the
// next tick on. False, and the tempo as it was, outside REEL_MIN_BPM..REEL_MAX_BPM.
bool set_tempo(Song* song, int32_t bpm);
void process_row(Song* song);
void process_tick(Song* song);

void tone_portamento(MusicChannel* channel);
void tremor(MusicChannel* channel);
void volume_slide_step(MusicChannel* channel);

int32_t amiga_period(int32_t note, int32_t finetune);
void vibrato(MusicChannel* channel);
void auto_vibrato(MusicChannel* channel, const Instrument* instrument);
void envelope_set_position(MusicChannel* channel, const Instrument* instrument, uint8_t tick);
void update_voice(MusicChannel* channel, Sample* sample, Song* song);

}  // namespace reel
