// Modules built with the XM writer, loaded through song_load over a memory stream and started on
// a Sound system without device or thread; the tests drive them one song_tick at a time and read
// the channel and Voice state in between.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "replay/replay.h"
#include "tests/support/memory_stream.h"
#include "tools/xm_writer/xm_writer.h"

constexpr uint8_t NOTE_C4 = 49;  // note index 48: linear period 4608, Amiga 1712
constexpr uint8_t NOTE_D4 = 51;  // note index 50: linear period 4480
constexpr uint8_t NOTE_KEY_OFF = 97;
constexpr uint32_t SAMPLE_FRAMES = 1000;

// `channels` channels, one empty pattern of `rows` rows per entry of `pattern_rows`, and one
// instrument with one forward-looping sample of SAMPLE_FRAMES frames at volume 64.
XmModule test_module(uint16_t channels, std::vector<uint16_t> pattern_rows, uint16_t speed = 6);

using Position = std::pair<int32_t, int32_t>;  // order, row

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads and starts `module` in place of the Song before; the first song_tick then reads order 0,
    // row 0.
    void start(const XmModule& module);
    void tick(int32_t count = 1);
    // Ticks until `count` rows have been read; the order and row of each.
    std::vector<Position> rows_played(int32_t count);

    MusicChannel& channel(int32_t index) const;
    static Voice& voice(int32_t index);
    // The step that a Voice has after voice_set_frequency with `hz`.
    static std::pair<int32_t, uint32_t> step_of(int32_t hz);
    static std::pair<int32_t, uint32_t> step(const Voice& voice);

    SongPtr loaded;
    Song* song = nullptr;
};
