// The real mixing thread over a test device when it falls behind: the device runs several
// blocks on at once (the thread slept through them) or while the thread is held off by song
// control. The thread must fill exactly the blocks the device has left, in ring order, never the
// block under the play position, and carry on from where it stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "tests/sound/player_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

constexpr int32_t BLOCK_COUNT = 20;
constexpr int32_t BLOCK_FRAMES = 884;
constexpr uint64_t BLOCK_BYTES = BLOCK_FRAMES * 4;
constexpr int32_t STAMPED_BLOCKS = 300;

// One long note on a sample that rises from -30000 to 29999, so that no two blocks of its play are
// alike: a block of the ring names the fill that wrote it by its place in a render of the same
// Song alone (its stamp, from 1; 0 for a block never filled).
std::vector<uint8_t> rising_module() {
    XmModule module;
    module.channels = 1;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 64}};
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    XmSample sample{.sixteen_bit = true, .panning = 0};
    for (int i = 0; i < 60000; ++i) sample.pcm.push_back(int16_t(i - 30000));
    module.instruments.emplace_back().samples.push_back(sample);
    return write_xm(module);
}

class LateThreadTest : public ::testing::Test {
protected:
    std::map<std::vector<int16_t>, int16_t> stamp_of_block;
    TestDevice device;
    PlayerPtr player;
    SongPtr song;
    uint64_t position = 0;  // bytes the device has played

    void SetUp() override {
        const std::vector<uint8_t> module = rising_module();
        const std::vector<int16_t> alone = render_alone(module, STAMPED_BLOCKS * BLOCK_FRAMES);
        for (int16_t block = 0; block < STAMPED_BLOCKS; ++block) {
            const auto first = alone.begin() + 2 * block * BLOCK_FRAMES;
            stamp_of_block.emplace(std::vector<int16_t>(first, first + 2 * BLOCK_FRAMES), int16_t(block + 1));
        }
        ASSERT_EQ(stamp_of_block.size(), size_t(STAMPED_BLOCKS)) << "two blocks alike";
        stamp_of_block.emplace(std::vector<int16_t>(2 * BLOCK_FRAMES, 0), int16_t(0));

        song = load_song_from_memory(module);
        player = open_threaded_player(device);
        ASSERT_TRUE(player);
        ASSERT_EQ(player_of(player.get())->block_frames, BLOCK_FRAMES);
        ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        // With the device in block 0, block 0 is the thread's next and nothing is due.
        settle();
        ASSERT_EQ(stamps()[0], 0) << "block 0 was filled while it played";
    }

    void TearDown() override {
        player.reset();
        song.reset();
    }

    // The stamp of each block of the ring.
    std::vector<int16_t> stamps() const {
        const Player& mixing = *player_of(player.get());
        const auto hold = hold_player(&mixing);
        std::vector<int16_t> result;
        for (int32_t block = 0; block < BLOCK_COUNT; ++block) {
            const int16_t* pcm = mixing.ring + 2 * block * BLOCK_FRAMES;
            const auto found = stamp_of_block.find(std::vector<int16_t>(pcm, pcm + 2 * BLOCK_FRAMES));
            EXPECT_NE(found, stamp_of_block.end()) << "block " << block << " is none the Song plays";
            result.push_back(found == stamp_of_block.end() ? -1 : found->second);
        }
        return result;
    }

    // Blocks filled so far: the latest fill's block is still in the ring.
    int fills() const {
        const std::vector<int16_t> all = stamps();
        return *std::max_element(all.begin(), all.end());
    }

    void advance(uint64_t bytes) {
        position += bytes;
        device.played += bytes;
    }

    int32_t playing_block() const { return int32_t(position / BLOCK_BYTES % BLOCK_COUNT); }

    // Waits until `expected` blocks were filled in all (or no fill for 40 ms when unknown), then
    // long enough for several more polls, so that a fill too many shows.
    void settle(int expected = -1) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int last = fills();
        auto quiet_since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            const int now = fills();
            if (expected >= 0 && now >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (now != last) {
                last = now;
                quiet_since = std::chrono::steady_clock::now();
            } else if (expected < 0 && std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(40)) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The blocks filled since `first` fills, in the order they were filled.
    static std::vector<int32_t> filled_since(int first, const std::vector<int16_t>& after) {
        std::vector<int32_t> filled;
        const int last = *std::max_element(after.begin(), after.end());
        for (int stamp = first + 1; stamp <= last; ++stamp) {
            for (int32_t block = 0; block < BLOCK_COUNT; ++block) {
                if (after[block] == stamp) filled.push_back(block);
            }
        }
        return filled;
    }

    // The device moves on by `bytes`; the thread must fill `expected` in this order and nothing
    // else, and leave the block now playing alone.
    void expect_fills(uint64_t bytes, const std::vector<int32_t>& expected, const std::string& what) {
        const std::vector<int16_t> before = stamps();
        const int first = fills();
        advance(bytes);
        settle(first + int(expected.size()));
        const std::vector<int16_t> after = stamps();
        EXPECT_EQ(after[playing_block()], before[playing_block()])
            << what << ": block " << playing_block() << " was written while it played";
        EXPECT_EQ(filled_since(first, after), expected) << what << " (device in block " << playing_block() << ")";
        EXPECT_EQ(fills(), first + int(expected.size())) << what;
    }
};

// Each step moves the device on from where the previous one left it; the thread starts with
// block 0 next and the device at the start of block 0.
TEST_F(LateThreadTest, AfterAStallItFillsOnlyTheBlocksTheDeviceLeftInRingOrder) {
    // `late`: the blocks the device began on the way that had not been refilled since it last
    // played them (the first round plays the silent ring, which counts as filled).
    const struct {
        double blocks;  // how far the device moves on at once
        std::vector<int32_t> filled;
        uint64_t late;
        const char* what;
    } steps[] = {
        {1, {0}, 0, "into block 1"},
        {5, {1, 2, 3, 4, 5}, 0, "a stall of five blocks"},
        {0.5, {}, 0, "half a block, still in block 6"},
        {10, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, "a stall of ten blocks, into block 16"},
        {6, {}, 0, "past the ring's end into block 2: block 16 comes after it, so the thread waits"},
        {15, {16}, 2, "round again into block 17: 16 and 17 were not refilled"},
        {4, {17, 18, 19, 0}, 4, "across the end into block 1, which the rule lets through to block 0"},
        {19,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         14,
         "nineteen blocks into block 0: everything but block 0; 2 to 15 were late"},
        {20, {}, 1, "a whole ring: block 0 again, which is next, and was late"},
        {1, {0}, 1, "on into block 1"},
        {1.25, {1}, 1, "and on into block 2"},
    };
    for (const auto& step : steps) {
        const uint64_t late_before = reel_player_late_blocks(player.get());
        expect_fills(uint64_t(step.blocks * BLOCK_BYTES), step.filled, step.what);
        EXPECT_EQ(reel_player_late_blocks(player.get()) - late_before, step.late) << step.what;
    }
}

// Song control holds the thread off while it changes shared data; the device plays on meanwhile.
// Once let go, the thread must judge the blocks by where the device plays then, not by where it
// played when it was held off.
TEST_F(LateThreadTest, HeldOffItJudgesTheBlocksByWhereTheDevicePlaysWhenLetGo) {
    expect_fills(BLOCK_BYTES, {0}, "into block 1");
    const struct {
        int32_t blocks_while_held;
        std::vector<int32_t> filled;
        const char* what;
    } stalls[] = {
        {5, {1, 2, 3, 4, 5}, "held for five blocks, into block 6"},
        {1, {6}, "held for one block, into block 7"},
        // The device comes round to the thread's next block while the thread waits.
        {20, {}, "held for a whole ring: block 7 plays again"},
        {13,
         {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         "held for thirteen blocks, across the ring's end into block 0"},
        {2, {0, 1}, "held for two blocks, into block 2"},
    };
    for (const auto& stall : stalls) {
        std::vector<int16_t> before;
        const int first = fills();
        {
            const auto hold = hold_player(player_of(player.get()));
            before = stamps();
            // One block first, so that the thread finds a block due and waits for the hold;
            // then the rest of the stall.
            advance(BLOCK_BYTES);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            advance(uint64_t(stall.blocks_while_held - 1) * BLOCK_BYTES);
        }
        settle(first + int(stall.filled.size()));
        const std::vector<int16_t> after = stamps();
        EXPECT_EQ(after[playing_block()], before[playing_block()])
            << stall.what << ": block " << playing_block() << " was written while it played";
        EXPECT_EQ(filled_since(first, after), stall.filled) << stall.what;
    }
}

}  // namespace
