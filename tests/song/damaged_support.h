// What the damaged-module tests and the fuzz targets share: a few varied fixture modules, the
// promises a loaded Song makes to the engine, and a short play through the block fill.
#pragma once

#include <string>
#include <vector>

#include <reel/records.h>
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
std::string song_violation(const Song& song);

// What fuzz_engine plays of each module: 3 s.
constexpr int ENGINE_FUZZ_BLOCKS = 150;

// Opens a pull Sound system at 44,100 Hz, plays `song` from the start for `blocks` mixing blocks
// through snd_render, `frames_per_call` frames at a time (0: a block), stops it and closes the
// Sound system again. Returns the number of output values that were not silent.
long play_blocks(Song* song, int blocks, int32_t frames_per_call = 0);
