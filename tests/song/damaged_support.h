// What the damaged-module tests and the fuzz targets share: a few varied fixture modules, the
// promises a loaded Song makes to the engine, and a short play through the block fill.
#pragma once

#include <string>
#include <vector>

#include <reel/reel.h>
#include "records/records.h"
#include "tools/xm_writer/xm_writer.h"

struct NamedModule {
    const char* name;
    XmModule module;
};

// Small modules that between them reach every part of the loader and most of the engine: loops
// of both kinds, 8- and 16-bit data, envelopes, every effect and volume command, missing
// patterns, speed 0, an instrument without samples, all 256 channels.
std::vector<NamedModule> fixture_modules();

// An instrument with three samples (8-bit forward loop, 16-bit ping-pong loop, no loop) mapped
// over the notes, volume and panning envelopes with sustain and loop, auto-vibrato and fadeout.
XmInstrument enveloped_instrument();

// The first promise of a loaded Song that the engine's indexing relies on and that `song`
// breaks, in words; empty when it keeps them all.
std::string song_violation(const reel::Song& song);

// Loads `name` through memory_stream() (over the bytes of the last use_memory_stream) and fills
// `report` (may be null); null when the load fails.
reel_song* load_through_memory_stream(const char* name, reel_load_report* report);

// What fuzz_engine plays of each module: 3 s.
constexpr int ENGINE_FUZZ_BLOCKS = 150;

// Opens a pulled player at 44,100 Hz with `player_flags` (REEL_PLAYER_SHARED_VOICES or 0), plays
// `song` from the start for `blocks` mixing blocks through reel_player_render, `frames_per_call`
// frames at a time (0: a block), and closes the player again, which stops the Song. Returns the
// number of output values that were not silent.
long play_blocks(reel_song* song, int blocks, int32_t frames_per_call = 0, uint32_t player_flags = 0);
