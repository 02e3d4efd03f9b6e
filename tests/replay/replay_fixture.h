// Modules built with the XM writer, loaded through reel_song_load over a memory stream and started
// in a pulled player at 44,100 Hz that nothing pulls; the tests drive them one song_tick at a time
// and read the channel and Voice state in between.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <reel/reel.h>
#include "replay/replay.h"
#include "sound/voice.h"
#include "tests/support/memory_stream.h"
#include "tools/xm_writer/xm_writer.h"

using namespace reel;

constexpr uint8_t NOTE_C4 = 49;  // note index 48: linear period 4608, Amiga 1712
constexpr uint8_t NOTE_D4 = 51;  // note index 50: linear period 4480
constexpr uint8_t NOTE_KEY_OFF = 97;
constexpr uint32_t SAMPLE_FRAMES = 1000;
constexpr int32_t TEST_RATE = 44100;

// `channels` channels, one empty pattern of `rows` rows per entry of `pattern_rows`, and one
// instrument with one forward-looping sample of SAMPLE_FRAMES frames at volume 64.
XmModule test_module(uint16_t channels, std::vector<uint16_t> pattern_rows, uint16_t speed = 6);

using Position = std::pair<int32_t, int32_t>;  // order, row

struct PlayerClose {
    void operator()(reel_player* player) const { reel_player_close(player); }
};
using PlayerPtr = std::unique_ptr<reel_player, PlayerClose>;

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
    // The Voice that channel `index` drives.
    Voice& voice(int32_t index) const;
    // The step that a Voice has after voice_set_frequency with `hz` at the player's rate.
    static std::pair<int32_t, uint32_t> step_of(int32_t hz);
    static std::pair<int32_t, uint32_t> step(const Voice& voice);

    PlayerPtr player;
    SongPtr loaded;
    Song* song = nullptr;
};
