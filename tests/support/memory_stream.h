// Stream callbacks over a byte buffer, for tests: modules built with the XM writer are loaded
// through the same reel_song_load as the application's resource.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <reel/reel.h>
#include "records/records.h"
#include "tools/xm_writer/xm_writer.h"

// What reel_stream::read_sample is, for loads with a sample source.
using SampleSource = void (*)(void* user, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                              int32_t sample_index);

// Makes the callbacks of memory_stream() read over a copy of `bytes`, each open from its own
// position, and clears the open and close counts.
void use_memory_stream(std::vector<uint8_t> bytes);
// Callbacks over the bytes of the last use_memory_stream, with `read_sample` (and its `user`) as
// the sample source when given.
reel_stream memory_stream(SampleSource read_sample = nullptr, void* user = nullptr);
int memory_stream_open_count();
int memory_stream_close_count();

struct SongFree {
    void operator()(reel_song* song) const { reel_song_free(song); }
};
using SongPtr = std::unique_ptr<reel_song, SongFree>;

// The engine's records of a loaded Song, for tests that look inside.
inline reel::Song& records_of(reel_song* song) { return *reel::song_of(song); }
inline reel::Song& records_of(const SongPtr& song) { return *reel::song_of(song.get()); }

// use_memory_stream(bytes), then reel_song_load through memory_stream(read_sample, user); null
// when the load fails.
SongPtr load_song_from_memory(std::vector<uint8_t> bytes, SampleSource read_sample = nullptr, void* user = nullptr);
SongPtr load_module(const XmModule& module, SampleSource read_sample = nullptr, void* user = nullptr);
