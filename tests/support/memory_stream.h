// Stream callbacks over a byte buffer, for tests: modules built with the XM writer are loaded
// through the same song_load as the application's resource.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <reel/records.h>
#include "tools/xm_writer/xm_writer.h"

// Registers callbacks whose every open reads its own position over a copy of `bytes`, and clears
// the open and close counts.
void use_memory_stream(std::vector<uint8_t> bytes);
int memory_stream_open_count();
int memory_stream_close_count();

struct SongFree {
    void operator()(Song* song) const { song_free(song); }
};
using SongPtr = std::unique_ptr<Song, SongFree>;

// use_memory_stream(bytes), then song_load; null when the load fails.
SongPtr load_song_from_memory(std::vector<uint8_t> bytes, SampleReader sample_reader = nullptr);
SongPtr load_module(const XmModule& module, SampleReader sample_reader = nullptr);
