// What the examples' tests compare them with: the same renders made here through the library.
#pragma once

#include <reel/reel.h>

#include <cstdint>
#include <vector>

#include "tests/tools/render_fixture.h"

// How long the module at `path` plays once at 44,100 Hz, by reel_song_measure.
reel_song_length measured_once(const fs::path& path);

// The module at `path` started alone in a pulled player at 44,100 Hz, with `rule` (null: it loops
// for ever), pulled in pieces of 1,000 frames until the player returns fewer or `max_frames` are
// in: interleaved stereo values.
std::vector<int16_t> render_alone(const fs::path& path, const reel_end_rule* rule, int64_t max_frames);

// The first frames of `output` that differ from `expected`, as "frame F: A, expected E"; "" when
// equal.
std::string first_difference(const std::vector<int16_t>& output, const std::vector<int16_t>& expected);
