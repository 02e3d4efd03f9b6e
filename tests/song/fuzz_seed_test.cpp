// The fuzzers' seed modules reach what they are written for: the effects seed holds every command
// and fuzz_engine's few seconds of it read every row that holds one.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include <reel/reel.h>
#include "player/player.h"
#include "records/records.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

XmModule effects_seed() {
    for (const NamedModule& fixture : fixture_modules()) {
        if (std::strcmp(fixture.name, "effects") == 0) return fixture.module;
    }
    ADD_FAILURE() << "no effects seed";
    return {};
}

bool holds_command(const XmCell& cell) { return cell.effect != 0 || cell.param != 0 || cell.volume >= 0x10; }

// The (order, row) of every row that `song`, started in a pulled player, reads in the ticks that
// start within `blocks` mixing blocks: the ticks as the player runs them for a Song alone, each
// lasting the frames the engine gives it.
std::set<std::pair<int, int>> rows_read(reel_song* handle, int blocks) {
    const reel_player_options options = reel_player_default_options(44100);
    reel_player* player = reel_player_open(&options, nullptr);
    EXPECT_EQ(reel_player_play(player, handle), REEL_OK);
    Song* song = song_of(handle);
    std::set<std::pair<int, int>> rows;
    const int64_t frames = int64_t(blocks) * reel_block_frames(44100);
    for (int64_t start = 0; start < frames; start += song->samples_per_tick) {
        const bool row_tick = song->tick == 0;
        run_tick(song);
        if (row_tick) rows.insert({song->order, song->row});
    }
    reel_player_close(player);
    return rows;
}

TEST(FuzzSeed, EffectsSeedHoldsEveryEffectExtendedAndVolumeCommand) {
    std::set<int> effects, extended, extra_fine, volume;
    for (const XmPattern& pattern : effects_seed().patterns) {
        for (const XmCell& cell : pattern.cells) {
            if (!holds_command(cell)) continue;
            effects.insert(cell.effect);
            if (cell.effect == 0x0E) extended.insert(cell.param >> 4);
            if (cell.effect == 0x21) extra_fine.insert(cell.param >> 4);
            if (cell.volume >= 0x10) volume.insert(cell.volume >> 4);
        }
    }
    std::set<int> all_effects, all_extended, all_volume;
    for (int effect = 0; effect < 36; ++effect) all_effects.insert(effect);
    for (int sub = 0; sub < 16; ++sub) all_extended.insert(sub);
    for (int command = 1; command < 16; ++command) all_volume.insert(command);
    EXPECT_EQ(effects, all_effects);
    EXPECT_EQ(extended, all_extended);
    EXPECT_EQ(extra_fine, (std::set<int>{1, 2}));
    EXPECT_EQ(volume, all_volume);
}

TEST(FuzzSeed, FuzzEnginePlaysEveryRowOfTheEffectsSeedThatHoldsACommand) {
    const XmModule module = effects_seed();
    SongPtr song = load_module(module);
    ASSERT_NE(song, nullptr);
    const std::set<std::pair<int, int>> rows = rows_read(song.get(), ENGINE_FUZZ_BLOCKS);

    for (int order = 0; order < static_cast<int>(module.orders.size()); ++order) {
        const XmPattern& pattern = module.patterns[module.orders[order]];
        for (int row = 0; row < pattern.rows; ++row) {
            bool commanded = false;
            for (int channel = 0; channel < module.channels; ++channel) {
                const size_t at = size_t(row) * module.channels + channel;
                commanded = commanded || (at < pattern.cells.size() && holds_command(pattern.cells[at]));
            }
            if (commanded) {
                EXPECT_TRUE(rows.count({order, row})) << "order " << order << " row " << row << " not read";
            }
        }
    }
}

}  // namespace
